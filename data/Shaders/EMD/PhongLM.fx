# PhongLM: as Phong on the first texture times the light map (second texture, UV1).
param mat4 matWorldViewProj
param mat4 mWorld
param mat4 mView
param mat4 mInvView
param mat4 mRot
param mat4 Bones[55]
param vec4 Color = 1, 1, 1, 1
param vec3 view_position
param float fog_dist = 50
param float fog_begin = 25
param vec4 fog_color = 0, 0.5, 0.5, 1

sampler tex1 2d stage 0
  filter linear
  mip_filter linear
end
sampler light_map 2d stage 1
  address wrap
  filter linear
  mip_filter linear
end

vertex static_vs
// The 64-byte skinned vertex read in its written order (the model draw binds it by its
// format code): position, four weights, four bone indices, normal, colour, UV0, UV1.
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 4) in vec4 a_tex0;
layout(location = 5) in vec4 a_tex1;
layout(location = 12) in vec4 a_weights;
layout(location = 13) in vec4 a_indices;  // UBYTE4: 0 to 255
out vec2 v_uv0;
out vec2 v_uv1;
out vec3 v_normal;
out vec3 v_view;
void main() {
  vec4 p = vec4(a_position.xyz, 1.0);
  vec3 n = a_normal;
  v_uv0 = a_tex0.xy;
  v_uv1 = a_tex1.xy;
  v_normal = mat3(mRot) * n;
  v_view = view_position - (mWorld * p).xyz;
  kelvo_position(matWorldViewProj * p);
}
end

vertex skinned_vs
// The 64-byte skinned vertex read in its written order (the model draw binds it by its
// format code): position, four weights, four bone indices, normal, colour, UV0, UV1.
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 4) in vec4 a_tex0;
layout(location = 5) in vec4 a_tex1;
layout(location = 12) in vec4 a_weights;
layout(location = 13) in vec4 a_indices;  // UBYTE4: 0 to 255
out vec2 v_uv0;
out vec2 v_uv1;
out vec3 v_normal;
out vec3 v_view;
// Bones past the palette's 55 leave the vertex where it is.
mat4 bone(float index) {
  int i = int(index);
  return i < 55 ? Bones[i] : mat4(1.0);
}
vec4 skin_position(vec4 p) {
  vec4 r = (bone(a_indices.x) * p) * a_weights.x;
  for (int k = 1; k < 4 && a_weights[k] > 0.0; ++k) r += (bone(a_indices[k]) * p) * a_weights[k];
  return r;
}
vec3 skin_normal(vec3 n) {
  vec3 r = (mat3(bone(a_indices.x)) * n) * a_weights.x;
  for (int k = 1; k < 4 && a_weights[k] > 0.0; ++k) {
    r += (mat3(bone(a_indices[k])) * n) * a_weights[k];
  }
  return r;
}
void main() {
  vec4 p = skin_position(vec4(a_position.xyz, 1.0));
  vec3 n = skin_normal(a_normal);
  v_uv0 = a_tex0.xy;
  v_uv1 = a_tex1.xy;
  v_normal = mat3(mRot) * n;
  v_view = view_position - (mWorld * p).xyz;
  kelvo_position(matWorldViewProj * p);
}
end

fragment model_fs
in vec2 v_uv0;
in vec2 v_uv1;
in vec3 v_normal;
in vec3 v_view;
layout(location = 0) out vec4 o_color;
void main() {
  vec4 t = texture(tex1, v_uv0) * texture(light_map, v_uv1);
  const vec3 L = vec3(0.5);
  vec3 n = v_normal;
  float d = clamp(dot(n, L), 0.0, 1.0);
  float shadow = clamp(4.0 * d, 0.0, 1.0);
  vec3 R = normalize(2.0 * d * n - L);
  float specular = pow(clamp(dot(R, normalize(v_view)), 0.0, 1.0), 8.0) * shadow;
  vec3 c = t.rgb * 0.2 + d * t.rgb + specular;
  o_color = kelvo_fragment(vec4(c, t.a) * Color);
}
end

technique RenderEMD
  pass
    vertex static_vs
    fragment model_fs
    blend src_alpha inv_src_alpha
    alpha_test greater 0
  end
end

technique RenderEMD_Anim
  pass
    vertex skinned_vs
    fragment model_fs
    blend src_alpha inv_src_alpha
    alpha_test greater 0
  end
end

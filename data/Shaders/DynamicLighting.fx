# DynamicLighting: the first texture times a per-vertex light colour: the sum of up to four
# direction lights, saturate(Dir[k] . n) x DirColor[k], plus Ambient, all times Color.
# n is the model normal turned by mRot; unused lights are zero and add nothing.
param mat4 matWorldViewProj
param mat4 mRot
param mat4 mWorldView
param mat4 Bones[55]
param vec4 Color = 1, 1, 1, 1
param vec4 Ambient
param vec4 Dir[4]
param vec4 DirColor[4]

sampler tex1 2d stage 0
  filter linear
  mip_filter linear
end

vertex static_vs
// The 64-byte skinned vertex read in its written order (the model draw binds it by its
// format code): position, four weights, four bone indices, normal, colour, UV0, UV1.
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 4) in vec4 a_tex0;
out vec2 v_uv0;
out vec4 v_color;
// Vertex colours leave the vertex stage clamped to 0..1, as Direct3D's do.
vec4 light(vec3 n) {
  vec4 c = Ambient;
  for (int k = 0; k < 4; ++k) c += clamp(dot(Dir[k].xyz, n), 0.0, 1.0) * DirColor[k];
  return clamp(c * Color, 0.0, 1.0);
}
void main() {
  v_uv0 = a_tex0.xy;
  v_color = light(mat3(mRot) * a_normal);
  kelvo_position(matWorldViewProj * vec4(a_position.xyz, 1.0));
}
end

vertex skinned_vs
// The 64-byte skinned vertex read in its written order (the model draw binds it by its
// format code): position, four weights, four bone indices, normal, colour, UV0, UV1.
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 4) in vec4 a_tex0;
layout(location = 12) in vec4 a_weights;
layout(location = 13) in vec4 a_indices;  // UBYTE4: 0 to 255
out vec2 v_uv0;
out vec4 v_color;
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
vec4 light(vec3 n) {
  vec4 c = Ambient;
  for (int k = 0; k < 4; ++k) c += clamp(dot(Dir[k].xyz, n), 0.0, 1.0) * DirColor[k];
  return clamp(c * Color, 0.0, 1.0);
}
void main() {
  vec4 p = skin_position(vec4(a_position.xyz, 1.0));
  v_uv0 = a_tex0.xy;
  v_color = light(mat3(mRot) * skin_normal(a_normal));
  kelvo_position(matWorldViewProj * p);
}
end

fragment lit_fs
in vec2 v_uv0;
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(texture(tex1, v_uv0) * v_color);
}
end

technique RenderEMD
  pass
    vertex static_vs
    fragment lit_fs
    blend src_alpha inv_src_alpha
    alpha_test greater 0
  end
end

technique RenderEMD_Anim
  pass
    vertex skinned_vs
    fragment lit_fs
    blend src_alpha inv_src_alpha
    alpha_test greater 0
  end
end

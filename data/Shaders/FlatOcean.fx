# FlatOcean: the flat sea's tiles. Ripples from the normal map (stage 0) tiled by
# bump_scale; the sky cube map (stage 1) along the reflected eye ray mixed with the water
# colour by a Fresnel term; the mirror image (stage 2) where its alpha says something was
# drawn. Alpha fades with the Fresnel term: FlatOceanBlend blends by it, FlatOcean leaves
# blending as it finds it.

param mat4 view_proj_matrix
param mat4 loc_matrix
param vec4 view_position
param vec4 sun_vec
param vec3 waterColor = 0.07, 0.57, 0.86
param float power = 1
param float freshnelK = 1
param float bump_scale = 1

sampler normal_map 2d stage 0
  address wrap
  filter linear
  mip_filter none
end

sampler sky cube stage 1
end

sampler mirror 2d stage 2
  address clamp
  filter linear
  mip_filter none
end

vertex flat_vs
layout(location = 0) in vec4 a_position;
layout(location = 4) in vec4 a_tex0;
out vec3 v_world;
out vec2 v_uv;
out vec4 v_clip;
void main() {
  vec4 p = vec4(a_position.xyz, 1.0);
  v_world = (loc_matrix * p).xyz;
  v_uv = a_tex0.xy * bump_scale;
  v_clip = view_proj_matrix * p;
  kelvo_position(v_clip);
}
end

fragment flat_fs
in vec3 v_world;
in vec2 v_uv;
in vec4 v_clip;
layout(location = 0) out vec4 o_color;
void main() {
  vec3 n = 2.0 * texture(normal_map, v_uv).rgb - 1.0;
  vec3 v = normalize(view_position.xyz - v_world);
  float k = pow(clamp(dot(n, v), 0.0, 1.0), freshnelK);
  vec2 s = 0.5 + 0.5 * vec2(v_clip.x, -v_clip.y) / v_clip.w + vec2(0.5 * n.x, 0.25 * n.z);
  vec4 refl = texture(mirror, s);
  float m = clamp(refl.a * 7.5, 0.0, 1.0);
  vec3 sky_colour = texture(sky, -reflect(v, n)).rgb;
  vec3 c = refl.rgb * m + mix(sky_colour, waterColor, 0.8 * k + 0.2) * (1.0 - m);
  o_color = kelvo_fragment(vec4(c, (1.0 - k) * power));
}
end

technique FlatOcean
  pass
    vertex flat_vs
    fragment flat_fs
  end
end

technique FlatOceanBlend
  pass
    vertex flat_vs
    fragment flat_fs
    blend src_alpha inv_src_alpha
  end
end

# Ocean: the wave patches of the ocean node and the decal projected onto them.
#   Ocean, OceanFogged   the water: ripples from the normal map (stage 0), the sky cube
#                        map (stage 1) along the reflected eye ray, the mirror image of
#                        the reflected geometry (stage 2) where its alpha says something
#                        was drawn, foam (stage 3) where the water faces away from the eye.
#                        OceanFogged fades into fog_color with view depth.
#   OceanFogColour       fog_color alone: what OceanFogged gives from fog_dist on.
#   OceanProj            a texture (stage 0) projected straight down from above.
#   OceanProj2Layer      the same times a second, tiled layer's alpha (stage 1).
# Vertices: LayoutLit (position, normal, colour, one texture-coordinate set).

param mat4 view_proj_matrix
param mat4 loc_matrix
param mat4 mView
param vec4 view_position
param vec4 sun_vec
param vec3 waterColor = 0.043, 0.102, 0.098
param vec3 waterColor2 = 0.42, 0.525, 0.624
param float refPow = 1
param float penaPow = 0.15
param float fog_dist = 50
param float fog_begin = 25
param vec4 fog_color = 0, 0.5, 0.5, 1
param float proj_x
param float proj_z
param float proj_size = 5
param float proj_angle
param float proj_tile = 1

sampler normal_map 2d stage 0
  address wrap
  filter linear
  mip_filter none
end

sampler sky cube stage 1
end

# The decal's second layer, on the stage where the water reads its sky.
sampler layer2 2d stage 1
end

sampler mirror 2d stage 2
  address clamp
  filter linear
  mip_filter none
end

sampler foam 2d stage 3
  address wrap
  filter linear
  mip_filter linear
end

vertex water_vs
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 4) in vec4 a_tex0;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_flat;  // the vertex at water level, projected
out float v_view_z;
void main() {
  vec4 p = vec4(a_position.xyz, 1.0);
  vec4 w = loc_matrix * p;
  v_world = w.xyz;
  v_normal = a_normal;  // patches are only scaled, uniformly: the normal holds
  v_uv = a_tex0.xy;
  v_flat = view_proj_matrix * vec4(a_position.x, 0.0, a_position.z, 1.0);
  v_view_z = (mView * w).z;
  kelvo_position(view_proj_matrix * p);
}
end

fragment water_fs
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_flat;
in float v_view_z;
layout(location = 0) out vec4 o_color;
vec3 Water() {
  vec3 n = 2.0 * texture(normal_map, v_uv).rgb - 1.0;
  vec3 v = normalize(view_position.xyz - v_world);
  vec3 r = -normalize(reflect(v, n));
  vec2 s = 0.5 + 0.5 * vec2(v_flat.x, -v_flat.y) / v_flat.w;
  s.x += 0.5 * n.x;
  vec4 refl = texture(mirror, s);
  float k = clamp(dot(normalize(v_normal), v), 0.0, 1.0);
  float k2 = clamp(clamp(7.5 * refl.a, 0.0, 1.0) - 1.0 + refPow, 0.0, 1.0);
  vec4 f = texture(foam, 4.0 * v_uv);
  return refl.rgb * waterColor2 * k2 +
         mix(texture(sky, r).rgb * waterColor2, waterColor, k) * (1.0 - k2) +
         f.rgb * (1.0 - k) * penaPow * f.a;
}
void main() {
  o_color = kelvo_fragment(vec4(Water(), 1.0));
}
end

fragment water_fogged_fs
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_flat;
in float v_view_z;
layout(location = 0) out vec4 o_color;
vec3 Water() {
  vec3 n = 2.0 * texture(normal_map, v_uv).rgb - 1.0;
  vec3 v = normalize(view_position.xyz - v_world);
  vec3 r = -normalize(reflect(v, n));
  vec2 s = 0.5 + 0.5 * vec2(v_flat.x, -v_flat.y) / v_flat.w;
  s.x += 0.5 * n.x;
  vec4 refl = texture(mirror, s);
  float k = clamp(dot(normalize(v_normal), v), 0.0, 1.0);
  float k2 = clamp(clamp(7.5 * refl.a, 0.0, 1.0) - 1.0 + refPow, 0.0, 1.0);
  vec4 f = texture(foam, 4.0 * v_uv);
  return refl.rgb * waterColor2 * k2 +
         mix(texture(sky, r).rgb * waterColor2, waterColor, k) * (1.0 - k2) +
         f.rgb * (1.0 - k) * penaPow * f.a;
}
void main() {
  float fog = clamp((v_view_z - fog_begin) / (fog_dist - fog_begin), 0.0, 1.0);
  o_color = kelvo_fragment(vec4(mix(Water(), fog_color.rgb, fog), 1.0));
}
end

vertex fog_colour_vs
layout(location = 0) in vec4 a_position;
void main() {
  kelvo_position(view_proj_matrix * vec4(a_position.xyz, 1.0));
}
end

fragment fog_colour_fs
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(vec4(fog_color.rgb, 1.0));
}
end

vertex proj_vs
layout(location = 0) in vec4 a_position;
out vec2 v_uv0;
out vec2 v_uv1;
void main() {
  vec4 p = vec4(a_position.xyz, 1.0);
  vec4 w = loc_matrix * p;
  vec2 d = vec2(w.x - proj_x, w.z - proj_z) / proj_size;
  float c = cos(proj_angle);
  float s = sin(proj_angle);
  v_uv0 = vec2(c * d.x + s * d.y + 0.5, c * d.y - s * d.x + 0.5);
  v_uv1 = v_uv0 * proj_tile;
  kelvo_position(view_proj_matrix * p);
}
end

fragment proj_fs
in vec2 v_uv0;
in vec2 v_uv1;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(texture(normal_map, v_uv0));
}
end

fragment proj2_fs
in vec2 v_uv0;
in vec2 v_uv1;
layout(location = 0) out vec4 o_color;
void main() {
  vec4 c = texture(normal_map, v_uv0);
  o_color = kelvo_fragment(vec4(c.rgb, c.a * texture(layer2, v_uv1).a));
}
end

technique OceanFogged
  pass
    vertex water_vs
    fragment water_fogged_fs
    blend off
  end
end

technique Ocean
  pass
    vertex water_vs
    fragment water_fs
    blend off
  end
end

technique OceanFogColour
  pass
    vertex fog_colour_vs
    fragment fog_colour_fs
    blend off
  end
end

technique OceanProj
  pass
    vertex proj_vs
    fragment proj_fs
    blend src_alpha inv_src_alpha
  end
end

technique OceanProj2Layer
  pass
    vertex proj_vs
    fragment proj2_fs
    blend src_alpha inv_src_alpha
  end
end

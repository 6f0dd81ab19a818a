# Grass: crossed blade quads around a root point. The corner is relative to the root,
# which rides in the normal slot; the corner's height scales a sway made of sines of
# fTime and the root's place, so tips move and roots stay put. Two-sided, alpha-tested
# at 50 and blended by alpha.

param mat4 matWorldViewProj
param float fTime

sampler blade 2d stage 0
  address clamp
  filter linear
  mip_filter linear
end

vertex grass_vs
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 4) in vec4 a_tex0;
out vec4 v_color;
out vec2 v_uv;
void main() {
  float t = fTime;
  vec3 n = a_normal;
  float dx = 0.5 * (0.1 * sin(t + n.x) + 0.05 * sin(0.75 * t + 4.0 + n.z) +
                    0.15 * sin(1.5 * t + 1.0 + n.z) + 0.075 * sin(0.25 * t + 10.0 + n.z));
  float dz = 0.75 * (0.2 * sin(0.5 * t + n.x) + 0.05 * sin(t + 4.0 + n.z) +
                     0.1 * sin(0.25 * t + 1.0 + n.z) + 0.075 * sin(1.5 * t + 10.0 + n.z));
  vec3 p = a_position.xyz + n;
  p.x += dx * a_position.y;
  p.z += dz * a_position.y;
  v_color = a_color;
  v_uv = a_tex0.xy;
  kelvo_position(matWorldViewProj * vec4(p, 1.0));
}
end

fragment grass_fs
in vec4 v_color;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(texture(blade, v_uv) * v_color);
}
end

technique Grass
  pass
    vertex grass_vs
    fragment grass_fs
    blend src_alpha inv_src_alpha
    alpha_test greater 50
    depth_test less_equal
    depth_write on
    cull none
  end
end

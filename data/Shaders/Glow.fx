# Glow: the post-effect chain's bright pass, blur and composite. Every technique draws a
# full-screen quad of pre-transformed vertices and reads the picture on stage 0.
#   Glow    five samples of the scene (centre and the four diagonals 1.5 texels away),
#           brightened by luminance, shaped by the white cutoff, thresholded and
#           compressed; scaled by fPower. Writes, no blending.
#   Bloom   the same five-sample average, a blur step. Writes, no blending.
#   Screen  adds the picture onto the target.

param float fLuminance = 0.08
param float fWhiteCutoff = 0.4
param float fPower = 0.25
param float fTexelSizeX = 0.0009765625
param float fTexelSizeY = 0.0013020833

sampler source 2d stage 0
  address clamp
  filter linear
  mip_filter none
end

vertex quad_vs
layout(location = 0) in vec4 a_position;  // x, y in pixels, z, rhw
layout(location = 4) in vec4 a_tex0;
out vec2 v_uv;
void main() {
  v_uv = a_tex0.xy;
  kelvo_position(kelvo_screen_to_clip(a_position));
}
end

fragment glow_fs
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
vec4 five(vec2 uv) {
  vec2 d = 1.5 * vec2(fTexelSizeX, fTexelSizeY);
  return (texture(source, uv) + texture(source, uv + vec2(-d.x, -d.y)) +
          texture(source, uv + vec2(d.x, -d.y)) + texture(source, uv + vec2(-d.x, d.y)) +
          texture(source, uv + vec2(d.x, d.y))) * 0.2;
}
void main() {
  vec3 c = five(v_uv).rgb * 0.38 / (fLuminance + 0.001);
  c = c * (1.0 + c / (fWhiteCutoff * fWhiteCutoff));
  c = max(c - 10.0, vec3(0.0));
  c = c / (10.0 + c) * fPower;
  o_color = kelvo_fragment(vec4(c, 1.0));
}
end

fragment bloom_fs
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
  vec2 d = 1.5 * vec2(fTexelSizeX, fTexelSizeY);
  vec4 sum = texture(source, v_uv) + texture(source, v_uv + vec2(-d.x, -d.y)) +
             texture(source, v_uv + vec2(d.x, -d.y)) + texture(source, v_uv + vec2(-d.x, d.y)) +
             texture(source, v_uv + vec2(d.x, d.y));
  o_color = kelvo_fragment(sum * 0.2);
}
end

fragment screen_fs
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(texture(source, v_uv));
}
end

# The quads cover their targets exactly; the steps into the chain's own targets never
# test depth or alpha, whatever the scene left set.
technique Glow
  pass
    vertex quad_vs
    fragment glow_fs
    blend off
    alpha_test off
    depth_test off
    depth_write off
    cull none
  end
end

technique Screen
  pass
    vertex quad_vs
    fragment screen_fs
    blend one one
    alpha_test off
    depth_test off
    depth_write off
    cull none
  end
end

technique Bloom
  pass
    vertex quad_vs
    fragment bloom_fs
    blend off
    alpha_test off
    depth_test off
    depth_write off
    cull none
  end
end

# normalmapgen: turns the ocean's ripple height map (stage 0, 16-bit luminance) into its
# normal map. Drawn on a full-target quad of pre-transformed vertices.
#   NormalMap  a Sobel filter of the grey value (0.3 R + 0.59 G + 0.11 B) at offsets of
#              1/512 around each pixel: sx = left column - right column, sy = top row -
#              bottom row, weights 1, 2, 1. Writes 0.5 + 0.5 x normalize(sx, 1, sy) with
#              alpha 1, no blending.

# The height map tiles, so the filter wraps; linear filtering, because the offsets fall
# between texels.
sampler heights 2d stage 0
  address wrap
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

fragment normal_fs
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
const float kOffset = 1.0 / 512.0;
float grey(float du, float dv) {
  vec3 c = texture(heights, v_uv + vec2(du, dv) * kOffset).rgb;
  return dot(c, vec3(0.3, 0.59, 0.11));
}
void main() {
  float tl = grey(-1.0, -1.0);
  float t = grey(0.0, -1.0);
  float tr = grey(1.0, -1.0);
  float l = grey(-1.0, 0.0);
  float r = grey(1.0, 0.0);
  float bl = grey(-1.0, 1.0);
  float b = grey(0.0, 1.0);
  float br = grey(1.0, 1.0);
  float sx = (tl + 2.0 * l + bl) - (tr + 2.0 * r + br);
  float sy = (tl + 2.0 * t + tr) - (bl + 2.0 * b + br);
  vec3 n = normalize(vec3(sx, 1.0, sy));
  o_color = kelvo_fragment(vec4(0.5 + 0.5 * n, 1.0));
}
end

# The target has its own depth surface; whatever the scene left set, the quad is neither
# depth- nor alpha-tested, and alpha is written too.
technique NormalMap
  pass
    vertex quad_vs
    fragment normal_fs
    blend off
    alpha_test off
    depth_test off
    color_write rgba
  end
end

# Screen: adds the texture on stage 0 onto the render target, unchanged.
# Drawn on a full-screen quad of pre-transformed vertices (LayoutScreen: x, y in pixels,
# z, rhw; colour; one texture-coordinate set).

sampler source 2d stage 0
  address clamp
  filter linear
  mip_filter none
end

vertex screen_vs
layout(location = 0) in vec4 a_position;  // x, y in pixels, z, rhw
layout(location = 4) in vec4 a_tex0;
out vec2 v_uv;
void main() {
  v_uv = a_tex0.xy;
  kelvo_position(kelvo_screen_to_clip(a_position));
}
end

fragment screen_fs
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(texture(source, v_uv));
}
end

technique Screen
  pass
    vertex screen_vs
    fragment screen_fs
    blend one one
    depth_test off
  end
end

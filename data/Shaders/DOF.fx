# DOF: a depth-of-field composite for the post-effect chain. No shipped node runs it; a
# slot named "DOF" with the steps "DownFilter", "DOF", "Screen" would blur the picture
# where the depth picture on stage 1 (red = view depth / 50, as ZPass draws it) lies
# beyond fFocus.
#   Screen  adds the picture on stage 0 onto the target.
#   DOF     the five-sample blur of stage 0 at fBlur texels, weighted by the distance
#           from the focus; alpha carries the weight.

param float fFocus = 0.3
param float fRange = 0.4
param float fBlur = 1.5
param float fTexelSizeX = 0.0009765625
param float fTexelSizeY = 0.0013020833

sampler source 2d stage 0
  address clamp
  filter linear
  mip_filter none
end

sampler depth 2d stage 1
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

fragment screen_fs
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(texture(source, v_uv));
}
end

fragment dof_fs
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
  vec2 d = fBlur * vec2(fTexelSizeX, fTexelSizeY);
  vec4 blur = (texture(source, v_uv) + texture(source, v_uv + vec2(-d.x, -d.y)) +
               texture(source, v_uv + vec2(d.x, -d.y)) + texture(source, v_uv + vec2(-d.x, d.y)) +
               texture(source, v_uv + vec2(d.x, d.y))) * 0.2;
  float k = clamp(abs(texture(depth, v_uv).r - fFocus) / max(fRange, 0.001), 0.0, 1.0);
  o_color = kelvo_fragment(vec4(blur.rgb, k));
}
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

technique DOF
  pass
    vertex quad_vs
    fragment dof_fs
    blend src_alpha inv_src_alpha
    alpha_test off
    depth_test off
    depth_write off
    cull none
  end
end

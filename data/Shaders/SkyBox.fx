# SkyBox: the six pictures of the sky box (stage 0) on a cube drawn around the camera.
#   SkyBox        opaque
#   SkyBoxBlend   blended by the alpha of "Color" over what is already drawn
# Both ignore depth: the box is drawn before everything else. The "...Late" twins put the
# box on the far plane and draw it only where nothing is in front (depth still cleared),
# for a box drawn after the opaque geometry; neither writes depth.
# Vertices: LayoutLit (position, normal, colour, one texture-coordinate set).

param mat4 mWorldViewProj
param vec4 Color = 1, 1, 1, 1

sampler side 2d stage 0
  address clamp
end

vertex sky_vs
layout(location = 0) in vec4 a_position;
layout(location = 4) in vec4 a_tex0;
out vec2 v_uv;
void main() {
  v_uv = a_tex0.xy;
  kelvo_position(mWorldViewProj * vec4(a_position.xyz, 1.0));
}
end

vertex sky_late_vs
layout(location = 0) in vec4 a_position;
layout(location = 4) in vec4 a_tex0;
out vec2 v_uv;
void main() {
  v_uv = a_tex0.xy;
  vec4 p = mWorldViewProj * vec4(a_position.xyz, 1.0);
  kelvo_position(p.xyww);
}
end

fragment sky_fs
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(texture(side, v_uv) * Color);
}
end

technique SkyBox
  pass
    vertex sky_vs
    fragment sky_fs
    blend off
    depth_test off
  end
end

technique SkyBoxBlend
  pass
    vertex sky_vs
    fragment sky_fs
    blend src_alpha inv_src_alpha
    depth_test off
  end
end

technique SkyBoxLate
  pass
    vertex sky_late_vs
    fragment sky_fs
    blend off
    depth_test less_equal
    depth_write off
  end
end

technique SkyBoxBlendLate
  pass
    vertex sky_late_vs
    fragment sky_fs
    blend src_alpha inv_src_alpha
    depth_test less_equal
    depth_write off
  end
end

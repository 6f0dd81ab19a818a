# BillBoards: the camera-facing quads of a billboard node, one triangle list per node.
#   BillBoardBlend         texture x vertex colour, added (source alpha / one)
#   BillBoardAlpha         texture x vertex colour, blended by alpha
#   BillBoardFoggedBlend   as BillBoardBlend, the vertex colour fading out with view depth
#   BillBoardFoggedAlpha   as BillBoardAlpha, the same fade
# Vertices: LayoutLit, already placed and turned in the world. No depth writes and no
# culling.

param mat4 matWorldViewProj
param mat4 mView
param float fog_dist = 50
param float fog_begin = 25

sampler glow 2d stage 0
end

vertex board_vs
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec4 a_color;
layout(location = 4) in vec4 a_tex0;
out vec4 v_color;
out vec2 v_uv;
out float v_view_z;
void main() {
  vec4 p = vec4(a_position.xyz, 1.0);
  v_view_z = (mView * p).z;
  v_color = a_color;
  v_uv = a_tex0.xy;
  kelvo_position(matWorldViewProj * p);
}
end

fragment board_fs
in vec4 v_color;
in vec2 v_uv;
in float v_view_z;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(texture(glow, v_uv) * v_color);
}
end

fragment board_fogged_fs
in vec4 v_color;
in vec2 v_uv;
in float v_view_z;
layout(location = 0) out vec4 o_color;
void main() {
  float fog = clamp((v_view_z - fog_begin) / (fog_dist - fog_begin), 0.0, 1.0);
  o_color = kelvo_fragment(texture(glow, v_uv) * v_color * (1.0 - fog));
}
end

technique BillBoardBlend
  pass
    vertex board_vs
    fragment board_fs
    blend src_alpha one
    depth_write off
    cull none
  end
end

technique BillBoardAlpha
  pass
    vertex board_vs
    fragment board_fs
    blend src_alpha inv_src_alpha
    depth_write off
    cull none
  end
end

technique BillBoardFoggedBlend
  pass
    vertex board_vs
    fragment board_fogged_fs
    blend src_alpha one
    depth_write off
    cull none
  end
end

technique BillBoardFoggedAlpha
  pass
    vertex board_vs
    fragment board_fogged_fs
    blend src_alpha inv_src_alpha
    depth_write off
    cull none
  end
end

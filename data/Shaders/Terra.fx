# Terra: the terrain's passes, all over LayoutLit vertices (position, normal, colour, uv).
#   Terra             the material's texture x vertex colour (shade), opaque
#   TerraBlendBase    black where materials meet, so the cross-fade adds onto nothing
#   TerraBlend        texture x vertex colour added by its alpha (the cross-fade)
#   TerraBlendAlpha   texture x vertex colour blended by alpha (decals)
#   LightedTerra      multiplies what is drawn by the lights at each vertex
#   FogTerra          fog colour over what is drawn, by view depth / fgDistance
#   TerraZPass        view depth / 50 in red for the glow's source picture
# Every program places the vertex with the same expression, so the passes meet the
# first one's depth exactly.

param mat4 matWorldViewProj
param mat4 mRot
param mat4 mWorldView
param vec4 Ambient = 0.5, 0.5, 0.5, 1
param vec4 Dir[4]
param vec4 DirColor[4]
param vec4 FogColor = 0.5, 0.5, 0.5, 1
param float fgDistance = 300

sampler ground 2d stage 0
  filter linear
  mip_filter linear
end

vertex textured_vs
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec4 a_color;
layout(location = 4) in vec4 a_tex0;
out vec4 v_color;
out vec2 v_uv;
void main() {
  v_color = a_color;
  v_uv = a_tex0.xy;
  kelvo_position(matWorldViewProj * vec4(a_position.xyz, 1.0));
}
end

fragment textured_fs
in vec4 v_color;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(texture(ground, v_uv) * v_color);
}
end

fragment black_fs
in vec4 v_color;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(vec4(0.0, 0.0, 0.0, 1.0));
}
end

vertex lit_vs
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
out vec4 v_color;
void main() {
  vec3 n = mat3(mRot) * a_normal;
  vec4 c = Ambient;
  for (int k = 0; k < 4; ++k) c += clamp(dot(Dir[k].xyz, n), 0.0, 1.0) * DirColor[k];
  v_color = c;
  kelvo_position(matWorldViewProj * vec4(a_position.xyz, 1.0));
}
end

vertex fog_vs
layout(location = 0) in vec4 a_position;
out vec4 v_color;
void main() {
  float z = (mWorldView * vec4(a_position.xyz, 1.0)).z;
  v_color = vec4(FogColor.rgb, clamp(z / fgDistance, 0.0, 1.0));
  kelvo_position(matWorldViewProj * vec4(a_position.xyz, 1.0));
}
end

vertex depth_vs
layout(location = 0) in vec4 a_position;
out vec4 v_color;
void main() {
  float z = (mWorldView * vec4(a_position.xyz, 1.0)).z;
  v_color = vec4(clamp(z / 50.0, 0.0, 1.0), 0.0, 0.0, 1.0);
  kelvo_position(matWorldViewProj * vec4(a_position.xyz, 1.0));
}
end

fragment colour_fs
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(v_color);
}
end

technique Terra
  pass
    vertex textured_vs
    fragment textured_fs
    blend off
    alpha_test off
    depth_test less_equal
    depth_write on
    cull ccw
  end
end

technique TerraBlendBase
  pass
    vertex textured_vs
    fragment black_fs
    blend off
    alpha_test off
    depth_test less_equal
    depth_write on
    cull ccw
  end
end

technique TerraBlend
  pass
    vertex textured_vs
    fragment textured_fs
    blend src_alpha one
    alpha_test off
    depth_test less_equal
    depth_write off
    cull ccw
  end
end

technique TerraBlendAlpha
  pass
    vertex textured_vs
    fragment textured_fs
    blend src_alpha inv_src_alpha
    alpha_test greater 0
    depth_test less_equal
    depth_write off
    cull ccw
  end
end

technique LightedTerra
  pass
    vertex lit_vs
    fragment colour_fs
    blend zero src_color
    alpha_test off
    depth_test less_equal
    depth_write off
    cull ccw
  end
end

technique FogTerra
  pass
    vertex fog_vs
    fragment colour_fs
    blend src_alpha inv_src_alpha
    alpha_test off
    depth_test less_equal
    depth_write off
    cull ccw
  end
end

technique TerraZPass
  pass
    vertex depth_vs
    fragment colour_fs
    blend off
    alpha_test off
    depth_test less_equal
    depth_write on
    cull ccw
  end
end

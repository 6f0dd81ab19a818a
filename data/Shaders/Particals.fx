# Particals: the sprites of the particle emitters, one triangle list per emitter.
#   ParticaleBlend         texture x vertex colour, added (source alpha / one)
#   ParticaleAlpha         texture x vertex colour, blended by alpha
#   ParticaleBlendFogged   as ParticaleBlend, the vertex colour fading out with view depth
#   ParticaleAlphaFogged   as ParticaleAlpha, the same fade
# Vertices: LayoutLit3. Position: the template corner (x, y in -1..1, z = 0); normal slot:
# the particle's centre in the world; colour; UV0; UV1: spin speed (radians per second of
# fTime) and half size. No depth writes and no culling: sprites are not sorted.

param mat4 matWorldViewProj
param mat4 mRot   # the inverse view without its translation: turns corners to face the eye
param mat4 mView
param float fTime
param float fog_dist = 50
param float fog_begin = 25

sampler sprite 2d stage 0
end

vertex sprite_vs
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 4) in vec4 a_tex0;
layout(location = 5) in vec4 a_tex1;
out vec4 v_color;
out vec2 v_uv;
out float v_view_z;
void main() {
  float a = fTime * a_tex1.x;
  float c = cos(a);
  float s = sin(a);
  vec3 corner = vec3((c * a_position.x + s * a_position.y) * a_tex1.y,
                     (c * a_position.y - s * a_position.x) * a_tex1.y, a_position.z);
  vec4 p = vec4(mat3(mRot) * corner + a_normal, 1.0);
  v_view_z = (mView * p).z;
  v_color = a_color;
  v_uv = a_tex0.xy;
  kelvo_position(matWorldViewProj * p);
}
end

fragment sprite_fs
in vec4 v_color;
in vec2 v_uv;
in float v_view_z;
layout(location = 0) out vec4 o_color;
void main() {
  o_color = kelvo_fragment(texture(sprite, v_uv) * v_color);
}
end

fragment sprite_fogged_fs
in vec4 v_color;
in vec2 v_uv;
in float v_view_z;
layout(location = 0) out vec4 o_color;
void main() {
  float fog = clamp((v_view_z - fog_begin) / (fog_dist - fog_begin), 0.0, 1.0);
  o_color = kelvo_fragment(texture(sprite, v_uv) * v_color * (1.0 - fog));
}
end

technique ParticaleBlend
  pass
    vertex sprite_vs
    fragment sprite_fs
    blend src_alpha one
    depth_write off
    cull none
  end
end

technique ParticaleAlpha
  pass
    vertex sprite_vs
    fragment sprite_fs
    blend src_alpha inv_src_alpha
    depth_write off
    cull none
  end
end

technique ParticaleBlendFogged
  pass
    vertex sprite_vs
    fragment sprite_fogged_fs
    blend src_alpha one
    depth_write off
    cull none
  end
end

technique ParticaleAlphaFogged
  pass
    vertex sprite_vs
    fragment sprite_fogged_fs
    blend src_alpha inv_src_alpha
    depth_write off
    cull none
  end
end

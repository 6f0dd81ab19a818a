# Every kind of statement the format has.
param float fog_dist = 50
param float fog_begin = 25
param vec4 fog_color = 0, 0.5, 0.5, 1
param vec2 offset = 0.5 -0.5
param vec3 Dir[2] = 1 0 0  0 1 0
param mat4 Bones[55]
param mat4 mView
sampler base 2d stage 0
  address_u wrap
  address_v mirror
  address_w mirror_once
  min_filter linear
  mag_filter point
  mip_filter linear
  max_anisotropy 4
  mip_lod_bias -0.5
  max_mip_level 2
  border_color 0 0 0 1
end
sampler env cube stage 1
  address clamp
  filter anisotropic
end
sampler vol 3d stage 2
  address border
end
vertex vs
layout(location = 0) in vec4 a_position;
void main() { kelvo_position(Bones[0] * (mView * vec4(a_position.xyz, 1.0))); }
end
fragment fs
layout(location = 0) out vec4 o;
void main() { o = kelvo_fragment(texture(base, offset) * fog_color); }
end
technique First
  pass one
    vertex vs
    fragment fs
    blend src_alpha inv_src_alpha
    blend_op rev_subtract
    alpha_test greater_equal 50
    depth_test less_equal
    depth_write off
    cull ccw
    color_write rga
    sampler base address clamp
  end
  pass
    vertex vs
    fragment fs
    blend off
    alpha_test off
    depth_test off
    color_write none
  end
end
technique Second
  pass
    vertex vs
    fragment fs
    blend zero src_color
  end
end

param mat4 b[0x]
technique T
  pass
  end
end

// Effect parameter setters: values are kept on the CPU and reach the programs at the next
// BeginPass or CommitChanges.
#include <algorithm>

#include "platform/gfx/effect_internal.h"

namespace kelvo::gfx {

// Setters find a parameter by name, copy floats into its storage and raise its version, which
// Upload compares with the version each pass last sent. The storage keeps the size Compile gave
// it, and counts are cut to fit. Setting one value is an array call with a count of 1. Nothing
// here calls GL.
Effect::Param* Effect::FindParam(std::string_view name) {
  for (Param& p : params_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

void Effect::Touch(Param& p) {
  // Version 0 marks a binding that was never sent, so the count wraps from 0xFFFFFFFF to 1.
  if (++p.version == 0) p.version = 1;
}

bool Effect::SetFloat(std::string_view name, float value) {
  return SetFloatArray(name, &value, 1);
}

bool Effect::SetFloatArray(std::string_view name, const float* values, uint32_t count) {
  Param* p = FindParam(name);
  if (p == nullptr || values == nullptr) return false;
  // The count is in floats: a vec4[2] holds 8, so a count of 10 copies 8 and a count of 3 leaves
  // the last 5 unchanged.
  const size_t n = std::min<size_t>(count, p->values.size());
  std::copy(values, values + n, p->values.begin());
  Touch(*p);
  return true;
}

bool Effect::SetVector(std::string_view name, const math::Vec4& value) {
  return SetVectorArray(name, &value, 1);
}

bool Effect::SetVectorArray(std::string_view name, const math::Vec4* values, uint32_t count) {
  Param* p = FindParam(name);
  if (p == nullptr || values == nullptr || p->type == ParamType::Mat4) return false;
  const int components = ParamComponents(p->type);
  const int n = static_cast<int>(std::min<uint32_t>(count, static_cast<uint32_t>(p->elements)));
  for (int i = 0; i < n; ++i) {
    const float v[4] = {values[i].x, values[i].y, values[i].z, values[i].w};
    // Elements are packed without padding, so in a vec3 array element 2 starts at float 6 and each
    // w is dropped.
    std::copy(v, v + components, p->values.begin() + i * components);
  }
  Touch(*p);
  return true;
}

bool Effect::SetMatrix(std::string_view name, const math::Matrix& value) {
  return SetMatrixArray(name, &value, 1);
}

bool Effect::SetMatrixArray(std::string_view name, const math::Matrix* values, uint32_t count) {
  Param* p = FindParam(name);
  if (p == nullptr || values == nullptr || p->type != ParamType::Mat4) return false;
  const int n = static_cast<int>(std::min<uint32_t>(count, static_cast<uint32_t>(p->elements)));
  for (int i = 0; i < n; ++i) {
    std::copy(values[i].Data(), values[i].Data() + 16, p->values.begin() + i * 16);
  }
  Touch(*p);
  return true;
}

std::vector<float> Effect::GetFloats(std::string_view name) const {
  for (const Param& p : params_) {
    if (p.name == name) return p.values;
  }
  return {};
}

}  // namespace kelvo::gfx

#pragma once
// Scene-file text built from fuzz input: hostile numbers (NaN, infinities, huge, tiny and
// usual values, or any float) and the value elements that carry them.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <limits>
#include <string>

namespace kelvo::fuzzing {

inline float HostileNumber(FuzzedDataProvider& in) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float special[] = {0.0f,   -0.0f, 1.0f,   -1.0f,  0.5f,  64.0f, 90.0f,   120.0f,
                           1e30f,  -1e30f, 1e-30f, kInf,  -kInf,  3e38f, 127.9f, -7.5f,
                           -369.0f, std::numeric_limits<float>::quiet_NaN()};
  if (in.ConsumeBool()) return in.PickValueInArray(special);
  return in.ConsumeFloatingPoint<float>();
}

inline std::string NumberText(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// <name val="value"/>
inline std::string ValueElement(const char* name, const std::string& value) {
  return std::string("<") + name + " val=\"" + value + "\"/>";
}

}  // namespace kelvo::fuzzing

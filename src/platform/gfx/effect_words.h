#pragma once
// The words of the effect format: parameter types, sampler kinds, sampler settings and
// pass render states, turned into the device's state names and values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/effect_format.h"

namespace kelvo::gfx {

std::optional<ParamType> ParseParamType(std::string_view word);
std::optional<SamplerKind> ParseSamplerKind(std::string_view word);

// words[first] is a setting name, the rest its value ("address_u clamp", "border_color 0
// 0 0 1"). Appends the states it stands for; false with *why set when it is not one.
bool ParseSamplerSetting(const std::vector<std::string_view>& words, size_t first,
                         std::vector<SamplerSetting>* out, std::string* why);

// One render-state statement of a pass ("blend one one", "depth_test off", ...).
bool ParseRenderSetting(const std::vector<std::string_view>& words, std::vector<RenderSetting>* out,
                        std::string* why);

}  // namespace kelvo::gfx

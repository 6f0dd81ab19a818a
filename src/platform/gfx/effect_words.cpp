// Word tables of the effect format. Values are the device's (Direct3D's numbering).
#include "platform/gfx/effect_words.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace kelvo::gfx {
namespace {

using Words = std::vector<std::string_view>;

// One row of a word table. Lookup, Choices and Word deduce the array length N, so adding a row to
// a table both accepts the new word and lists it in the error text.
template <typename T>
struct Named {
  std::string_view word;
  T value;
};

// A linear scan with an exact, case-sensitive match, so "Wrap" is not "wrap". A word that is not
// in the table gives nullopt rather than a default value.
template <typename T, size_t N>
std::optional<T> Lookup(const Named<T> (&table)[N], std::string_view word) {
  for (const Named<T>& n : table) {
    if (n.word == word) return n.value;
  }
  return std::nullopt;
}

// Joins the words in table order for an error message. The separator is left out while s is still
// empty, so kCulls gives "none, cw, ccw".
template <typename T, size_t N>
std::string Choices(const Named<T> (&table)[N]) {
  std::string s;
  for (const Named<T>& n : table) s += (s.empty() ? "" : ", ") + std::string(n.word);
  return s;
}

constexpr Named<ParamType> kParamTypes[] = {
    {"float", ParamType::Float}, {"vec2", ParamType::Vec2}, {"vec3", ParamType::Vec3},
    {"vec4", ParamType::Vec4},   {"mat4", ParamType::Mat4},
};

constexpr Named<SamplerKind> kSamplerKinds[] = {
    {"2d", SamplerKind::Texture2D}, {"cube", SamplerKind::Cube}, {"3d", SamplerKind::Volume}};

constexpr Named<Address> kAddress[] = {
    {"wrap", Address::Wrap},     {"mirror", Address::Mirror},          {"clamp", Address::Clamp},
    {"border", Address::Border}, {"mirror_once", Address::MirrorOnce},
};

constexpr Named<Filter> kFilters[] = {
    {"none", Filter::None},
    {"point", Filter::Point},
    {"linear", Filter::Linear},
    {"anisotropic", Filter::Anisotropic},
};

constexpr Named<Blend> kBlends[] = {
    {"zero", Blend::Zero},
    {"one", Blend::One},
    {"src_color", Blend::SrcColor},
    {"inv_src_color", Blend::InvSrcColor},
    {"src_alpha", Blend::SrcAlpha},
    {"inv_src_alpha", Blend::InvSrcAlpha},
    {"dest_alpha", Blend::DestAlpha},
    {"inv_dest_alpha", Blend::InvDestAlpha},
    {"dest_color", Blend::DestColor},
    {"inv_dest_color", Blend::InvDestColor},
    {"src_alpha_sat", Blend::SrcAlphaSat},
};

constexpr Named<BlendOp> kBlendOps[] = {
    {"add", BlendOp::Add}, {"subtract", BlendOp::Subtract}, {"rev_subtract", BlendOp::RevSubtract},
    {"min", BlendOp::Min}, {"max", BlendOp::Max},
};

constexpr Named<Cmp> kCmps[] = {
    {"never", Cmp::Never},
    {"less", Cmp::Less},
    {"equal", Cmp::Equal},
    {"less_equal", Cmp::LessEqual},
    {"greater", Cmp::Greater},
    {"not_equal", Cmp::NotEqual},
    {"greater_equal", Cmp::GreaterEqual},
    {"always", Cmp::Always},
};

constexpr Named<Cull> kCulls[] = {{"none", Cull::None}, {"cw", Cull::CW}, {"ccw", Cull::CCW}};

constexpr Named<uint32_t> kSwitch[] = {{"off", 0}, {"on", 1}};

// Messages echo at most 40 bytes of the input. A 45-byte word shows its first 40, then three dots
// inside the closing quote.
std::string Quote(std::string_view s) {
  return "'" + std::string(s.substr(0, 40)) + (s.size() > 40 ? "...'" : "'");
}

// One word from a table; *why names the choices otherwise.
template <typename T, size_t N>
bool Word(const Words& w, size_t i, const Named<T> (&table)[N], T* out, std::string* why) {
  // A missing word i counts as not found, so the bounds check comes before w[i] is read. The
  // failure message also reads w[i - 1], so i must be at least 1 and the word before it must
  // exist. On failure *out keeps the caller's value.
  const std::optional<T> v = i < w.size() ? Lookup(table, w[i]) : std::nullopt;
  if (v) {
    *out = *v;
    return true;
  }
  const std::string got = i < w.size() ? Quote(w[i]) : "nothing";
  *why = "expected one of " + Choices(table) + " after " + Quote(w[i - 1]) + ", got " + got;
  return false;
}

// Sets the message and returns false, so a parser can report and leave in a single return
// statement.
bool Fail(std::string* why, std::string message) {
  *why = std::move(message);
  return false;
}

// want is the length of the whole statement, including any words before a setting's name. Callers
// check it before they index the value words. w must hold at least one word, because the message
// quotes w[0].
bool Count(const Words& w, size_t want, std::string* why) {
  if (w.size() == want) return true;
  *why = Quote(w[0]) + (w.size() < want ? " needs more words" : " has words too many");
  return false;
}

std::optional<float> Number(std::string_view s) {
  float v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it cannot use, so ptr must reach the end: "1.5x" fails
  // instead of reading as 1.5. It also accepts "inf" and "nan", which isfinite turns away.
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<uint32_t> Integer(std::string_view s, uint32_t max) {
  uint32_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // For an unsigned type from_chars takes no minus sign, and a value too large for 32 bits sets
  // ec. So "-1" and "4294967296" both fail here, whatever max is.
  if (ec != std::errc() || ptr != s.data() + s.size() || v > max) return std::nullopt;
  return v;
}

// r g b a in 0..1 as a D3DCOLOR.
bool Colour(const Words& w, size_t first, uint32_t* out, std::string* why) {
  // Channels are gathered in the written order r g b a and reordered when packed. The four words
  // from first must exist, since they are read without a bounds check.
  uint32_t c[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<float> v = Number(w[first + i]);
    if (!v || *v < 0 || *v > 1) {
      *why = "colour channels must be numbers from 0 to 1, got " + Quote(w[first + i]);
      return false;
    }
    // lround rounds halves up here, so 0.5 * 255 = 127.5 becomes 128. The range check above keeps
    // each channel within 0 to 255, so the shifts below cannot overlap: "1 0.5 0 1" packs to
    // 0xFFFF8000, with alpha in the top byte.
    c[i] = static_cast<uint32_t>(std::lround(*v * 255.0f));
  }
  *out = c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
  return true;
}

bool Addressing(const Words& w, size_t first, std::vector<SamplerSetting>* out, std::string* why) {
  Address a{};
  if (!Count(w, first + 2, why) || !Word(w, first + 1, kAddress, &a, why)) return false;
  const std::string_view name = w[first];
  // Plain "address" passes all three tests and appends U, V and W with the same mode. A suffixed
  // name passes only its own test.
  if (name == "address" || name == "address_u") out->push_back({SS::AddressU, StateWord(a)});
  if (name == "address" || name == "address_v") out->push_back({SS::AddressV, StateWord(a)});
  if (name == "address" || name == "address_w") out->push_back({SS::AddressW, StateWord(a)});
  return true;
}

bool Filtering(const Words& w, size_t first, std::vector<SamplerSetting>* out, std::string* why) {
  Filter f{};
  if (!Count(w, first + 2, why) || !Word(w, first + 1, kFilters, &f, why)) return false;
  const std::string_view name = w[first];
  // "filter" covers minification and magnification only. The filter between mip levels changes
  // only through "mip_filter".
  if (name == "filter" || name == "min_filter") out->push_back({SS::MinFilter, StateWord(f)});
  if (name == "filter" || name == "mag_filter") out->push_back({SS::MagFilter, StateWord(f)});
  if (name == "mip_filter") out->push_back({SS::MipFilter, StateWord(f)});
  return true;
}

bool SamplerNumber(const Words& w, size_t first, std::vector<SamplerSetting>* out,
                   std::string* why) {
  if (!Count(w, first + 2, why)) return false;
  const std::string_view name = w[first];
  if (name == "mip_lod_bias") {
    const std::optional<float> v = Number(w[first + 1]);
    if (!v) return Fail(why, "bad number " + Quote(w[first + 1]));
    // Direct3D takes this state as the bit pattern of a float in a 32-bit word, so the bias must
    // not be converted to an integer. Negative values are allowed.
    out->push_back({SS::MipLodBias, FloatBits(*v)});
    return true;
  }
  // mip_lod_bias has returned by now, so the name is max_anisotropy or max_mip_level. Values over
  // the limit are refused, not clamped: "max_anisotropy 17" is an error.
  const uint32_t max = name == "max_anisotropy" ? 16 : 15;
  const std::optional<uint32_t> v = Integer(w[first + 1], max);
  if (!v) return Fail(why, Quote(name) + " takes a whole number up to " + std::to_string(max));
  out->push_back({name == "max_anisotropy" ? SS::MaxAnisotropy : SS::MaxMipLevel, *v});
  return true;
}

bool BlendStatement(const Words& w, std::vector<RenderSetting>* out, std::string* why) {
  // The two-word form is handled before the three-word count check. It appends only the enable
  // flag and leaves the blend factors alone.
  if (w.size() == 2 && w[1] == "off") {
    out->push_back({RS::AlphaBlendEnable, 0});
    return true;
  }
  Blend src{}, dst{};
  // Both factors are parsed before anything is appended, so "blend one bogus" leaves out as it
  // was.
  if (!Count(w, 3, why) || !Word(w, 1, kBlends, &src, why) || !Word(w, 2, kBlends, &dst, why)) {
    return false;
  }
  out->push_back({RS::AlphaBlendEnable, 1});
  out->push_back({RS::SrcBlend, StateWord(src)});
  out->push_back({RS::DestBlend, StateWord(dst)});
  return true;
}

bool AlphaTestStatement(const Words& w, std::vector<RenderSetting>* out, std::string* why) {
  if (w.size() == 2 && w[1] == "off") {
    out->push_back({RS::AlphaTestEnable, 0});
    return true;
  }
  Cmp cmp{};
  if (!Count(w, 3, why) || !Word(w, 1, kCmps, &cmp, why)) return false;
  // The reference is on the 8-bit scale, not 0 to 1. "alpha_test greater_equal 128" appends the
  // enable flag, the comparison and 128.
  const std::optional<uint32_t> ref = Integer(w[2], 255);
  if (!ref) return Fail(why, "the alpha reference must be 0 to 255, got " + Quote(w[2]));
  out->push_back({RS::AlphaTestEnable, 1});
  out->push_back({RS::AlphaFunc, StateWord(cmp)});
  out->push_back({RS::AlphaRef, *ref});
  return true;
}

bool DepthTestStatement(const Words& w, std::vector<RenderSetting>* out, std::string* why) {
  if (!Count(w, 2, why)) return false;
  // The switch words are tried before the comparisons. "depth_test on" appends ZEnable alone and
  // does not choose a comparison, while "depth_test less" enables the test and sets ZFunc too.
  if (const std::optional<uint32_t> on = Lookup(kSwitch, w[1])) {
    out->push_back({RS::ZEnable, *on});
    return true;
  }
  const std::optional<Cmp> cmp = Lookup(kCmps, w[1]);
  if (!cmp) {
    *why = "depth_test takes on, off or a comparison (" + Choices(kCmps) + "), got " + Quote(w[1]);
    return false;
  }
  out->push_back({RS::ZEnable, 1});
  out->push_back({RS::ZFunc, StateWord(*cmp)});
  return true;
}

bool ColorWriteStatement(const Words& w, std::vector<RenderSetting>* out, std::string* why) {
  if (!Count(w, 2, why)) return false;
  uint32_t mask = 0;
  if (w[1] != "none") {
    for (char c : w[1]) {
      // A letter's position in "rgba" is its mask bit: r is 1, g is 2, b is 4 and a is 8, so "rga"
      // gives 11. The shift binds tighter than the &, so the next test catches a repeated letter
      // such as "rr".
      const size_t bit = std::string_view("rgba").find(c);
      if (bit == std::string_view::npos || (mask & 1u << bit)) {
        *why = "color_write takes none or letters of rgba, got " + Quote(w[1]);
        return false;
      }
      mask |= 1u << bit;
    }
  }
  out->push_back({RS::ColorWriteEnable, mask});
  return true;
}

// "depth_write on", "cull ccw", "blend_op add": one state from one word.
template <typename T, size_t N>
bool Single(const Words& w, RS state, const Named<T> (&table)[N], std::vector<RenderSetting>* out,
            std::string* why) {
  T value{};
  if (!Count(w, 2, why) || !Word(w, 1, table, &value, why)) return false;
  out->push_back({state, StateWord(value)});
  return true;
}

}  // namespace

// Counts the floats in one value of the type. The switch has no default, so a compiler can warn
// when a new enumerator lacks a case; the return after it covers values outside the enumeration.
int ParamComponents(ParamType type) {
  switch (type) {
    case ParamType::Float:
      return 1;
    case ParamType::Vec2:
      return 2;
    case ParamType::Vec3:
      return 3;
    case ParamType::Vec4:
      return 4;
    case ParamType::Mat4:
      return 16;
  }
  return 1;
}

const char* ParamTypeName(ParamType type) {
  for (const auto& n : kParamTypes) {
    // data() works as a C string only because the table words are whole string literals, which end
    // in a null. The pointer stays valid for the life of the program.
    if (n.value == type) return n.word.data();
  }
  return "float";
}

std::optional<ParamType> ParseParamType(std::string_view word) {
  return Lookup(kParamTypes, word);
}

std::optional<SamplerKind> ParseSamplerKind(std::string_view word) {
  return Lookup(kSamplerKinds, word);
}

bool ParseSamplerSetting(const Words& w, size_t first, std::vector<SamplerSetting>* out,
                         std::string* why) {
  const std::string_view name = w[first];
  // A name such as "address_x" enters this branch, matches nothing and falls through to the
  // unknown-setting error at the end.
  if (name.starts_with("address")) {
    if (name == "address" || name == "address_u" || name == "address_v" || name == "address_w") {
      return Addressing(w, first, out, why);
    }
  } else if (name == "filter" || name == "min_filter" || name == "mag_filter" ||
             name == "mip_filter") {
    return Filtering(w, first, out, why);
  } else if (name == "max_anisotropy" || name == "max_mip_level" || name == "mip_lod_bias") {
    return SamplerNumber(w, first, out, why);
  } else if (name == "border_color") {
    uint32_t c = 0;
    // The count is the name and four channels after first. It must be checked before Colour, which
    // indexes those words directly.
    if (!Count(w, first + 5, why) || !Colour(w, first + 1, &c, why)) return false;
    out->push_back({SS::BorderColor, c});
    return true;
  }
  *why = "unknown sampler setting " + Quote(name);
  return false;
}

bool ParseRenderSetting(const Words& w, std::vector<RenderSetting>* out, std::string* why) {
  // w must not be empty. The statement parsers validate all their words before appending, so a
  // failed statement adds no states to out.
  const std::string_view name = w[0];
  if (name == "blend") return BlendStatement(w, out, why);
  if (name == "blend_op") return Single(w, RS::BlendOp, kBlendOps, out, why);
  if (name == "alpha_test") return AlphaTestStatement(w, out, why);
  if (name == "depth_test") return DepthTestStatement(w, out, why);
  if (name == "depth_write") return Single(w, RS::ZWriteEnable, kSwitch, out, why);
  if (name == "cull") return Single(w, RS::CullMode, kCulls, out, why);
  if (name == "color_write") return ColorWriteStatement(w, out, why);
  *why = "unknown pass statement " + Quote(name);
  return false;
}

}  // namespace kelvo::gfx

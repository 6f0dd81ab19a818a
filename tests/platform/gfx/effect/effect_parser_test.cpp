// The effect file parser: what a complete file turns into, and a table of broken files
// with the line and the reason each must report.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/effect_format.h"

namespace kelvo::gfx {
namespace {

constexpr const char* kVs = "vertex vs\nvoid main() { kelvo_position(vec4(0.0)); }\nend\n";
constexpr const char* kFs = "fragment fs\nout vec4 c;\nvoid main() { c = vec4(1.0); }\nend\n";
constexpr const char* kPass = "technique T\n  pass\n    vertex vs\n    fragment fs\n  end\nend\n";

// One text holds every section kind, and the checks address the results by index, so they also fix
// that params, programs and states come out in file order. Inserting a line above the vertex
// section changes the expected first_line.
TEST(EffectParser, ReadsEveryKindOfSection) {
  const std::string text = R"(# comment line
param float fog_dist = 50
param vec4 fog_color = 0, 0.5, 0.5, 1   # commas or spaces
param mat4 Bones[55]
param vec3 Dir[2] = 1 0 0  0 1 0
sampler envmap cube stage 3
  address clamp
  filter linear
  border_color 1 0 0 1
end
vertex vs
  // GLSL is kept as written, '#' and all
  #define TWO 2.0
void main() { kelvo_position(vec4(TWO)); }
end
fragment fs
out vec4 c;
void main() { c = vec4(1.0); }
end
technique Two
  pass first
    vertex vs
    fragment fs
    blend src_alpha inv_src_alpha
    alpha_test greater 128
    depth_test off
    depth_write off
    cull none
    color_write rgb
    sampler envmap address_u wrap
  end
  pass
    vertex vs
    fragment fs
    blend off
  end
end
)";
  EffectError error;
  const std::optional<EffectDesc> d = ParseEffect(text, &error);
  ASSERT_TRUE(d) << error.Text();

  ASSERT_EQ(d->params.size(), 4u);
  EXPECT_EQ(d->params[0].values, std::vector<float>{50});
  // Commas and spaces separate values alike, and the trailing # comment is dropped.
  EXPECT_EQ(d->params[1].values, (std::vector<float>{0, 0.5f, 0.5f, 1}));
  EXPECT_EQ(d->params[2].array_size, 55);
  // An array without defaults still gets full storage: 55 matrices of 16 floats, 880 values.
  EXPECT_EQ(d->params[2].values.size(), 55u * 16);  // zeros
  EXPECT_EQ(d->params[3].type, ParamType::Vec3);
  // Array defaults are written element after element: 1 0 0 fills Dir[0] and 0 1 0 fills Dir[1].
  EXPECT_EQ(d->params[3].values, (std::vector<float>{1, 0, 0, 0, 1, 0}));

  ASSERT_EQ(d->samplers.size(), 1u);
  EXPECT_EQ(d->samplers[0].kind, SamplerKind::Cube);
  EXPECT_EQ(d->samplers[0].stage, 3);
  // Single statements expand into several settings: address gives U, V and W at 0 to 2, filter
  // gives 3 and 4, and border_color is 5.
  ASSERT_EQ(d->samplers[0].settings.size(), 6u);  // three addresses, two filters, border
  EXPECT_EQ(d->samplers[0].settings[2].state, SS::AddressW);
  // The file gives the border as r g b a from 0 to 1, and the setting packs it with alpha in the
  // top byte: 1 0 0 1 becomes FF FF 00 00.
  EXPECT_EQ(d->samplers[0].settings[5].value, 0xFFFF0000u);

  ASSERT_EQ(d->programs.size(), 2u);
  EXPECT_EQ(d->programs[0].first_line, 12);
  EXPECT_EQ(d->programs[0].source,
            "  // GLSL is kept as written, '#' and all\n  #define TWO 2.0\n"
            "void main() { kelvo_position(vec4(TWO)); }\n");

  ASSERT_EQ(d->techniques.size(), 1u);
  const std::vector<PassDesc>& passes = d->techniques[0].passes;
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].name, "first");
  // The pass refers to its programs by position in d->programs, where both kinds share one list.
  EXPECT_EQ(passes[0].vertex, 0);
  EXPECT_EQ(passes[0].fragment, 1);
  // States are expected in statement order: blend and alpha_test give three each, an enable
  // followed by its two operands, and the other four statements give one each, ten in all.
  // color_write rgb is the mask 1 + 2 + 4 = 7.
  const std::vector<std::pair<RS, uint32_t>> want = {
      {RS::AlphaBlendEnable, 1}, {RS::SrcBlend, 5},     {RS::DestBlend, 6},
      {RS::AlphaTestEnable, 1},  {RS::AlphaFunc, 5},    {RS::AlphaRef, 128},
      {RS::ZEnable, 0},          {RS::ZWriteEnable, 0}, {RS::CullMode, 1},
      {RS::ColorWriteEnable, 7},
  };
  // The size must match before the loop, which indexes both lists with the same i.
  ASSERT_EQ(passes[0].states.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(passes[0].states[i].state, want[i].first) << i;
    EXPECT_EQ(passes[0].states[i].value, want[i].second) << i;
  }
  // address_u names one axis, so it gives one setting where plain address gave three.
  ASSERT_EQ(passes[0].sampler_states.size(), 1u);
  EXPECT_EQ(passes[0].sampler_states[0].setting.value, static_cast<uint32_t>(Address::Wrap));
  // A pass lists only its own statements: "blend off" is a single disable with no factors, and
  // nothing carries over from the first pass.
  ASSERT_EQ(passes[1].states.size(), 1u);
  EXPECT_EQ(passes[1].states[0].value, 0u);
}

TEST(EffectParser, WindowsLineEndingsAndAMissingFinalNewline) {
  std::string text = std::string(kVs) + kFs + kPass;
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Cuts the last "\r\n", so the text stops right after the technique's "end" and the parser must
  // accept a closing word with no line break behind it.
  crlf.resize(crlf.size() - 2);
  EffectError error;
  const std::optional<EffectDesc> d = ParseEffect(crlf, &error);
  ASSERT_TRUE(d) << error.Text();
  // The kept source has plain "\n" endings, with no "\r" left in the GLSL.
  EXPECT_EQ(d->programs[0].source, "void main() { kelvo_position(vec4(0.0)); }\n");
}

// A broken text and the error it must give. The text is appended to the two programs, so line
// counts from the start of the joined text and is 8 for the first line of the case.
struct BadCase {
  const char* text;
  int line;
  const char* reason;  // part of the message
};

class EffectParserErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(EffectParserErrors, ReportLineAndReason) {
  const BadCase& c = GetParam();
  const std::string text = std::string(kVs) + kFs + c.text;  // the programs take lines 1-7
  EffectError error;
  EXPECT_FALSE(ParseEffect(text, &error)) << c.text;
  EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.Text();
  EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
  // rfind with position 0 can match only at the start, so this checks that Text() begins with the
  // line prefix.
  EXPECT_EQ(error.Text().rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << error.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Table, EffectParserErrors,
    ::testing::Values(
        BadCase{"shader x\n", 8, "unknown section"}, BadCase{"param float\n", 8, "type and a name"},
        BadCase{"param double x\n", 8, "unknown parameter type"},
        BadCase{"param float 9x\n", 8, "bad name"}, BadCase{"param float kelvo_x\n", 8, "reserved"},
        BadCase{"param float x\nparam vec4 x\n", 9, "declared twice"},
        BadCase{"param mat4 b[0]\n", 8, "array size"},
        BadCase{"param mat4 b[5000]\n", 8, "array size"},
        BadCase{"param mat4 b[x]\n", 8, "array size"},
        BadCase{"param vec4 c = 1 2 3\n", 8, "needs 4 default values, not 3"},
        BadCase{"param float f = 1e50\n", 8, "bad number"},
        BadCase{"param float f = nan\n", 8, "bad number"}, BadCase{"param float f 1\n", 8, "'='"},
        BadCase{"sampler s 2d\n", 8, "expected: sampler"},
        BadCase{"sampler s 1d stage 0\nend\n", 8, "sampler kind"},
        BadCase{"sampler s 2d stage 16\nend\n", 8, "stage must be"},
        BadCase{"sampler a 2d stage 1\nend\nsampler b 2d stage 1\nend\n", 10, "already has"},
        BadCase{"sampler s 2d stage 0\n  address sideways\nend\n", 9, "expected one of wrap"},
        BadCase{"sampler s 2d stage 0\n  lod 3\nend\n", 9, "unknown sampler setting"},
        BadCase{"sampler s 2d stage 0\n  border_color 1 0 0 2\nend\n", 9, "0 to 1"},
        BadCase{"sampler s 2d stage 0\n  max_anisotropy 17\nend\n", 9, "up to 16"},
        BadCase{"sampler s 2d stage 0\n  filter linear\n", 8, "no 'end'"},
        BadCase{"param float s\nsampler s 2d stage 0\nend\n", 9, "declared twice"},
        BadCase{"vertex vs\nend\n", 8, "declared twice"},
        BadCase{"fragment unterminated\nvoid main() {}\n", 8, "no 'end' line"},
        BadCase{"technique\n", 8, "expected: technique NAME"},
        BadCase{"technique T\nend\n", 8, "no pass"},
        BadCase{"technique T\n  pass\n", 9, "pass has no 'end'"},
        BadCase{"technique T\n  pass\n  end\n", 9, "no vertex program"},
        BadCase{"technique T\n  pass\n  vertex vs\n  end\n", 9, "no fragment program"},
        BadCase{"technique T\n  pass\n  vertex nothing\n", 10, "no program 'nothing'"},
        BadCase{"technique T\n  pass\n  vertex fs\n", 10, "not a vertex program"},
        BadCase{"technique T\n  pass\n  blend one\n", 10, "needs more words"},
        BadCase{"technique T\n  pass\n  blend one many\n", 10, "expected one of zero"},
        BadCase{"technique T\n  pass\n  alpha_test greater 256\n", 10, "0 to 255"},
        BadCase{"technique T\n  pass\n  depth_test sometimes\n", 10, "depth_test takes"},
        BadCase{"technique T\n  pass\n  color_write rgbx\n", 10, "letters of rgba"},
        BadCase{"technique T\n  pass\n  cull both\n", 10, "expected one of none"},
        BadCase{"technique T\n  pass\n  wireframe on\n", 10, "unknown pass statement"},
        BadCase{"technique T\n  pass\n  sampler none address clamp\n", 10, "no sampler 'none'"},
        BadCase{"technique T\n  passes\n", 9, "expected: pass"},
        BadCase{"technique T\n  pass\n  vertex vs\n  fragment fs\n  end\n", 8,
                "technique 'T' has no 'end'"},
        BadCase{"technique T\n  pass\n  vertex vs\n  fragment fs\n  end\nend\n"
                "technique T\n  pass\n  vertex vs\n  fragment fs\n  end\nend\n",
                14, "declared twice"}));

TEST(EffectParser, FileWithoutTechnique) {
  EffectError error;
  EXPECT_FALSE(ParseEffect(std::string(kVs) + kFs, &error));
  EXPECT_EQ(error.line, 0);
  EXPECT_EQ(error.Text(), "the effect declares no technique");
  // Empty text fails as well, and a null error pointer is allowed.
  EXPECT_FALSE(ParseEffect("", nullptr));
}

}  // namespace
}  // namespace kelvo::gfx

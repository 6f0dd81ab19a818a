// Compiled effects drawing on a headless device: parameters reach the programs (a float,
// a vector, a matrix and one element of a matrix array decide a quad's colour and place),
// pass states apply, samplers read their stage, passes run in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gfx/device/device_fixture.h"
#include "platform/gfx/effect.h"

namespace kelvo::gfx {
namespace {

using testing::ColorVertex;
using testing::CountPixels;
using testing::Near;
using testing::ToRgba;

// Transformed positions through move, then bones[2]; colour tint.rgb * scale.
constexpr const char* kTransformEffect = R"(param float scale = 1
param vec4 tint
param mat4 move
param mat4 bones[4]
vertex vs
layout(location = 0) in vec4 a_position;
void main() {
  vec4 p = vec4(a_position.xyz, 1.0);
  kelvo_position(bones[2] * (move * p));   // p x move x bones[2]
}
end
fragment fs
layout(location = 0) out vec4 o;
void main() { o = kelvo_fragment(vec4(tint.rgb * scale, 1.0)); }
end
technique Draw
  pass
    vertex vs
    fragment fs
    cull none
    depth_test off
  end
end
)";

// Pre-transformed quads in one colour, with several techniques of states.
constexpr const char* kStateEffect = R"(param vec4 colour = 1 1 1 1
sampler tex 2d stage 2
  address clamp
  filter point
end
vertex vs
layout(location = 0) in vec4 a_position;
layout(location = 4) in vec4 a_tex0;
out vec2 v_uv;
void main() {
  v_uv = a_tex0.xy;
  kelvo_position(kelvo_screen_to_clip(a_position));
}
end
fragment plain
layout(location = 0) out vec4 o;
void main() { o = kelvo_fragment(colour); }
end
fragment textured
in vec2 v_uv;
layout(location = 0) out vec4 o;
void main() { o = kelvo_fragment(texture(tex, v_uv) * colour); }
end
technique Add
  pass
    vertex vs
    fragment plain
    blend one one
    depth_test off
  end
end
technique AlphaTest
  pass
    vertex vs
    fragment plain
    blend off
    alpha_test greater 128
    depth_test off
  end
end
technique Textured
  pass
    vertex vs
    fragment textured
    blend off
    depth_test off
    sampler tex address_v wrap
  end
end
technique Three
  pass one
    vertex vs
    fragment plain
    depth_write off
  end
  pass two
    vertex vs
    fragment plain
  end
  pass three
    vertex vs
    fragment textured
  end
end
)";

class EffectRenderTest : public testing::DeviceTest {
 protected:
  std::unique_ptr<Effect> Make(const char* text) {
    std::string error;
    std::unique_ptr<Effect> effect = Effect::FromText(device(), text, &error);
    EXPECT_NE(effect, nullptr) << error;
    return effect;
  }

  void Clear(uint32_t colour) {
    device().Clear(0, nullptr, kClearColor | kClearDepth, colour, 1.0f, 0);
  }

  // Runs every pass of the technique around one draw.
  void Run(Effect& effect, const char* technique, const std::function<void()>& draw) {
    ASSERT_TRUE(effect.SetTechnique(technique));
    uint32_t passes = 0;
    ASSERT_EQ(effect.Begin(&passes), kOk);
    for (uint32_t i = 0; i < passes; ++i) {
      ASSERT_TRUE(effect.BeginPass(i));
      draw();
      effect.EndPass();
    }
    effect.End();
  }
};

// Pixels of the colour, whatever alpha the target kept.
int CountRgb(const Image& image, Rgba8 colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      Rgba8 p = image.At(x, y);
      p.a = colour.a;
      n += Near(p, colour);
    }
  }
  return n;
}

math::Matrix Translation(float x, float y) {
  math::Matrix m;
  m(3, 0) = x;
  m(3, 1) = y;
  return m;
}

TEST_F(EffectRenderTest, FloatVectorMatrixAndArrayElementReachTheProgram) {
  std::unique_ptr<Effect> effect = Make(kTransformEffect);
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(effect->SetFloat("scale", 0.5f));
  EXPECT_TRUE(effect->SetVector("tint", {0.8f, 0.4f, 1.0f, 1.0f}));
  EXPECT_TRUE(effect->SetMatrix("move", Translation(0.25f, 0.25f)));
  // Ten matrices for an array of four: the rest is cut. Only element 2 doubles x; the
  // others are zero, so reading any other element draws nothing.
  math::Matrix bones[10];
  for (math::Matrix& m : bones) m = math::Matrix{{}};
  bones[2](0, 0) = 2;
  bones[2](1, 1) = bones[2](2, 2) = bones[2](3, 3) = 1;
  EXPECT_TRUE(effect->SetMatrixArray("bones", bones, 10));
  EXPECT_FALSE(effect->SetFloat("unknown", 1.0f));
  EXPECT_FALSE(effect->SetMatrix("tint", bones[2]));  // not a matrix

  Clear(0xFF000000);
  device().BeginScene();
  // A square from -0.25 to 0.25: moved to 0..0.5, then x doubled: x 0..1, y 0..0.5 in
  // clip space, which is pixels x 400..800 and rows 150..300 of the 800 x 600 target.
  const uint32_t white = 0xFFFFFFFF;
  Run(*effect, "Draw", [&] {
    DrawTriangles({{-0.25f, -0.25f, 0.5f, white},
                   {0.25f, -0.25f, 0.5f, white},
                   {-0.25f, 0.25f, 0.5f, white},
                   {0.25f, -0.25f, 0.5f, white},
                   {0.25f, 0.25f, 0.5f, white},
                   {-0.25f, 0.25f, 0.5f, white}});
  });
  device().EndScene();

  const Image frame = Frame();
  SaveIfFailed(frame);
  const Rgba8 want{102, 51, 128, 255};  // (0.8, 0.4, 1.0) * 0.5 in bytes
  EXPECT_EQ(CountPixels(frame, want), 400 * 150);
  EXPECT_TRUE(Near(frame.At(400, 150), want));
  EXPECT_TRUE(Near(frame.At(799, 299), want));
  EXPECT_TRUE(Near(frame.At(399, 200), ToRgba(0xFF000000)));
  EXPECT_TRUE(Near(frame.At(500, 149), ToRgba(0xFF000000)));
  EXPECT_TRUE(Near(frame.At(500, 300), ToRgba(0xFF000000)));
}

TEST_F(EffectRenderTest, BlendOneOneAddsOntoTheTarget) {
  std::unique_ptr<Effect> effect = Make(kStateEffect);
  ASSERT_NE(effect, nullptr);
  effect->SetVector("colour", {0.25f, 0.5f, 0.125f, 1.0f});
  Clear(0xFF204060);
  device().BeginScene();
  Run(*effect, "Add", [&] { DrawScreenQuad(100, 100, 300, 200, 0xFFFFFFFF); });
  device().EndScene();
  const Image frame = Frame();
  SaveIfFailed(frame);
  // 0x20 + 64, 0x40 + 128 (clamped to 255), 0x60 + 32.
  EXPECT_EQ(CountPixels(frame, {0x60, 0xC0, 0x80, 255}), 200 * 100);
  EXPECT_TRUE(Near(frame.At(99, 150), ToRgba(0xFF204060)));
}

TEST_F(EffectRenderTest, AlphaTestDiscardsBelowTheReference) {
  std::unique_ptr<Effect> effect = Make(kStateEffect);
  ASSERT_NE(effect, nullptr);
  Clear(0xFF000000);
  device().BeginScene();
  effect->SetVector("colour", {1, 0, 0, 0.25f});  // alpha 64: not greater than 128
  Run(*effect, "AlphaTest", [&] { DrawScreenQuad(0, 0, 100, 100, 0xFFFFFFFF); });
  effect->SetVector("colour", {0, 1, 0, 0.75f});  // alpha 191
  Run(*effect, "AlphaTest", [&] { DrawScreenQuad(200, 0, 300, 100, 0xFFFFFFFF); });
  device().EndScene();
  const Image frame = Frame();
  SaveIfFailed(frame);
  EXPECT_EQ(CountRgb(frame, {255, 0, 0, 0}), 0);
  EXPECT_EQ(CountRgb(frame, {0, 255, 0, 0}), 100 * 100);
  uint32_t enabled = 0;
  device().GetRenderState(RS::AlphaTestEnable, &enabled);
  EXPECT_EQ(enabled, 0u);  // End puts back what the passes changed
}

TEST_F(EffectRenderTest, SamplerReadsItsStageWithItsStates) {
  std::unique_ptr<Effect> effect = Make(kStateEffect);
  ASSERT_NE(effect, nullptr);
  // Left texel red, right texel blue, on stage 2 (stage 0 holds a green decoy).
  device().SetTexture(2, MakeTexture(2, 1, {0xFFFF0000, 0xFF0000FF}));
  device().SetTexture(0, MakeTexture(1, 1, {0xFF00FF00}));
  effect->SetVector("colour", {1, 1, 1, 1});
  Clear(0xFF000000);
  device().BeginScene();
  uint32_t u = 0, v = 0, filter = 0;
  Run(*effect, "Textured", [&] {
    DrawScreenQuad(0, 0, 200, 100, 0xFFFFFFFF);
    device().GetSamplerState(2, SS::AddressU, &u);
    device().GetSamplerState(2, SS::AddressV, &v);
    device().GetSamplerState(2, SS::MagFilter, &filter);
  });
  device().EndScene();
  const Image frame = Frame();
  SaveIfFailed(frame);
  EXPECT_TRUE(Near(frame.At(10, 50), {255, 0, 0, 255}));
  EXPECT_TRUE(Near(frame.At(190, 50), {0, 0, 255, 255}));
  EXPECT_EQ(u, static_cast<uint32_t>(Address::Clamp));
  EXPECT_EQ(v, static_cast<uint32_t>(Address::Wrap));  // the pass's own setting
  EXPECT_EQ(filter, static_cast<uint32_t>(Filter::Point));
  // After End the stage is as it was before Begin.
  device().GetSamplerState(2, SS::AddressU, &u);
  device().GetSamplerState(2, SS::MagFilter, &filter);
  EXPECT_EQ(u, static_cast<uint32_t>(Address::Wrap));
  EXPECT_EQ(filter, static_cast<uint32_t>(Filter::Point));
}

TEST_F(EffectRenderTest, CommitChangesUploadsInsideAPass) {
  std::unique_ptr<Effect> effect = Make(kStateEffect);
  ASSERT_NE(effect, nullptr);
  Clear(0xFF000000);
  device().BeginScene();
  ASSERT_TRUE(effect->SetTechnique("AlphaTest"));
  uint32_t passes = 0;
  effect->Begin(&passes);
  ASSERT_TRUE(effect->BeginPass(0));
  effect->SetVector("colour", {1, 0, 0, 1});
  effect->CommitChanges();
  DrawScreenQuad(0, 0, 10, 10, 0xFFFFFFFF);
  effect->SetVector("colour", {0, 0, 1, 1});
  effect->CommitChanges();
  DrawScreenQuad(20, 0, 30, 10, 0xFFFFFFFF);
  effect->EndPass();
  effect->End();
  device().EndScene();
  const Image frame = Frame();
  SaveIfFailed(frame);
  EXPECT_EQ(CountPixels(frame, {255, 0, 0, 255}), 100);
  EXPECT_EQ(CountPixels(frame, {0, 0, 255, 255}), 100);
}

TEST_F(EffectRenderTest, PassesRunInOrderAndEndReleasesTheProgram) {
  std::unique_ptr<Effect> effect = Make(kStateEffect);
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->SetTechnique("Three"));
  uint32_t passes = 0;
  EXPECT_EQ(effect->Begin(&passes), kOk);
  EXPECT_EQ(passes, 3u);
  int ran = 0;
  for (uint32_t i = 0; effect->BeginPass(i); ++i) {
    EXPECT_NE(device().program(), 0u);
    effect->EndPass();
    ++ran;
  }
  EXPECT_EQ(ran, 3);
  effect->End();
  EXPECT_EQ(device().program(), 0u);
  uint32_t z_write = 1;
  device().GetRenderState(RS::ZWriteEnable, &z_write);
  EXPECT_EQ(z_write, 1u);              // pass one turned it off; End turns it back on
  EXPECT_FALSE(effect->BeginPass(0));  // outside Begin/End

  // An unknown technique selects none: no passes.
  EXPECT_FALSE(effect->SetTechnique("three"));
  EXPECT_NE(effect->Begin(&passes), kOk);
  EXPECT_EQ(passes, 0u);
  EXPECT_FALSE(effect->BeginPass(0));
}

TEST_F(EffectRenderTest, ProgramErrorsNameTheFileLine) {
  const std::string text =
      std::string(kStateEffect)
          .replace(std::string(kStateEffect).find("o = kelvo_fragment(colour);"), 27,
                   "o = undefined_thing;");
  std::string error;
  EXPECT_EQ(Effect::FromText(device(), text, &error), nullptr);
  const int line = 17;  // of kStateEffect: the plain fragment program's main
  EXPECT_NE(error.find(":" + std::to_string(line) + "("), std::string::npos) << error;
  EXPECT_NE(error.find("'plain'"), std::string::npos) << error;
}

}  // namespace
}  // namespace kelvo::gfx

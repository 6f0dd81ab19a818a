#pragma once
// What the node render tests share: solid pictures, a headless device made through the
// fake system's real device, and effect files of data/ packed as the media archive packs
// them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/gl_context.h"
#include "rar_writer.h"
#include "render/effect_library.h"
#include "render/fake_gfx_system.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::scene::testing {

// A 2 x 2 24-bit BMP of one colour.
inline std::vector<uint8_t> SolidBmp(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> out(54 + 16, 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  out[26] = 1;
  out[28] = 24;
  put32(34, 16);
  for (size_t px = 0; px < 4; ++px) {
    const size_t at = 54 + (px / 2) * 8 + (px % 2) * 3;
    out[at] = b;
    out[at + 1] = g;
    out[at + 2] = r;
  }
  return out;
}

// The process-wide device on `context`, width x height, answering the given vertex shader
// version; the pool and the texture library set up on `window`; stage 0 as the saver sets
// it up at start (texture times vertex colour).
inline void StartHeadlessDevice(std::unique_ptr<gfx::GlContext> context, int width, int height,
                                uint32_t vertex_shader, void* window) {
  auto system = std::make_unique<render::testing::FakeGfxSystem>();
  render::testing::FakeAdapter adapter;
  adapter.x8r8g8b8_modes =
      render::testing::FakeGfxSystem::Modes(gfx::Format::X8R8G8B8, {{width, height}});
  adapter.caps.dev_caps = gfx::kDevCapsHwTransformAndLight;
  adapter.caps.vertex_shader_version = vertex_shader;
  system->adapters = {adapter};
  system->make_real_device = true;
  system->context = std::move(context);
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  ASSERT_EQ(device.CreateAndEnumerate(std::move(system)), gfx::kOk);
  device.SelectMode(width, height, 32, 0);
  ASSERT_EQ(device.CreateDevice(nullptr), 0);
  render::TVertexBufferPool::Instance().Setup(window);
  render::TTextureLibrary::Instance().Setup(gfx::Format::X8R8G8B8, window);
  namespace TA = gfx::TA;
  using gfx::TSS;
  device.SetTextureStageState(0, TSS::ColorOp, gfx::TOP::Modulate);
  device.SetTextureStageState(0, TSS::ColorArg1, TA::Texture);
  device.SetTextureStageState(0, TSS::ColorArg2, TA::Diffuse);
  device.SetTextureStageState(0, TSS::AlphaOp, gfx::TOP::Modulate);
  device.SetTextureStageState(0, TSS::AlphaArg1, TA::Texture);
  device.SetTextureStageState(0, TSS::AlphaArg2, TA::Diffuse);
}

// The named files under data/Shaders ("Ocean.fx", "EMD/Single.fx") packed into `archive`,
// which must outlive the effects, and loaded into the process-wide effect library.
inline void LoadDataEffects(const std::vector<std::string>& names, void* window,
                            std::vector<uint8_t>* archive) {
  rarpack::VectorSink sink;
  rarpack::RarWriter writer(sink, {});
  ASSERT_TRUE(writer.Begin());
  for (const std::string& name : names) {
    std::ifstream in(std::filesystem::path(KELVO_SOURCE_DIR) / "data" / "Shaders" / name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    ASSERT_FALSE(bytes.empty()) << name;
    std::string entry = "Data\\Shaders\\" + name;
    for (char& c : entry) c = c == '/' ? '\\' : c;
    ASSERT_TRUE(writer.Add(entry, std::vector<uint8_t>(bytes.begin(), bytes.end()), 0x58210000).ok)
        << name;
  }
  ASSERT_TRUE(writer.Finish());
  *archive = std::move(sink.data);
  render::TEffectLibrary& effects = render::TEffectLibrary::Instance();
  effects.SetArchive({archive->data(), static_cast<uint32_t>(archive->size()), 0});
  effects.LoadAll(window);
  ASSERT_EQ(effects.EntryCount(), names.size());
}

}  // namespace kelvo::scene::testing

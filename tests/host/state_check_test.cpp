// The state check on a real offscreen device: a state a node changes and leaves is logged
// once with the node's name; what effects set, colour writes at red, green and blue, and
// the controller's cross-fade blending are let be.
#include "host/state_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "media/log.h"
#include "platform/gfx/system.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace kelvo::host {
namespace {

class StateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render::TRenderDevice& device = render::TRenderDevice::Instance();
    ASSERT_EQ(device.CreateAndEnumerate(gfx::CreateHeadlessGfxSystem(64, 64)), 0);
    device.SelectMode(64, 64, 32, 0);
    ASSERT_EQ(device.CreateDevice(nullptr), 0);
    scene::RegisterAllTypes();
    log_ = std::filesystem::temp_directory_path() /
           ("kelvo_state_check_" + std::to_string(getpid()) + ".txt");
    TLog::Instance().SetEnabled(true);
    TLog::Instance().Open(log_.c_str());
  }
  void TearDown() override {
    TLog::Instance().Close();
    TLog::Instance().SetEnabled(false);
    std::filesystem::remove(log_);
    for (scene::TNode* node : nodes_) {
      scene::TScene::Instance().ForgetNode(node);
      delete node;
    }
    render::TTextureLibrary::Instance().ReleaseAll();  // the controller's fade picture
    render::TRenderDevice::Instance().Shutdown();
  }
  scene::TDrawEntry Entry(const char* type, const char* name) {
    scene::TNode* node = scene::CreateNode(type);
    node->SetName(name);
    nodes_.push_back(node);
    scene::TDrawEntry entry;
    entry.node = node;
    entry.nodeOp = &scene::TNode::Render;
    return entry;
  }
  std::string Log() {
    TLog::Instance().Close();
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  std::filesystem::path log_;
  std::vector<scene::TNode*> nodes_;
};

TEST_F(StateCheckTest, LeftStatesAreNamedOnceAndIntendedOnesLetBe) {
  gfx::Device& d = *render::TRenderDevice::Instance().device();
  TStateCheck check;
  check.Rest(d);
  const scene::TDrawEntry lamp = Entry("PointLight", "lamp");
  EXPECT_EQ(check.Check(d, lamp), 0);

  d.SetRenderState(gfx::RS::CullMode, gfx::Cull::CW);
  d.SetSamplerState(1, gfx::SS::MinFilter, gfx::Filter::Anisotropic);
  EXPECT_EQ(check.Check(d, lamp), 2);
  EXPECT_EQ(check.Check(d, lamp), 0);  // once each

  // An effect's pass states, colour writes at red, green and blue, and the controller's
  // blending are meant to stay.
  d.MarkEffectState(gfx::RS::ZFunc);
  d.SetRenderState(gfx::RS::ZFunc, gfx::Cmp::Always);
  d.SetRenderState(gfx::RS::ColorWriteEnable, 7u);
  EXPECT_EQ(check.Check(d, lamp), 0);
  d.SetRenderState(gfx::RS::DestBlend, gfx::Blend::InvSrcAlpha);
  EXPECT_EQ(check.Check(d, Entry("SaverController", "director")), 0);
  // What a full-screen quad left is not blamed on what draws after it in the frame; in
  // the next frame it would be a leak.
  EXPECT_EQ(check.Check(d, lamp), 0);
  check.BeginFrame();
  EXPECT_EQ(check.Check(d, lamp), 1);

  const std::string text = Log();
  EXPECT_NE(text.find("State check: PointLight \"lamp\" left CullMode at 2 (resting 3)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("left sampler 1 MinFilter"), std::string::npos) << text;
  EXPECT_NE(text.find("left DestBlend"), std::string::npos) << text;
  EXPECT_EQ(text.find("ZFunc"), std::string::npos) << text;
}

}  // namespace
}  // namespace kelvo::host

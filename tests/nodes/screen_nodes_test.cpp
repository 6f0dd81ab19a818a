// Music, SFX and the screen nodes (Back2D, Fade, Glow, Clock3D, the saver controller):
// defaults, hand-written scene text, the same values after writing the scene and reading
// it back, and the power fades commands set.

#include <gtest/gtest.h>

#include <string>

#include "node_data_fixture.h"
#include "nodes/back2d.h"
#include "nodes/clock3d.h"
#include "nodes/fade.h"
#include "nodes/glow.h"
#include "nodes/music.h"
#include "nodes/saver_controller.h"
#include "nodes/sfx.h"
#include "render/post_effect_chain.h"

namespace kelvo::scene {
namespace {

using testing::NodeText;
using testing::Value;

// Checks sound nodes, screen nodes and the saver controller by loading short scene texts and
// reading the fields of the nodes found by name. Two tests write the scene out and read it back,
// so one set of expectations covers both the parser and the writer. The fade tests start the
// scene, send commands and then move time on with Update, whose argument is the elapsed seconds.
// The scene is process-wide, and so is the post-effect chain, which the glow slot test empties
// before and after its own use.
class ScreenNodesTest : public testing::NodeDataTest {};

TEST_F(ScreenNodesTest, SoundDefaultsAndGroup) {
  Load(NodeText("tune", "Music", "") + NodeText("boom", "SFX", ""));
  auto* tune = Find<TNode_Music>("tune");
  auto* boom = Find<TNode_Sound>("boom");
  ASSERT_TRUE(tune && boom);
  EXPECT_EQ(tune->startStream, -1);
  EXPECT_EQ(tune->loopStream, -1);
  EXPECT_FLOAT_EQ(tune->Volume, 1.0f);
  EXPECT_TRUE(boom->SND3D);
  EXPECT_FALSE(boom->Looped);
  EXPECT_FLOAT_EQ(boom->Distance, 30.0f);
  EXPECT_FLOAT_EQ(boom->DistToFall, 10.0f);
  EXPECT_EQ(boom->sample, -1);
  EXPECT_TRUE(InGroup("SFX", tune));
  EXPECT_TRUE(InGroup("SFX", boom));
  EXPECT_TRUE(DrawnAt(boom, 0));
  // Release must take the node out of its group; after this call the pointer serves only as the
  // value to look for.
  tune->Release();
  EXPECT_FALSE(InGroup("SFX", tune));
}

TEST_F(ScreenNodesTest, SoundsReadTheirPropertiesAndKeepThemThroughTheWriter) {
  Load(NodeText("tune", "Music",
                Value("Loop", "Data\\Sound\\Galleon.ogg") + Value("Volume", "0.77")) +
       NodeText("boom", "SFX",
                Value("SFX", "Data\\Sound\\Cannon.wav") + Value("SND3D", "0") +
                    Value("Looped", "1") + Value("Distance", "800") + Value("DistToFall", "400") +
                    Value("Volume", "0.5") + Value("x", "7")));
  // Pass 0 checks the hand-written text and pass 1 checks what the writer made of it, because
  // RoundTrip closes each pass. The nodes are looked up again inside the loop, since a pointer
  // from before a reload can't be relied on after it.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    auto* tune = Find<TNode_Music>("tune");
    auto* boom = Find<TNode_Sound>("boom");
    ASSERT_TRUE(tune && boom);
    // The text gives no Start stream, so the empty default has to survive the writer as well.
    EXPECT_STREQ(tune->Start, "");
    EXPECT_STREQ(tune->Loop, "Data\\Sound\\Galleon.ogg");
    EXPECT_FLOAT_EQ(tune->Volume, 0.77f);
    EXPECT_STREQ(boom->SFX, "Data\\Sound\\Cannon.wav");
    EXPECT_FALSE(boom->SND3D);
    EXPECT_TRUE(boom->Looped);
    EXPECT_FLOAT_EQ(boom->Distance, 800.0f);
    EXPECT_FLOAT_EQ(boom->DistToFall, 400.0f);
    EXPECT_FLOAT_EQ(boom->Volume, 0.5f);
    EXPECT_FLOAT_EQ(boom->position.x, 7.0f);
    RoundTrip();
  }
  const auto* boom = Find<TNode_Sound>("boom");
  // The gain is full up to DistToFall (400) and zero from Distance (800), and the middle value
  // fits a straight line between them: at 600 it is (800 - 600) / (800 - 400) = 0.5.
  EXPECT_FLOAT_EQ(boom->DistanceGain(300), 1.0f);
  EXPECT_FLOAT_EQ(boom->DistanceGain(600), 0.5f);
  EXPECT_FLOAT_EQ(boom->DistanceGain(900), 0.0f);
}

TEST_F(ScreenNodesTest, ScreenNodeDefaultsAndDrawLevels) {
  Load(NodeText("back", "Back2D", "") + NodeText("fade", "Fade", "") +
       NodeText("glow", "Glow", "") + NodeText("clock", "Clock3D", ""));
  auto* back = Find<TNode_Back2D>("back");
  auto* fade = Find<TNode_Fade>("fade");
  auto* glow = Find<TNode_PostEff_Glow>("glow");
  auto* clock = Find<TNode_Clock3D>("clock");
  ASSERT_TRUE(back && fade && glow && clock);
  EXPECT_EQ(back->orderKey, -14);
  EXPECT_TRUE(DrawnAt(back, -14));
  EXPECT_EQ(fade->orderKey, 22);
  EXPECT_TRUE(DrawnAt(fade, 22));
  // The scale starts at 0, not 1, so code that uses it can't take the default for a neutral
  // factor.
  EXPECT_FLOAT_EQ(back->scale.x, 0.0f);
  EXPECT_FLOAT_EQ(back->fPower, 1.0f);
  EXPECT_FLOAT_EQ(fade->color[3], 1.0f);
  EXPECT_FALSE(fade->bUseAlpha);
  EXPECT_STREQ(back->texture.fileName, "");
  EXPECT_FLOAT_EQ(glow->fLuminance, 0.08f);
  EXPECT_FLOAT_EQ(glow->fWhiteCutoff, 0.4f);
  EXPECT_FLOAT_EQ(glow->fPower, 0.25f);
  EXPECT_EQ(clock->orderKey, -14);
  // The clock holds the same order key as Back2D but isn't registered at that draw level, so an
  // order key alone doesn't mean that a node is drawn.
  EXPECT_FALSE(DrawnAt(clock, -14));
}

TEST_F(ScreenNodesTest, ScreenNodeContainersReadAndWriteTheirRecords) {
  // The keys must be spelled as the nodes read them, "Texture_filname" included. Most values
  // differ from the defaults checked in the previous test, so a property that is skipped in
  // reading or writing shows up.
  Load(NodeText("back", "Back2D",
                Value("Texture_filname", "sky.jpg") + Value("Texture_path", "Data/Textures/") +
                    Value("Color_B", "0.25") + Value("UseDesktop", "1") + Value("Power", "0")) +
       NodeText("fade", "Fade", Value("UseAlpha", "1") + Value("Color_R", "0")) +
       NodeText("glow", "Glow",
                Value("Luminance", "0.2") + Value("power", "0.6") + Value("Power", "0.9")) +
       NodeText("clock", "Clock3D",
                Value("HA_Object", "big") + Value("MA_ZOffset", "1.5") +
                    Value("SA_Object", "tick") + "<Mat_Rotate>" + Value("m41", "2") +
                    "</Mat_Rotate>" + Value("y", "3")) +
       NodeText("tick", "Model", ""));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    auto* back = Find<TNode_Back2D>("back");
    auto* fade = Find<TNode_Fade>("fade");
    auto* glow = Find<TNode_PostEff_Glow>("glow");
    auto* clock = Find<TNode_Clock3D>("clock");
    ASSERT_TRUE(back && fade && glow && clock);
    EXPECT_STREQ(back->texture.fileName, "sky.jpg");
    EXPECT_STREQ(back->texture.path, "Data/Textures/");
    // Color_G is absent from the text, so green keeps its default of 1 beside the blue that was
    // read.
    EXPECT_FLOAT_EQ(back->color[1], 1.0f);
    EXPECT_FLOAT_EQ(back->color[2], 0.25f);
    EXPECT_TRUE(back->bUseDesktop);
    // An explicit 0 must not be taken for a missing value, which would bring back the default of
    // 1.
    EXPECT_FLOAT_EQ(back->fPower, 0.0f);
    EXPECT_TRUE(fade->bUseAlpha);
    EXPECT_FLOAT_EQ(fade->color[0], 0.0f);
    EXPECT_FLOAT_EQ(glow->fLuminance, 0.2f);
    EXPECT_FLOAT_EQ(glow->fWhiteCutoff, 0.4f);
    // Glow's key is the lower-case "power".
    EXPECT_FLOAT_EQ(glow->fPower, 0.6f);
    // The name is kept and written back even though no node answers to it; only the resolved hand
    // stays null.
    EXPECT_STREQ(clock->HA_Object, "big");
    EXPECT_FLOAT_EQ(clock->fMA_offset, 1.5f);
    // Matrix keys count from 1 and the array from 0, so m41 lands in m[3][0].
    EXPECT_FLOAT_EQ(clock->rotation.m[3][0], 2.0f);
    EXPECT_FLOAT_EQ(clock->position.y, 3.0f);
    // "tick" comes after the clock in the file: the update that ends loading finds it;
    // there is no node "big".
    EXPECT_EQ(clock->hands[0], nullptr);
    EXPECT_EQ(clock->hands[2], Scene().FindNodeByName("tick"));
    RoundTrip();
  }
}

TEST_F(ScreenNodesTest, PowerFadesOfTheScreenNodes) {
  Load(NodeText("back", "Back2D", Value("Power", "0")) +
       NodeText("glow", "Glow", Value("power", "0.6")));
  Scene().StartScene();
  auto* back = Find<TNode_Back2D>("back");
  auto* glow = Find<TNode_PostEff_Glow>("glow");
  // One parameter gives the time: power rises from 0 to 1 in 2 seconds, so it is 0.5 after the
  // first.
  Send("back", "appear", 1, {"2"});
  // The parameters are the target and the time: from 0.6 to 0 in 4 seconds leaves 0.6 * 3/4 = 0.45
  // after one second.
  Send("glow", "setPower", 2, {"0", "4"});
  Scene().Update(1.0f);
  EXPECT_NEAR(back->fPower, 0.5f, 1e-5);
  EXPECT_NEAR(glow->fPower, 0.45f, 1e-5);
  // Four seconds have now passed, which ends the glow's fade exactly and is twice the length of
  // the other. Back2D must stay at 1 and not overshoot.
  Scene().Update(3.0f);
  EXPECT_NEAR(back->fPower, 1.0f, 1e-5);
  EXPECT_NEAR(glow->fPower, 0.0f, 1e-5);
  // Restoring brings back the power each node had before the commands, not the value its fade
  // ended on.
  back->RestoreStartState();
  glow->RestoreStartState();
  EXPECT_FLOAT_EQ(back->fPower, 0.0f);
  EXPECT_FLOAT_EQ(glow->fPower, 0.6f);
}

// The Glow nodes drive the chain's one "Glow" slot: its steps and parameters, the values
// of the node updated last, its enabled flag following activation while playing.
TEST_F(ScreenNodesTest, GlowNodesDriveTheGlowSlot) {
  render::TPostEffectChain& chain = render::TPostEffectChain::Instance();
  // Slots left by an earlier test would upset the count of 1 expected below.
  chain.ClearSlots();
  Load(NodeText("soft", "Glow", Value("power", "0.6")) +
       NodeText("strong", "Glow", Value("power", "0.25") + Value("Luminance", "0.1")));
  // Two nodes are loaded but they share one slot.
  ASSERT_EQ(chain.SlotCount(), 1);
  const render::TPostEffectSlot* slot = chain.FindSlot("Glow");
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(slot->stepCount, 7);
  const char* steps[] = {"DownFilter", "Glow", "Bloom", "Bloom", "Bloom", "Bloom", "Screen"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(slot->steps[i], steps[i]);
  ASSERT_EQ(slot->parameterCount, 3);
  // The lambda reads the slot on each call, so later checks see current values. A missing name
  // gives -1, which matches none of the expected values.
  const auto parameter = [slot](const char* name) {
    for (int i = 0; i < slot->parameterCount; ++i) {
      if (std::string(slot->parameters[static_cast<size_t>(i)].name) == name) {
        return slot->parameters[static_cast<size_t>(i)].value;
      }
    }
    return -1.0f;
  };
  Scene().Update(0);  // not playing: the values still reach the chain
  EXPECT_FLOAT_EQ(parameter("fPower"), 0.25f);
  EXPECT_FLOAT_EQ(parameter("fLuminance"), 0.1f);
  // Neither node sets the cutoff, so the default reaches the chain.
  EXPECT_FLOAT_EQ(parameter("fWhiteCutoff"), 0.4f);

  auto* soft = Find<TNode_PostEff_Glow>("soft");
  auto* strong = Find<TNode_PostEff_Glow>("strong");
  soft->SetActive(false);  // not playing: the slot stays on, the flag unchanged
  EXPECT_EQ(slot->enabled, 1);

  Scene().StartScene();
  Send("strong", "setPower", 2, {"0", "4"});
  Scene().Update(1.0f);
  // The fade starts from the 0.25 of "strong": after 1 of 4 seconds 0.25 * 3/4 = 0.1875 is left.
  EXPECT_NEAR(parameter("fPower"), 0.1875f, 1e-5);
  // "soft" has been inactive since before the start, so now neither node is active.
  Send("strong", "Deactivate", 0, {});
  EXPECT_EQ(slot->enabled, 0);
  EXPECT_FALSE(strong->IsActive());
  Send("soft", "Activate", 0, {});
  EXPECT_EQ(slot->enabled, 1);
  // The fade of "strong" runs on although the node is inactive, and reaches 0 after 1 + 3 seconds.
  // The chain still takes its value, while "soft" keeps its own 0.6.
  Scene().Update(3.0f);
  EXPECT_NEAR(parameter("fPower"), 0.0f, 1e-5);
  EXPECT_NEAR(soft->fPower, 0.6f, 1e-5);

  // Releasing the active node turns the slot off, because "strong" is still deactivated. The slot
  // pointer is read for the last time before ClearSlots.
  soft->Release();
  EXPECT_EQ(slot->enabled, 0);
  chain.ClearSlots();
}

TEST_F(ScreenNodesTest, SaverControllerStartsIdle) {
  // Controllers have their own section and their own root, so the test builds the whole scene text
  // itself.
  const std::string text = "<Scene><SceneControllers>" + NodeText("ctl", "SaverController", "") +
                           "</SceneControllers></Scene>";
  ASSERT_EQ(Scene().LoadSceneFromText(text.data(), text.size()), 0);
  ASSERT_EQ(Scene().ControllersRoot().children.size(), 1u);
  auto* ctl = dynamic_cast<TNode_SaverController*>(Scene().ControllersRoot().children[0]);
  ASSERT_NE(ctl, nullptr);
  EXPECT_EQ(ctl->orderKey, 23);
  EXPECT_TRUE(DrawnAt(ctl, 23));
  EXPECT_EQ(ctl->current, -1);
  EXPECT_TRUE(ctl->playlist.empty());
  EXPECT_TRUE(ctl->firstStart);
  EXPECT_FLOAT_EQ(ctl->fade, 0.0f);
  // These values are changed on purpose, so that the checks after StoreStartState prove a reset to
  // idle and not merely untouched defaults.
  ctl->firstStart = false;
  ctl->fade = 0.5f;
  ctl->current = 3;
  ctl->StoreStartState();
  EXPECT_TRUE(ctl->firstStart);
  EXPECT_EQ(ctl->current, -1);
  EXPECT_FLOAT_EQ(ctl->fade, 0.0f);
}

}  // namespace
}  // namespace kelvo::scene

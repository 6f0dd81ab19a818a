// Command delivery (by name, then by tree path), the generic commands, fade values with
// Approach, and the random source.

#include "scene/commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "scene/scene.h"

namespace kelvo::scene {
namespace {

// TCommandParams is an array, which a function cannot return, so it travels inside a struct.
struct TParamBlock {
  TCommandParams p = {};
};

// Texts beyond kCommandParamCount are dropped and unset fields stay empty. Callers pass .p of the
// temporary, which lives until the end of the full call expression, so a receiver must not keep
// the pointer.
TParamBlock Params(std::vector<const char*> texts) {
  TParamBlock block;
  for (size_t i = 0; i < texts.size() && i < kCommandParamCount; ++i) {
    CopyText(block.p[i], kCommandTextCapacity, texts[i]);
  }
  return block;
}

// Logs "<name>:<command>:<p1>" for every command it receives, then acts as any node.
class TListener : public TNode {
 public:
  TListener(std::vector<std::string>* log, const char* name, const char* treePath) : log_(log) {
    SetName(name);
    SetTreePath(treePath);
  }
  // The entry is logged before TNode acts, so a delivery is seen even when the base class ignores
  // the command. params[0] is read as a C string and must arrive with a terminator.
  void HandleCommand(const char* command, int count, const TCommandParams& params) override {
    log_->push_back(std::string(GetName()) + ":" + command + ":" + params[0]);
    lastCount = count;
    TNode::HandleCommand(command, count, params);
  }
  int lastCount = -1;

 private:
  std::vector<std::string>* log_;
};

class TCallGfx : public TNode_GFX {
 public:
  TCallGfx(std::vector<std::string>* log, std::string name) : log_(log), name_(name) {}
  void Reset() override { log_->push_back(name_ + ":reset"); }
  void Restart() override { log_->push_back(name_ + ":restart"); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class CommandSceneTest : public ::testing::Test {
 protected:
  // The node is returned so that a test can change its flags or read lastCount after delivery.
  TListener* AddObject(const char* name, const char* path) {
    auto* node = new TListener(&log_, name, path);
    scene_.ObjectsRoot().children.push_back(node);
    return node;
  }
  TListener* AddController(const char* name, const char* path) {
    auto* node = new TListener(&log_, name, path);
    scene_.ControllersRoot().children.push_back(node);
    return node;
  }

  TCameraPose pose_;
  // The scene takes the address of pose_, so pose_ is declared first and outlives it.
  TScene scene_{&pose_};
  std::vector<std::string> log_;
};

TEST_F(CommandSceneTest, ANodeOfThatNameTakesTheCommandAlone) {
  // The controller's name is the same text as the tree path of t1. The name is tried first and
  // ends the search, so t1 gets nothing.
  AddObject("t1", "yadro/triggers top");
  AddController("yadro/triggers top", "other");
  AddObject("corpse", "yadro");

  SendCommand(scene_, "CORPSE", "show", 5, Params({"a"}).p);
  SendCommand(scene_, "yadro/triggers top", "activate", 5, Params({}).p);
  EXPECT_EQ(log_, std::vector<std::string>({"corpse:show:a", "yadro/triggers top:activate:"}));
}

TEST_F(CommandSceneTest, TreePathReachesEveryNodeOfTheFolderButNotItsSubFolders) {
  AddController("ctl", "yadro/triggers top");
  // The paths are chosen around one folder: t1 and ctl lie in it, t3 differs in case alone, t2 is
  // one level deeper and parent one level higher.
  AddObject("t1", "yadro/triggers top");
  AddObject("t2", "yadro/triggers top/cannons");
  AddObject("t3", "Yadro/Triggers Top");
  AddObject("parent", "yadro");

  SendCommand(scene_, "yadro/triggers top", "activate", 5, Params({"p"}).p);
  // Objects in order, then controllers.
  EXPECT_EQ(log_, std::vector<std::string>({"t1:activate:p", "t3:activate:p", "ctl:activate:p"}));

  log_.clear();
  // An unknown name, the mere beginning of a folder's path and a path with a slash added all miss,
  // because the whole path has to match.
  SendCommand(scene_, "nobody", "activate", 5, Params({}).p);
  SendCommand(scene_, "yadro/triggers", "activate", 5, Params({}).p);
  SendCommand(scene_, "yadro/triggers top/", "activate", 5, Params({}).p);
  EXPECT_TRUE(log_.empty());
}

TEST_F(CommandSceneTest, TextsAreCutToTheirFieldsBeforeDelivery) {
  // 63 letters is the length that a target is cut to, so the node's name equals the cut form of
  // the longer target below.
  const std::string name63(63, 'n');
  TListener* node = AddObject(name63.c_str(), "folder");
  AddObject("unnamed in the top folder", "");
  // The target has 67 characters and is cut to 63; the command has 35 and is cut to 31.
  const std::string longTarget = name63 + "tail";
  const std::string longCommand = std::string(31, 'c') + "tail";
  TCommandParams params = {};
  // Each 32-byte field is full of letters. The receiver must get 31 of them and a terminator, or
  // the listener would read on past the field.
  std::memset(params, 'p', sizeof(params));  // no terminators at all

  SendCommand(scene_, longTarget.c_str(), longCommand.c_str(), 5, params);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0], name63 + ":" + std::string(31, 'c') + ":" + std::string(31, 'p'));
  EXPECT_EQ(node->lastCount, 5);

  // No text counts as the empty one: no node has an empty name, so the empty tree path
  // (the top folder) is the address, and nobody acts on an empty command.
  log_.clear();
  SendCommand(scene_, nullptr, nullptr, 0, params);
  EXPECT_EQ(log_, std::vector<std::string>({"unnamed in the top folder::" + std::string(31, 'p')}));
}

TEST_F(CommandSceneTest, AnimationCommandsOnlyWhileThePlayIsOn) {
  TListener* node = AddObject("tt1", "");
  TAnimationCommand record;
  CopyText(record.target, kAnimCommandTargetCapacity, "TT1");
  CopyText(record.command, kCommandTextCapacity, "activate");
  CopyText(record.params[0], kCommandTextCapacity, "x");

  // The scene has not been started, so the record is dropped and not kept for later: the log below
  // holds one entry, from the second send.
  SendAnimationCommand(scene_, record);
  EXPECT_TRUE(log_.empty());

  scene_.StartScene();
  node->SetActive(false);
  SendAnimationCommand(scene_, record);
  EXPECT_EQ(log_, std::vector<std::string>({"tt1:activate:x"}));
  // The record fills a single parameter, yet the receiver is told 5.
  EXPECT_EQ(node->lastCount, 5);
  EXPECT_TRUE(node->IsActive());
}

TEST(GenericCommandTest, EverySpellingOfTheFlagCommands) {
  struct Case {
    const char* command;
    bool shown;
    bool active;
  };
  // Each starts from shown and inactive.
  const Case cases[] = {
      {"Show", true, false},    {"show", true, false},    {"Hide", false, false},
      {"HIDE", false, false},   {"Activate", true, true}, {"activate", true, true},
      {"ACTIVATE", true, true}, {"AcTiVaTe", true, true}, {"Deactivate", true, false},
      {"unknown", true, false}, {"", true, false},        {"Activate ", true, false},
  };
  for (const Case& c : cases) {
    TNode node;
    node.SetShown(true);
    node.SetActive(false);
    node.HandleCommand(c.command, 5, Params({}).p);
    EXPECT_EQ(node.IsShown(), c.shown) << c.command;
    EXPECT_EQ(node.IsActive(), c.active) << c.command;
  }
  // The Deactivate row above starts inactive and cannot show a change, so this node starts active.
  TNode node;
  node.SetActive(true);
  node.HandleCommand("deactivate", 0, Params({}).p);  // needs no parameters
  EXPECT_FALSE(node.IsActive());
  node.HandleCommand(nullptr, 0, Params({}).p);  // ignored
}

TEST(GenericCommandTest, ResetGfxResetsThenRestartsEachEffectInListOrder) {
  std::vector<std::string> log;
  TNode node;
  TCallGfx first(&log, "first");
  TCallGfx second(&log, "second");
  node.gfx = {&first, &second};
  node.HandleCommand("resetgfx", 5, Params({}).p);
  EXPECT_EQ(log, std::vector<std::string>(
                     {"first:reset", "first:restart", "second:reset", "second:restart"}));
  // The effects are locals declared after the node and are destroyed before it. Emptying the list
  // keeps the node's destructor from meeting dead pointers.
  node.gfx.clear();
}

TEST(ApproachTest, StepsTowardsTheTargetWithoutPassingIt) {
  struct Case {
    float value, target, rate, dt, expected;
  };
  // The step is rate * dt: from 1.0 at rate 0.25 over 2 s it is 0.5. From 0.8 a step of 0.5 would
  // reach 1.3, so the result stops at the target, 1.0.
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f, 1.0f, 0.5f},    // up
      {0.8f, 1.0f, 0.5f, 1.0f, 1.0f},    // up, clamped at the target
      {1.0f, 0.0f, 0.25f, 2.0f, 0.5f},   // down
      {0.2f, 0.0f, 1.0f, 1.0f, 0.0f},    // down, clamped
      {0.5f, 0.5f, 3.0f, 1.0f, 0.5f},    // at the target it stays
      {0.0f, 1.0f, 5.0f, 0.0f, 0.0f},    // dt = 0
      {-2.0f, -1.0f, 1.0f, 0.5f, -1.5f}  // negative values
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Approach(c.value, c.target, c.rate, c.dt), c.expected)
        << c.value << " -> " << c.target;
  }
}

TEST(FadeValueTest, CommandsSetTargetAndRateButNotTheValue) {
  struct Case {
    const char* command;
    int count;
    std::vector<const char*> params;
    float current;
    float target;  // expected after the command
    float rate;
  };
  // The rate is the distance to the target divided by the time: setPower from 1.0 to 0.5 over 10 s
  // gives 0.5 / 10 = 0.05. A time that is missing, zero or negative gives rate 1, and a target
  // that is no number gives 0.
  const Case cases[] = {
      {"setPower", 2, {"0.5", "10"}, 1.0f, 0.5f, 0.05f},
      {"appear", 1, {""}, 0.0f, 1.0f, 1.0f},    // no time: one second
      {"vanish", 1, {""}, 1.0f, 0.0f, 1.0f},    // no time: rate 1
      {"appear", 5, {"4"}, 0.0f, 1.0f, 0.25f},  // |1 - 0| / 4
      {"vanish", 5, {"2"}, 0.5f, 0.0f, 0.25f},
      {"APPEAR", 1, {"0"}, 0.0f, 1.0f, 1.0f},  // time 0 gives rate 1
      {"setpower", 2, {"abc", ""}, 0.7f, 0.0f, 1.0f},
      {"setPower", 2, {" +0.25", "-1"}, 0.0f, 0.25f, 1.0f},
      {"appear", 1, {"2"}, 1.0f, 1.0f, 0.0f},  // already there
  };
  for (const Case& c : cases) {
    TFadeValue fade;
    fade.current = c.current;
    // No row expects -9, so a target or rate that the command failed to write is noticed.
    fade.target = -9;
    fade.rate = -9;
    EXPECT_TRUE(fade.HandleCommand(c.command, c.count, Params(c.params).p)) << c.command;
    EXPECT_FLOAT_EQ(fade.target, c.target) << c.command << " " << c.params[0];
    EXPECT_FLOAT_EQ(fade.rate, c.rate) << c.command << " " << c.params[0];
    // The command must not move the value itself; that is left to Step, so a fade starts from
    // where it stands.
    EXPECT_EQ(fade.current, c.current) << c.command;
  }
}

TEST(FadeValueTest, TooFewParametersOrOtherCommandsChangeNothing) {
  const struct {
    const char* command;
    int count;
    bool isFade;
  } cases[] = {{"appear", 0, true},
               {"vanish", 0, true},
               {"setPower", 1, true},
               {"Show", 5, false},
               {nullptr, 5, false}};
  for (const auto& c : cases) {
    TFadeValue fade{0.3f, 0.6f, 2.0f, 0.1f};
    // The result says whether the word is a fade command, not whether it took effect: "appear"
    // without parameters returns true and changes nothing.
    EXPECT_EQ(fade.HandleCommand(c.command, c.count, Params({"1", "1"}).p), c.isFade);
    EXPECT_EQ(fade.current, 0.3f);
    EXPECT_EQ(fade.target, 0.6f);
    EXPECT_EQ(fade.rate, 2.0f);
  }
}

TEST(FadeValueTest, SetPowerReachesItsTargetAfterItsTime) {
  TFadeValue fade;
  fade.current = 1.0f;
  // The stored state is the value before the command, and the target now equals it, so a step at
  // this point would not move the fade.
  fade.StoreStartState();
  EXPECT_EQ(fade.target, 1.0f);
  ASSERT_TRUE(fade.HandleCommand("setPower", 5, Params({"0.5", "10"}).p));
  // 40 steps of 0.125 s are 5 s, and at rate 0.05 the value falls by 0.25, from 1.0 to 0.75. The
  // next 40 bring it to 0.5.
  for (int i = 0; i < 40; ++i) fade.Step(0.125f);  // 5 seconds
  EXPECT_NEAR(fade.current, 0.75f, 1e-5f);
  for (int i = 0; i < 40; ++i) fade.Step(0.125f);
  EXPECT_NEAR(fade.current, 0.5f, 1e-5f);
  for (int i = 0; i < 40; ++i) fade.Step(0.125f);
  // Compared exactly: once clamped, the value is the target itself and carries no rounding from
  // the steps.
  EXPECT_EQ(fade.current, 0.5f);  // stays at the target
  fade.RestoreStartState();
  EXPECT_EQ(fade.current, 1.0f);
}

TEST(CommandNumberTest, LeadingDecimalOrNothing) {
  const struct {
    const char* text;
    bool present;
    float value;
  } cases[] = {
      {"0.5", true, 0.5f}, {" 2", true, 2.0f},  {"+3", true, 3.0f}, {"-1.5", true, -1.5f},
      {"1e2", true, 100},  {"12abc", true, 12}, {"", false, 0},     {"abc", false, 0},
      {"+", false, 0},     {"inf", false, 0},   {"nan", false, 0},  {"1e99", false, 0},
  };
  for (const auto& c : cases) {
    const std::optional<float> value = CommandNumber(c.text);
    EXPECT_EQ(value.has_value(), c.present) << c.text;
    if (value && c.present) {
      EXPECT_FLOAT_EQ(*value, c.value) << c.text;
    }
  }
  EXPECT_FALSE(CommandNumber(nullptr));
  // A parameter without terminator: the digits after its 32 bytes are not read.
  struct {
    char param[kCommandTextCapacity];
    char after[4];
  } unterminated;
  std::memset(unterminated.param, '1', sizeof(unterminated.param));
  // Four bytes are copied, so the terminator after "999" is included and even a reader that ran on
  // would stop inside the struct.
  std::memcpy(unterminated.after, "999", 4);
  const std::optional<float> value = CommandNumber(unterminated.param);
  ASSERT_TRUE(value);
  // This is 32 ones. Reading the three nines as well would give about 1.1e34.
  EXPECT_FLOAT_EQ(*value, 1.1111111e31f);
}

TEST(RandomTest, EqualSeedsRepeatAndDrawsStayInRange) {
  TRandomSource a(42);
  TRandomSource b(42);
  TRandomSource c(43);
  int differences = 0;
  std::set<int> seen;
  // All three sources are drawn once in each round, which keeps their sequences in step. Draws
  // that agree by chance are rare, so nearly all 5000 pairs from seeds 42 and 43 should differ.
  for (int i = 0; i < 5000; ++i) {
    const int x = a.Next();
    ASSERT_EQ(x, b.Next());
    ASSERT_GE(x, 0);
    ASSERT_LE(x, TRandomSource::kMax);
    if (x != c.Next()) ++differences;
    // Draws from 0 to 32767 divided by 4096 give 0 to 7, hence the eight values expected below.
    seen.insert(x / 4096);
  }
  EXPECT_GT(differences, 4900);
  EXPECT_EQ(seen.size(), 8u);  // every eighth of the range is reached

  // The free functions share one source, and setting the same seed must start its sequence again
  // from the first draw.
  SetRandomSeed(7);
  const int first = Random();
  const int second = Random();
  SetRandomSeed(7);
  EXPECT_EQ(Random(), first);
  EXPECT_EQ(Random(), second);
}

TEST(RandomTest, PickIndexScalesTheDrawOverTheCount) {
  const struct {
    // 16384 of 3 lies near 1.5 and gives 1. The scale is a little below count / 32768: that would
    // put 10933 at 32799 / 32768 = 1.0009 and give 1, where 0 is expected, so an exact division
    // would move this boundary. Draws outside the range are held to the first or last index, and a
    // count of 0 gives -1.
    int r, count, index;
  } cases[] = {
      {0, 3, 0},     {32767, 3, 2},    {16384, 3, 1}, {10933, 3, 0},  // 0.99993 stays 0
      {10934, 3, 1},                                                  // 1.00007
      {32767, 1, 0}, {32767, 100, 99}, {-5, 3, 0},    {99999, 3, 2}, {5, 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RandomPickIndex(c.r, c.count), c.index) << c.r << " of " << c.count;
  }
}

}  // namespace
}  // namespace kelvo::scene

// Trigger nodes in a playing scene: countdowns, self-re-arming and chains, the random pick,
// dual-trigger sequences, and their command lists read from and written to scene text.

#include "nodes/triger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nodes/dual_triger.h"
#include "scene/commands.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace kelvo::scene {
namespace {

// A node type of these tests only: logs "<frame> <name> <command> <p1>" for each command.
class TProbe : public TNode {
 public:
  // Logs first and then lets the base class act on the command, so a probe still behaves as an
  // ordinary node. A probe without a log stays silent, but one with a log must have its frame
  // pointer set too, as it is read without a check.
  void HandleCommand(const char* command, int count, const TCommandParams& params) override {
    if (log != nullptr) {
      log->push_back(std::to_string(*frame) + " " + GetName() + " " + command + " " + params[0]);
    }
    TNode::HandleCommand(command, count, params);
  }
  std::vector<std::string>* log = nullptr;
  // Points to the test's counter and does not copy it, so each entry gets the number of the frame
  // in which the command arrives.
  const int* frame = nullptr;
};

class TProbe_Desc : public TNodeDescOf<TProbe> {
 public:
  // Must match the name that Probe writes into the scene text and the one SetUp looks for in the
  // registry.
  const char* TypeName() const override { return "TestProbe"; }
  bool DrawsInPlay() const override { return false; }
  bool HasPosition() const override { return false; }
  bool HasScale() const override { return false; }
  bool HasRotation() const override { return false; }
  const char* EditorLayoutFile() const override { return ""; }
  const char* Category() const override { return "Test"; }
  const char* DisplayName() const override { return "TestProbe"; }
};

// Nothing is escaped, so a value must not contain quotes or other characters special to the
// markup.
std::string Value(const std::string& key, const std::string& value) {
  return "<" + key + " val=\"" + value + "\"/>";
}

std::string Node(const std::string& name, const std::string& type, const std::string& props) {
  return "<Node>" + Value("Name", name) + Value("Type", type) + "<Properties>" + props +
         "</Properties></Node>";
}

std::string Probe(const std::string& name) {
  return Node(name, "TestProbe", "");
}

// One entry of a trigger's command list; p2 to p5 are left out of the text.
struct Record {
  std::string target, command, p1;
};

// The records keep their order in the text, and the tests rely on it for the order of sending and
// for the index of a random pick.
std::string Triger(const std::string& name, bool active, float timeToSend,
                   const std::vector<Record>& records, bool isRnd = false) {
  std::string props = Value("ActiveOnStartUp", active ? "1" : "0") +
                      Value("TimeToSend", std::to_string(timeToSend));
  for (const Record& r : records) {
    props += "<command>" + Value("Node", r.target) + Value("command", r.command) +
             Value("p1", r.p1) + "</command>";
  }
  return Node(name, "Triger", props + Value("IsRND", isRnd ? "1" : "0"));
}

struct DualSetup {
  std::vector<std::string> targets;
  bool sendBoth;
  bool cycle;
};

// cmd1 "c1" with p1 "x", cmd2 "c2" with p1 "y"; delay1 1 s, delay2 0.5 s.
std::string DualTriger(const std::string& name, const DualSetup& s) {
  std::string props = Value("cmd1_name", "c1") + Value("cmd1_p1", "x") + Value("cmd2_name", "c2") +
                      Value("cmd2_p1", "y") + Value("delay1", "1.0") + Value("delay2", "0.5") +
                      Value("CycleWork", s.cycle ? "1" : "0");
  // A dual trigger's command elements carry only a target; what is sent comes from the cmd1 and
  // cmd2 properties above.
  for (const std::string& t : s.targets) props += "<command>" + Value("Node", t) + "</command>";
  return Node(name, "DualTriger", props + Value("SendBothCmd", s.sendBoth ? "1" : "0"));
}

TCommandParams kNoParams = {};

class TrigerTest : public ::testing::Test {
 protected:
  // The type registry outlives a single test, so the probe type is added only if it is not there
  // yet. Tests that loop over cases also call this directly to get an empty scene.
  void SetUp() override {
    RegisterAllTypes();
    if (FindNodeType("TestProbe") == nullptr) {
      TTypeRegistry::Instance().AddNodeType(std::make_unique<TProbe_Desc>());
    }
    Scene().Clear();
    Scene().Build();
  }
  // The probes point into this fixture, so the scene is emptied while log_ and frame_ still exist.
  void TearDown() override { Scene().Clear(); }

  static TScene& Scene() { return TScene::Instance(); }

  // Connects the probes to the log before the scene starts, so that commands sent from the start
  // on are recorded. Only direct children of the objects root are connected. With start false the
  // scene is loaded but does not play.
  void Load(const std::string& objects, bool start = true) {
    const std::string text = "<Scene><SceneObjects>" + objects + "</SceneObjects></Scene>";
    ASSERT_EQ(Scene().LoadSceneFromText(text.data(), text.size()), 0);
    for (TNode* node : Scene().ObjectsRoot().children) {
      if (auto* probe = dynamic_cast<TProbe*>(node)) {
        probe->log = &log_;
        probe->frame = &frame_;
      }
    }
    if (start) Scene().StartScene();
  }
  // Frames are numbered from 1.
  void Run(int frames, float dt) {
    for (int i = 0; i < frames; ++i) {
      // Counted before the update, so commands sent during the first update are logged as frame 1.
      // Commands sent outside Run carry the number of the last frame, or 0 if none has run.
      ++frame_;
      Scene().Update(dt);
    }
  }
  template <class T>
  T* Find(const char* name) {
    // Gives null both for an unknown name and for a node of another type.
    return dynamic_cast<T*>(Scene().FindNodeByName(name));
  }

  std::vector<std::string> log_;
  int frame_ = 0;
};

TEST_F(TrigerTest, BothTypesJoinTheTriggerGroupAndStartActive) {
  Load(Node("t", "Triger", "") + Node("d", "DualTriger", ""));
  const TNodeGroup* group = Scene().FindGroup("Triger");
  ASSERT_NE(group, nullptr);
  // Comparing whole lists also checks that the group holds the nodes in the order they were
  // loaded.
  EXPECT_EQ(group->nodes, std::vector<TNode*>({Find<TNode>("t"), Find<TNode>("d")}));
  for (const TNode* node : group->nodes) {
    EXPECT_EQ(node->orderKey, 0);
    EXPECT_TRUE(node->IsActive());
  }
}

TEST_F(TrigerTest, ZeroDelayFiresOnTheNextFrameWithTimeNotOnOneWithoutTime) {
  Load(Probe("A") + Triger("T", false, 0, {{"A", "ping", "1"}}));
  Run(3, 0.1f);
  EXPECT_TRUE(log_.empty());

  // The node is called "T" and other tests send "activate": neither node names nor commands depend
  // on letter case.
  SendCommand("t", "Activate", 5, kNoParams);
  // Frame 4 takes no time, so the countdown stays at exactly 0, and it has to fall below zero to
  // fire.
  Run(1, 0.0f);
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(Find<TNode_Triger>("T")->IsActive());
  Run(5, 0.1f);
  // Five frames with time have run but there is one entry: the trigger switches itself off when it
  // fires.
  EXPECT_EQ(log_, std::vector<std::string>({"5 A ping 1"}));
  EXPECT_FALSE(Find<TNode_Triger>("T")->IsActive());
}

TEST_F(TrigerTest, NothingFiresBeforeTheScenePlays) {
  Load(Probe("A") + Triger("T", true, 0, {{"A", "ping", ""}}), false);
  // Arms the trigger by hand, so that only the scene not playing can hold it back.
  Find<TNode>("T")->SetActive(true);
  Run(3, 0.5f);
  EXPECT_TRUE(log_.empty());
}

TEST_F(TrigerTest, ATriggerThatReArmsItselfFiresForEver) {
  // The trigger activates itself through its own first record. That only lasts if it switches
  // itself off before it sends its records; the other way round, it would fire once and stay off.
  Load(Probe("A") + Triger("T", true, 2, {{"T", "activate", ""}, {"A", "ping", ""}}));
  Run(90, 0.25f);
  // The countdown fires once it is below zero: 2 s at 0.25 s a frame fire on frame 9.
  std::vector<std::string> expected;
  // Eight frames bring 2 s down to exactly 0 and the ninth takes it below. Each re-arming starts
  // again from the full 2 s, so the entries are 9 frames apart. They end in a space because p1 is
  // empty.
  for (int frame = 9; frame <= 90; frame += 9)
    expected.push_back(std::to_string(frame) + " A ping ");
  EXPECT_EQ(log_, expected);
  EXPECT_TRUE(Find<TNode>("T")->IsActive());
}

TEST_F(TrigerTest, ATriggerArmsTheNextOneOfAChain) {
  // T1 has to come first in the text. T2 is then updated after it in frame 5 and goes from 0.5 to
  // 0.25, reaches 0 in frame 6 and fires in frame 7. If it were updated before T1, it would fire
  // one frame later.
  Load(Probe("A") + Triger("T1", true, 1, {{"T2", "activate", ""}}) +
       Triger("T2", false, 0.5f, {{"A", "ping", ""}}));
  Run(20, 0.25f);
  // T1 fires on frame 5; T2, updated after it in the same frame, counts from there.
  EXPECT_EQ(log_, std::vector<std::string>({"7 A ping "}));
  EXPECT_FALSE(Find<TNode>("T1")->IsActive());
  EXPECT_FALSE(Find<TNode>("T2")->IsActive());
}

TEST_F(TrigerTest, RandomTriggerSendsTheOneRecordItsDrawPicks) {
  Load(Probe("A") + Probe("B") + Probe("C") +
       Triger("T", false, 0, {{"A", "c", ""}, {"B", "c", ""}, {"C", "c", ""}}, true));
  auto* trigger = Find<TNode_Triger>("T");
  const char* const names[] = {"A", "B", "C"};
  std::vector<bool> picked(3, false);
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    SetRandomSeed(seed);
    const int index = RandomPickIndex(Random(), 3);
    // Seeding again with the same value makes Fire repeat the draw just used to predict the index.
    // This works only as long as the pick is the first draw that Fire makes.
    SetRandomSeed(seed);
    log_.clear();
    trigger->Fire();
    // No frame has run in this test, so the entries start with 0. Fire also works on a trigger
    // that is not active.
    ASSERT_EQ(log_, std::vector<std::string>({std::string("0 ") + names[index] + " c "}));
    picked[static_cast<size_t>(index)] = true;
  }
  EXPECT_EQ(picked, std::vector<bool>({true, true, true}));

  // The highest draw picks the last record.
  uint64_t seed = 0;
  while (seed < 10000000 && TRandomSource(seed).Next() != TRandomSource::kMax) ++seed;
  // The search stops at the bound when no seed gives the highest draw. The test then ends here and
  // does not pass off an ordinary draw as the extreme one.
  ASSERT_LT(seed, 10000000u);
  SetRandomSeed(seed);
  log_.clear();
  trigger->Fire();
  // With three records, even the highest draw must give index 2, and not 3, which would be past
  // the end.
  EXPECT_EQ(log_, std::vector<std::string>({"0 C c "}));
}

// The random pick has nothing to choose from here. The trigger is active without a delay, so it
// comes due in the first frame.
TEST_F(TrigerTest, RandomTriggerWithoutRecordsSendsNothing) {
  Load(Probe("A") + Triger("T", true, 0, {}, true));
  Run(3, 0.5f);
  EXPECT_TRUE(log_.empty());
}

TEST_F(TrigerTest, DualTriggerSequences) {
  struct Case {
    const char* what;
    DualSetup setup;
    // One command per step: c1 goes out after delay1 (frame 5), c2 to the same target after delay2
    // (5 + 3 = 8), and the next target's c1 after delay1 again (8 + 5 = 13). With both commands
    // per step only delay1 counts, which gives frames 5, 10 and 15, and c2 goes to the target
    // after the one that gets c1.
    std::vector<std::string> expected;
    // Without cycling the trigger switches itself off after the last target; with cycling it stays
    // on.
    bool activeAfter;
  };
  // 0.25 s frames: delay1 (1 s) elapses on the fifth frame, delay2 (0.5 s) on the third.
  const Case cases[] = {
      {"one target sends both commands in turn even with SendBothCmd",
       {{"A"}, true, false},
       {"5 A c1 x", "8 A c2 y"},
       false},
      {"two targets, one command per step",
       {{"A", "B"}, false, false},
       {"5 A c1 x", "8 A c2 y", "13 B c1 x", "16 B c2 y"},
       false},
      {"two targets, both commands per step",
       {{"A", "B"}, true, false},
       {"5 A c1 x", "5 B c2 y", "10 B c1 x", "10 A c2 y"},
       false},
      {"three targets, both commands per step wrap to the first",
       {{"A", "B", "C"}, true, false},
       {"5 A c1 x", "5 B c2 y", "10 B c1 x", "10 C c2 y", "15 C c1 x", "15 A c2 y"},
       false},
      {"cycling starts over",
       {{"A", "B"}, false, true},
       {"5 A c1 x", "8 A c2 y", "13 B c1 x", "16 B c2 y", "21 A c1 x", "24 A c2 y"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework runs SetUp once per test, so each case calls it again for an empty scene. It
    // does not touch the log or the frame counter, which are reset here.
    SetUp();
    log_.clear();
    frame_ = 0;
    Load(Probe("A") + Probe("B") + Probe("C") + DualTriger("D", c.setup));
    // The cycling case stops at its sixth command, since the next would follow in frame 29. The
    // others run on to frame 40 to show that nothing comes after their last command.
    Run(c.setup.cycle ? 24 : 40, 0.25f);
    EXPECT_EQ(log_, c.expected);
    EXPECT_EQ(Find<TNode>("D")->IsActive(), c.activeAfter);
  }
}

TEST_F(TrigerTest, DualTriggerReactivationRestartsOnlyWithoutCycling) {
  for (const bool cycle : {false, true}) {
    SCOPED_TRACE(cycle ? "cycling" : "not cycling");
    SetUp();
    log_.clear();
    frame_ = 0;
    Load(Probe("A") + Probe("B") + DualTriger("D", {{"A", "B"}, false, cycle}));
    Run(5, 0.25f);  // cmd1 to A
    SendCommand("D", "deactivate", 5, kNoParams);
    // These frames last 1 s, longer than delay2, so a trigger that went on counting while inactive
    // would give itself away.
    Run(4, 0.25f);
    SendCommand("D", "activate", 5, kNoParams);
    // Frames 10 to 14. Without cycling, delay1 runs out on the fifth of them, frame 14. With
    // cycling, delay2 runs out on the third, frame 12, and the next c1 would not be due until
    // frame 17.
    Run(5, 0.25f);
    // Without cycling the list starts again after delay1; with it cmd2 to A is still due
    // after the rest of delay2.
    const std::vector<std::string> expected =
        cycle ? std::vector<std::string>{"5 A c1 x", "12 A c2 y"}
              : std::vector<std::string>{"5 A c1 x", "14 A c1 x"};
    EXPECT_EQ(log_, expected);
  }
}

TEST_F(TrigerTest, DualTriggerCutsItsParametersAtSceneStart) {
  const std::string longP1(40, 'q');
  Load(Probe("A") +
       Node("D", "DualTriger",
            Value("cmd1_name", "go") + Value("cmd1_p1", longP1) + Value("delay1", "0") +
                "<command>" + Value("Node", "A") + "</command>"));
  Run(1, 0.25f);
  // Of the 40 characters of p1, 31 arrive. The trigger has a single target and so sends its
  // commands in turn, which leaves only cmd1 for this one frame.
  EXPECT_EQ(log_, std::vector<std::string>({"1 A go " + std::string(31, 'q')}));
}

// A hand-written trigger as the scene file holds it.
constexpr const char* kTrigerText = R"(<Scene><SceneObjects>
  <Node>
    <Name val="Cannons fire"/>
    <TreePath val="yadro/triggers top"/>
    <Type val="Triger"/>
    <Properties>
      <ActiveOnStartUp val="0"/>
      <TimeToSend val="2.5"/>
      <command>
        <Node val="yadro/cannons"/>
        <command val="activate"/>
        <p1 val="1"/><p2 val="2"/><p3 val="3"/><p4 val="4"/><p5 val="5"/>
      </command>
      <command>
        <command val="appear"/>
      </command>
      <command>
        <Node val="a target name much longer than sixty-three characters, which is cut"/>
        <command val="a command longer than thirty-one characters"/>
        <p1 val="a parameter longer than thirty-one characters"/>
      </command>
      <IsRND val="1"/>
    </Properties>
  </Node>
  <Node>
    <Name val="Smoke steps"/>
    <Type val="DualTriger"/>
    <Properties>
      <cmd1_name val="activate"/>
      <cmd1_p3 val="three"/>
      <cmd2_name val="deactivate"/>
      <cmd2_p5 val="five"/>
      <delay1 val="0.75"/>
      <CycleWork val="0"/>
      <command><Node val="smoke1"/></command>
      <command><Node val="smoke2"/></command>
      <SendBothCmd val="0"/>
    </Properties>
  </Node>
  <Node>
    <Name val="Defaults"/>
    <Type val="DualTriger"/>
    <Properties/>
  </Node>
</SceneObjects></Scene>)";

void ExpectRecord(const TCommandRecord& r, const std::vector<std::string>& texts) {
  // Target, command and five parameters. The count is checked first because the loop reads up to
  // texts[6].
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(r.target, texts[0]);
  EXPECT_EQ(r.command, texts[1]);
  for (int i = 0; i < kCommandParamCount; ++i) {
    EXPECT_EQ(r.params[i], texts[static_cast<size_t>(i) + 2]) << "p" << i + 1;
  }
}

// Used both on the hand-written text and on the text written from it, so whatever is checked here
// must survive saving. A failed ASSERT leaves only this function.
void ExpectHandWrittenValues(TScene& scene) {
  auto* t = dynamic_cast<TNode_Triger*>(scene.FindNodeByName("Cannons fire"));
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->timeToSend, 2.5f);
  EXPECT_TRUE(t->isRnd);
  EXPECT_FALSE(t->activeOnStartUp);
  ASSERT_EQ(t->commands.size(), 3u);
  ExpectRecord(t->commands[0], {"yadro/cannons", "activate", "1", "2", "3", "4", "5"});
  // A record without a target is kept with empty text and not dropped, so the records after it
  // keep their places.
  ExpectRecord(t->commands[1], {"", "appear", "", "", "", "", ""});
  const std::string longTarget =
      "a target name much longer than sixty-three characters, which is cut";
  const std::string longCommand = "a command longer than thirty-one characters";
  const std::string longParam = "a parameter longer than thirty-one characters";
  // Targets are cut to 63 characters, commands and parameters to 31.
  ExpectRecord(t->commands[2], {longTarget.substr(0, 63), longCommand.substr(0, 31),
                                longParam.substr(0, 31), "", "", "", ""});

  auto* d = dynamic_cast<TNode_DualTriger*>(scene.FindNodeByName("Smoke steps"));
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->cmd1_name, "activate");
  EXPECT_STREQ(d->cmd1_p3, "three");
  EXPECT_STREQ(d->cmd2_name, "deactivate");
  EXPECT_STREQ(d->cmd2_p5, "five");
  EXPECT_FLOAT_EQ(d->delay1, 0.75f);
  // The text gives no delay2, so this is the default.
  EXPECT_FLOAT_EQ(d->delay2, 1.0f);
  // CycleWork and SendBothCmd are on by default, as the third node shows, so the zeros in the text
  // must really have been read.
  EXPECT_FALSE(d->bCycle);
  EXPECT_FALSE(d->sendBothCmd);
  ASSERT_EQ(d->targets.size(), 2u);
  EXPECT_STREQ(d->targets[0].name, "smoke1");
  EXPECT_STREQ(d->targets[1].name, "smoke2");

  auto* defaults = dynamic_cast<TNode_DualTriger*>(scene.FindNodeByName("Defaults"));
  ASSERT_NE(defaults, nullptr);
  EXPECT_FLOAT_EQ(defaults->delay1, 1.0f);
  EXPECT_FLOAT_EQ(defaults->delay2, 1.0f);
  EXPECT_TRUE(defaults->bCycle);
  EXPECT_TRUE(defaults->sendBothCmd);
  EXPECT_TRUE(defaults->targets.empty());
}

TEST_F(TrigerTest, CommandListsReadFromSceneTextAndWrittenBack) {
  ASSERT_EQ(Scene().LoadSceneFromText(kTrigerText, std::strlen(kTrigerText)), 0);
  ExpectHandWrittenValues(Scene());
  // A failed ASSERT in the helper does not end this test by itself, and saving a scene that was
  // read wrongly would only add misleading failures.
  if (HasFatalFailure()) return;

  const std::string written = Scene().SaveSceneToText();
  // Lines are written with a carriage return and line feed.
  EXPECT_NE(written.find("<command>\r\n"), std::string::npos);
  Scene().Clear();
  Scene().Build();
  ASSERT_EQ(Scene().LoadSceneFromText(written.data(), written.size()), 0);
  ExpectHandWrittenValues(Scene());
  // Compared with the first saved text and not with the hand-written one, which differs in layout
  // and still has the long names uncut. Saving what was just loaded must change nothing more.
  EXPECT_EQ(Scene().SaveSceneToText(), written);
}

}  // namespace
}  // namespace kelvo::scene

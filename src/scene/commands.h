#pragma once
// Commands: short named messages with five text parameters that drive the scene over time.
// A command goes to the node of that name or, when no node has it, to every node whose
// tree path equals the target (one folder only, never its sub-folders). Also here: the fade
// value many node types animate with "appear", "vanish" and "setPower", its easing step
// Approach, and the process-wide random source (0..32767) that triggers and animation
// graphs draw from. Nothing here draws, plays or knows a node type.

#include <cstdint>
#include <optional>

#include "scene/node.h"

namespace kelvo::scene {

class TScene;

constexpr int kCommandTargetCapacity = 64;      // target text, terminator included
constexpr int kAnimCommandTargetCapacity = 32;  // target of an animation-graph event

// One stored command of a trigger (256 bytes).
struct TCommandRecord {
  char target[kCommandTargetCapacity] = {};  // node name or tree path
  char command[kCommandTextCapacity] = {};
  TCommandParams params = {};
};
static_assert(sizeof(TCommandRecord) == 256);

// What an animation-graph event hands to SendAnimationCommand.
struct TAnimationCommand {
  char target[kAnimCommandTargetCapacity] = {};
  char command[kCommandTextCapacity] = {};
  TCommandParams params = {};
};

// Command names compare without regard to case; null matches nothing.
bool IsCommand(const char* command, const char* name);

// Delivers to the node named `target` (objects first, then controllers), otherwise to every
// node whose tree path is `target`. Target, command and parameters are cut to their fields
// (63 and 31 characters) before delivery. Null texts count as empty.
void SendCommand(TScene& scene, const char* target, const char* command, int count,
                 const TCommandParams& params);
// The same through the process-wide scene.
void SendCommand(const char* target, const char* command, int count, const TCommandParams& params);
// Every node of the objects root, then of the controllers root, whose tree path equals
// `treePath` without regard to case.
void BroadcastCommand(TScene& scene, const char* treePath, const char* command, int count,
                      const TCommandParams& params);
// An animation event: ignored unless the scene plays, otherwise SendCommand with count 5.
void SendAnimationCommand(TScene& scene, const TAnimationCommand& record);
void SendAnimationCommand(const TAnimationCommand& record);

// One easing step: moves `value` towards `target` by rate * dt without passing it.
float Approach(float value, float target, float rate, float dt);

// The leading decimal of a command parameter (spaces and a "+" may precede it); nothing
// when the text holds no finite number. Reads at most the parameter's 32 bytes.
std::optional<float> CommandNumber(const char* param);

// A scalar that node types fade (usually their power). Commands set target and rate; the
// value itself moves only through Step, which the owner calls while the scene plays.
struct TFadeValue {
  float current = 0;
  float target = 0;
  float rate = 0;  // value units per second
  float start = 0;

  // "appear", "vanish" and "setPower". True when the command is one of them, even when it
  // had too few parameters and so changed nothing.
  bool HandleCommand(const char* command, int count, const TCommandParams& params);
  void StoreStartState() {
    start = current;
    target = current;
  }
  void RestoreStartState() { current = start; }
  void Step(float dt) { current = Approach(current, target, rate, dt); }
};

// A deterministic generator over 0..32767: equal seeds give equal sequences.
class TRandomSource {
 public:
  static constexpr int kMax = 32767;

  // The process-wide source, seeded from the clock when first used.
  static TRandomSource& Instance();

  explicit TRandomSource(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  int Next();

 private:
  uint64_t state_ = 0;
};

// The process-wide source: SetRandomSeed makes the rest of a run repeatable.
void SetRandomSeed(uint64_t seed);
int Random();

// The index a draw r in 0..32767 picks among `count` entries: trunc(r / 32767 * count *
// 0.999), kept inside 0..count-1; -1 when count is not positive.
int RandomPickIndex(int r, int count);

}  // namespace kelvo::scene

/*
 * Delivers text commands to nodes and holds the fade, easing and random helpers used with them. A
 * send cuts target, command and parameters into local buffers, asks the scene for a node of that
 * name, and only when there is none falls back to matching tree paths; HandleCommand on the
 * receiver does the rest. Fade commands set a target and a rate but never the current value, which
 * later Step calls move through Approach. Random draws share one process-wide state, so each draw
 * shifts what later callers get.
 */
#include "scene/commands.h"

#include <strings.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "scene/scene.h"

namespace kelvo::scene {

namespace {

const char* OrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

// Parameters cut to 31 characters, whatever the sender's buffers held.
void CopyParams(TCommandParams& dest, const TCommandParams& source) {
  for (int i = 0; i < kCommandParamCount; ++i) {
    CopyText(dest[i], kCommandTextCapacity, source[i]);
  }
}

// Time of a fade command, or the fallback when the parameter holds no number.
float NumberOr(const char* param, float fallback) {
  const std::optional<float> value = CommandNumber(param);
  return value ? *value : fallback;
}

// The rate comes from the distance still to go, so a fade lasts `time` seconds from wherever it
// starts: 0.25 to 1 in 3 seconds gives 0.25 per second. A time of zero or less means one unit per
// second, not a jump.
void SetFade(TFadeValue& fade, float target, float time) {
  fade.target = target;
  fade.rate = time > 0 ? std::fabs(target - fade.current) / time : 1.0f;
}

}  // namespace

bool IsCommand(const char* command, const char* name) {
  if (command == nullptr || name == nullptr) return false;
  return strcasecmp(command, name) == 0;
}

// A name outside these five does nothing and raises no error.
void TNode::HandleCommand(const char* command, int /*count*/, const TCommandParams& /*params*/) {
  if (IsCommand(command, "Show")) {
    SetShown(true);
  } else if (IsCommand(command, "Hide")) {
    SetShown(false);
  } else if (IsCommand(command, "Activate")) {
    SetActive(true);
  } else if (IsCommand(command, "Deactivate")) {
    SetActive(false);
  } else if (IsCommand(command, "ResetGFX")) {
    for (TNode_GFX* effect : gfx) {
      effect->Reset();
      effect->Restart();
    }
  }
}

void SendCommand(TScene& scene, const char* target, const char* command, int count,
                 const TCommandParams& params) {
  char cutTarget[kCommandTargetCapacity];
  char cutCommand[kCommandTextCapacity];
  TCommandParams cutParams;
  // Cut before the lookup, so the name search and the tree-path fallback both see the shortened
  // target.
  CopyText(cutTarget, kCommandTargetCapacity, OrEmpty(target));
  CopyText(cutCommand, kCommandTextCapacity, OrEmpty(command));
  CopyParams(cutParams, params);

  TNode* node = scene.FindNodeByName(cutTarget);
  if (node != nullptr) {
    node->HandleCommand(cutCommand, count, cutParams);
    return;
  }
  BroadcastCommand(scene, cutTarget, cutCommand, count, cutParams);
}

void SendCommand(const char* target, const char* command, int count, const TCommandParams& params) {
  SendCommand(TScene::Instance(), target, command, count, params);
}

void BroadcastCommand(TScene& scene, const char* treePath, const char* command, int count,
                      const TCommandParams& params) {
  if (treePath == nullptr) return;
  // Only direct children of the two roots are tested; their own children are not searched.
  for (const TNode* root : {&scene.ObjectsRoot(), &scene.ControllersRoot()}) {
    // By index, so that a handler growing the roots cannot invalidate the walk.
    for (size_t i = 0; i < root->children.size(); ++i) {
      TNode* node = root->children[i];
      if (node != nullptr && strcasecmp(node->GetTreePath(), treePath) == 0) {
        node->HandleCommand(command, count, params);
      }
    }
  }
}

void SendAnimationCommand(TScene& scene, const TAnimationCommand& record) {
  if (!scene.IsPlaying()) return;
  char target[kAnimCommandTargetCapacity];
  // CopyText reads at most 31 characters here, so a record array filled to its last byte still
  // yields a terminated string.
  CopyText(target, kAnimCommandTargetCapacity, record.target);
  char command[kCommandTextCapacity];
  CopyText(command, kCommandTextCapacity, record.command);
  SendCommand(scene, target, command, kCommandParamCount, record.params);
}

void SendAnimationCommand(const TAnimationCommand& record) {
  SendAnimationCommand(TScene::Instance(), record);
}

// The clamp makes the value land exactly on the target: 0.9 towards 1 at rate 2 and dt 0.1 reaches
// 1.1 and is set to 1. The step must not be negative, or the value moves away.
float Approach(float value, float target, float rate, float dt) {
  const float step = rate * dt;
  if (value < target) {
    value += step;
    if (value > target) value = target;
  } else {
    value -= step;
    if (value < target) value = target;
  }
  return value;
}

std::optional<float> CommandNumber(const char* param) {
  if (param == nullptr) return std::nullopt;
  const char* p = param;
  const char* end = param + strnlen(param, kCommandTextCapacity);
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  // std::from_chars rejects a leading plus, so it is skipped here. In "+-5" it stays, and the
  // parse fails.
  if (p + 1 < end && *p == '+' && p[1] != '-') ++p;
  float value = 0;
  const auto [stop, error] = std::from_chars(p, end, value);
  // from_chars also accepts "inf" and "nan", hence the finite test. Text after the number is
  // ignored: "2.5s" gives 2.5.
  if (error != std::errc() || stop == p || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool TFadeValue::HandleCommand(const char* command, int count, const TCommandParams& params) {
  if (IsCommand(command, "appear")) {
    if (count >= 1) SetFade(*this, 1.0f, NumberOr(params[0], 1.0f));
    return true;
  }
  if (IsCommand(command, "vanish")) {
    // An unreadable time counts as 0, so the rate is 1: from 0.5 this takes half a second, while
    // "appear" falls back to a full second.
    if (count >= 1) SetFade(*this, 0.0f, NumberOr(params[0], 0.0f));
    return true;
  }
  if (IsCommand(command, "setPower")) {
    if (count >= 2) SetFade(*this, NumberOr(params[0], 0.0f), NumberOr(params[1], 0.0f));
    return true;
  }
  return false;
}

TRandomSource& TRandomSource::Instance() {
  static TRandomSource source(
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return source;
}

void TRandomSource::Seed(uint64_t seed) {
  // Spread small seeds over the state so that seeds 1 and 2 do not start alike.
  state_ = seed ^ 0x9E3779B97F4A7C15ull;
  Next();
}

int TRandomSource::Next() {
  // 64-bit linear congruential step; the high bits are the well-mixed ones.
  state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
  // Keeps bits 33 to 47, fifteen bits, which is exactly the range 0..kMax.
  return static_cast<int>((state_ >> 33) & 0x7FFF);
}

void SetRandomSeed(uint64_t seed) {
  TRandomSource::Instance().Seed(seed);
}

int Random() {
  return TRandomSource::Instance().Next();
}

int RandomPickIndex(int r, int count) {
  if (count <= 0) return -1;
  // The factor 0.999 keeps the top draw below count: with four entries 32767 gives 3.996, index 3,
  // and 16384 gives about 1.998, index 1.
  const double scaled = static_cast<double>(r) / TRandomSource::kMax * count * 0.999;
  if (!(scaled > 0)) return 0;  // negative draws and NaN alike
  if (scaled >= count) return count - 1;
  return static_cast<int>(scaled);
}

}  // namespace kelvo::scene

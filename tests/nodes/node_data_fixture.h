#pragma once
// A scene read from hand-written text, written back and read again: what the node data
// tests of the environment, particle and screen node types share.

#include <initializer_list>
#include <string>

#include "nodes/scene_text.h"
#include "scene/commands.h"

namespace kelvo::scene::testing {

// The environment, particle and screen tests name the builders this way.
inline std::string NodeText(const std::string& name, const std::string& type,
                            const std::string& properties, const std::string& gfx = "") {
  return Node(name, type, properties, gfx);
}

inline std::string GfxText(const std::string& type, const std::string& properties) {
  return Gfx(type, properties);
}

class NodeDataTest : public SceneTextTest {
 protected:
  static void RoundTrip() { WriteAndReload(); }
  // Sends through the scene with the given parameter texts (the rest empty).
  static void Send(const char* target, const char* command, int count,
                   std::initializer_list<const char*> texts) {
    TCommandParams params = {};
    int i = 0;
    for (const char* text : texts) {
      if (i < kCommandParamCount) CopyText(params[i++], kCommandTextCapacity, text);
    }
    SendCommand(Scene(), target, command, count, params);
  }
  static bool InGroup(const char* group, const TNode* node) {
    const TNodeGroup* found = Scene().FindGroup(group);
    if (found == nullptr) return false;
    for (const TNode* member : found->nodes) {
      if (member == node) return true;
    }
    return false;
  }
  static bool DrawnAt(const void* object, int level) {
    for (const TDrawLevel& drawLevel : Scene().DrawLevels()) {
      if (drawLevel.level != level) continue;
      for (const TDrawEntry& entry : drawLevel.entries) {
        if (entry.Object() == object) return true;
      }
    }
    return false;
  }
};

}  // namespace kelvo::scene::testing

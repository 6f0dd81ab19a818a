#pragma once
// A scene read from hand-written text, written back and read again: what the node data
// tests of the environment, particle and screen node types share.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "scene/commands.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace kelvo::scene::testing {

inline std::string Value(const std::string& key, const std::string& value) {
  return "<" + key + " val=\"" + value + "\"/>";
}

inline std::string NodeText(const std::string& name, const std::string& type,
                            const std::string& properties, const std::string& gfx = "") {
  return "<Node>" + Value("Name", name) + Value("Type", type) + "<Properties>" + properties +
         "</Properties>" + gfx + "</Node>";
}

inline std::string GfxText(const std::string& type, const std::string& properties) {
  return "<GFX>" + Value("Type", type) + "<Properties>" + properties + "</Properties></GFX>";
}

class NodeDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllTypes();
    Scene().Clear();
    Scene().Build();
  }
  void TearDown() override { Scene().Clear(); }

  static TScene& Scene() { return TScene::Instance(); }

  static void Load(const std::string& objects) {
    const std::string text = "<Scene><SceneObjects>" + objects + "</SceneObjects></Scene>";
    ASSERT_EQ(Scene().LoadSceneFromText(text.data(), text.size()), 0);
  }
  // Writes the scene and reads what was written into a fresh scene.
  static void RoundTrip() {
    const std::string written = Scene().SaveSceneToText();
    Scene().Clear();
    Scene().Build();
    ASSERT_EQ(Scene().LoadSceneFromText(written.data(), written.size()), 0);
  }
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
  template <class T>
  static T* Find(const char* name) {
    return dynamic_cast<T*>(Scene().FindNodeByName(name));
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

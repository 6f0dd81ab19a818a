#pragma once
// Small builders of scene-file text for node tests, and a fixture that loads such text
// into the process-wide scene and reads it back after a write.

#include <gtest/gtest.h>

#include <string>

#include "scene/registry.h"
#include "scene/scene.h"

namespace kelvo::scene::testing {

inline std::string Value(const std::string& key, const std::string& value) {
  return "<" + key + " val=\"" + value + "\"/>";
}

inline std::string Gfx(const std::string& type, const std::string& props) {
  return "<GFX>" + Value("Type", type) + "<Properties>" + props + "</Properties></GFX>";
}

inline std::string Node(const std::string& name, const std::string& type, const std::string& props,
                        const std::string& gfx = "") {
  return "<Node>" + Value("Name", name) + Value("Type", type) + "<Properties>" + props +
         "</Properties>" + gfx + "</Node>";
}

class SceneTextTest : public ::testing::Test {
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
  // Writes the scene, empties it and reads the written text again.
  static void WriteAndReload() {
    const std::string text = Scene().SaveSceneToText();
    Scene().Clear();
    Scene().Build();
    ASSERT_EQ(Scene().LoadSceneFromText(text.data(), text.size()), 0) << text;
  }
  template <class T>
  static T* Find(const char* name) {
    return dynamic_cast<T*>(Scene().FindNodeByName(name));
  }
  template <class T>
  static T* GfxOf(const char* name, size_t index = 0) {
    TNode* node = Scene().FindNodeByName(name);
    if (node == nullptr || index >= node->gfx.size()) return nullptr;
    return dynamic_cast<T*>(node->gfx[index]);
  }
};

}  // namespace kelvo::scene::testing

// A whole scene of the registered types, read from text and played without a device: every
// type loads by name, and a trigger's commands reach nodes by name and by folder.

#include <gtest/gtest.h>

#include <string>

#include "scene/registry.h"
#include "scene/scene.h"

namespace kelvo::scene {
namespace {

std::string Value(const std::string& key, const std::string& value) {
  return "<" + key + " val=\"" + value + "\"/>";
}

std::string Node(const std::string& name, const std::string& type, const std::string& path,
                 const std::string& props) {
  return "<Node>" + Value("Name", name) + Value("TreePath", path) + Value("Type", type) +
         "<Properties>" + props + "</Properties></Node>";
}

class ScenePlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllTypes();
    Scene().Clear();
    Scene().Build();
  }
  void TearDown() override { Scene().Clear(); }
  static TScene& Scene() { return TScene::Instance(); }
};

TEST_F(ScenePlayTest, EveryTypeLoadsByNameAndATriggerDrivesTheScene) {
  std::string objects, controllers;
  int object_types = 0;
  for (int i = 0; i < NodeTypeCount(); ++i) {
    const std::string type = NodeTypeAt(i)->TypeName();
    if (type == "SaverController") {
      controllers += Node("controller", type, "", "");
    } else {
      objects += Node("node " + type, type, "all types", "");
      ++object_types;
    }
  }
  objects += Node("boat", "Model", "ship", "");
  objects += Node("lamp 1", "PointLight", "ship/lights", "") +
             Node("lamp 2", "PointLight", "ship/lights", "");
  // One second after the start: hide the boat by name, switch off the folder's lamps.
  objects += Node("T", "Triger", "logic",
                  Value("ActiveOnStartUp", "1") + Value("TimeToSend", "1.0") + "<command>" +
                      Value("Node", "boat") + Value("command", "Hide") + "</command><command>" +
                      Value("Node", "ship/lights") + Value("command", "deactivate") + "</command>" +
                      Value("IsRND", "0"));
  const std::string text = "<Scene><SceneObjects>" + objects + "</SceneObjects><SceneControllers>" +
                           controllers + "</SceneControllers></Scene>";
  ASSERT_EQ(Scene().LoadSceneFromText(text.data(), text.size()), 0);

  ASSERT_EQ(NodeTypeCount(), 26);
  EXPECT_EQ(Scene().ObjectsRoot().children.size(), static_cast<size_t>(object_types + 4));
  EXPECT_EQ(Scene().ControllersRoot().children.size(), 1u);
  for (int i = 0; i < NodeTypeCount(); ++i) {
    const std::string type = NodeTypeAt(i)->TypeName();
    const std::string name = type == "SaverController" ? "controller" : "node " + type;
    const TNode* node = Scene().FindNodeByName(name.c_str());
    ASSERT_NE(node, nullptr) << type;
    EXPECT_STREQ(node->GetDesc()->TypeName(), type.c_str());
  }

  Scene().StartScene();
  TNode* boat = Scene().FindNodeByName("BOAT");
  TNode* lamp = Scene().FindNodeByName("lamp 2");
  ASSERT_NE(boat, nullptr);
  ASSERT_NE(lamp, nullptr);
  for (int frame = 0; frame < 9; ++frame) Scene().Update(0.1f);  // 0.9 s
  EXPECT_TRUE(boat->IsShown());
  EXPECT_TRUE(lamp->IsActive());
  for (int frame = 0; frame < 3; ++frame) Scene().Update(0.1f);  // 1.2 s
  EXPECT_FALSE(boat->IsShown());
  EXPECT_FALSE(lamp->IsActive());
  EXPECT_FALSE(Scene().FindNodeByName("lamp 1")->IsActive());
  // The folder's parent is not part of the broadcast.
  EXPECT_TRUE(Scene().FindNodeByName("node PointLight")->IsActive());
  for (int frame = 0; frame < 30; ++frame) Scene().Update(0.1f);
  Scene().Render(true);  // draws nothing without a device, and must not fail
}

}  // namespace
}  // namespace kelvo::scene

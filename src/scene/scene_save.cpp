// Writing the whole scene back in the scene-file encoding: the layout the reader accepts,
// with the properties of each node at indentation level 5.

#include <string>

#include "scene/scene.h"
#include "scene/scene_values.h"
#include "scene/value_container.h"

namespace kelvo::scene {

namespace {
// A node counts as one plus its effects, so a node with three effects adds 4.
int CountElements(const TNode& root) {
  int count = 0;
  for (const TNode* node : root.children) count += 1 + static_cast<int>(node->gfx.size());
  return count;
}

// The descriptor flags that gate each block here also gate it in the reader, so a value is written
// only for types that read it back.
void WriteCommonProperties(TSceneWriter& writer, const TNode& node, const TNode_Desc& desc) {
  writer.WriteBool("ActiveOnStartUp", node.activeOnStartUp);
  writer.WriteBool("ShowOnStartUp", node.showOnStartUp);
  if (desc.HasPosition()) {
    writer.WriteFloat("x", node.position.x);
    writer.WriteFloat("y", node.position.y);
    writer.WriteFloat("z", node.position.z);
  }
  if (desc.HasScale()) {
    writer.WriteFloat("sx", node.scale.x);
    writer.WriteFloat("sy", node.scale.y);
    writer.WriteFloat("sz", node.scale.z);
  }
  if (desc.HasRotation()) writer.WriteMatrix("Mat_Rotate", node.rotation);
}

void WriteGfx(TSceneWriter& writer, TNode_GFX& effect) {
  const TNode_GFX_Desc* desc = effect.GetDesc();
  // The reader creates an effect from its type name, which only the descriptor gives, so an effect
  // without one is left out.
  if (desc == nullptr) return;
  writer.Open("GFX");
  writer.WriteText("Type", desc->TypeName());
  writer.Open("Properties");
  effect.SaveProperties(writer);
  writer.Close("Properties");
  writer.Close("GFX");
}

void WriteNode(TSceneWriter& writer, TNode& node) {
  const TNode_Desc* desc = node.GetDesc();
  if (desc == nullptr) return;
  writer.Open("Node");
  writer.WriteText("Name", node.GetName());
  writer.WriteText("TreePath", node.GetTreePath());
  writer.WriteText("Type", desc->TypeName());
  writer.Open("Properties");
  WriteCommonProperties(writer, node, *desc);
  TValueContainer* container = desc->PropertyContainer();
  if (container != nullptr) {
    container->DeclareOnce();  // in case the scene was not built
    // The container comes from the type's descriptor, not from the node, so it must be pointed at
    // this node and bound before WriteAll takes the values.
    container->SetNode(&node);
    container->BindAll();
    container->WriteAll(writer);
  }
  node.SaveProperties(writer);
  writer.Close("Properties");
  for (TNode_GFX* effect : node.gfx) WriteGfx(writer, *effect);
  writer.Close("Node");
}

// An empty root still gets its opening and closing element.
void WriteNodes(TSceneWriter& writer, const char* key, const TNode& root) {
  writer.Open(key);
  for (TNode* node : root.children) WriteNode(writer, *node);
  writer.Close(key);
}
}  // namespace

std::string TScene::SaveSceneToText() const {
  TSceneWriter writer;
  writer.WriteDeclaration();
  // Starting at 1 puts Scene at level 1, the list at 2, Node at 3 and Properties at 4, which gives
  // the values inside it level 5.
  writer.SetLevel(1);
  writer.Open("Scene");
  writer.WriteInt("NumofNodes", CountElements(objects_) + CountElements(controllers_));
  writer.WriteFloat("xc", pose_->eye.x);
  writer.WriteFloat("yc", pose_->eye.y);
  writer.WriteFloat("zc", pose_->eye.z);
  writer.WriteFloat("alpha", pose_->yaw);
  writer.WriteFloat("betta", pose_->pitch);
  WriteNodes(writer, "SceneObjects", objects_);
  WriteNodes(writer, "SceneControllers", controllers_);
  writer.Close("Scene");
  return writer.Text();
}

bool TScene::SaveScene(const char* path) const {
  if (path == nullptr) return false;
  // Binary mode keeps the CRLF line ends as they are on platforms that translate newlines. Opening
  // cuts an existing file to nothing before the text is built.
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const std::string text = SaveSceneToText();
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The close comes first in the test so that it happens even after a short write; buffered data
  // that fails to reach the file at this point also gives false.
  return std::fclose(file) == 0 && written;
}

}  // namespace kelvo::scene

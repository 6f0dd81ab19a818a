// Reading and writing the scene file. The reader consumes the document: every processed
// Node and GFX element is removed, so elements are always taken from the front in
// document order.

#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "media/log.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_values.h"
#include "scene/value_container.h"

namespace kelvo::scene {

namespace {
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Passed by reference through both node lists, so counter runs on from the objects into the
// controllers. It counts each Node element, even one of an unknown type, and each GFX element that
// has a Type child. total holds the file's NumofNodes; the reading loops end when the elements run
// out, not at that number.
struct TReadState {
  int counter = 0;
  int total = 0;
};

// The type's description decides which transform parts are looked up, so a stray "sx" in the file
// has no effect on a type without scale. Missing elements leave the node's values from its
// construction.
void ReadCommonProperties(TNode& node, const TNode_Desc& desc, const XMLElement* properties) {
  ReadBool(properties, "ActiveOnStartUp", &node.activeOnStartUp);
  ReadBool(properties, "ShowOnStartUp", &node.showOnStartUp);
  if (desc.HasPosition()) {
    ReadFloat(properties, "x", &node.position.x);
    ReadFloat(properties, "y", &node.position.y);
    ReadFloat(properties, "z", &node.position.z);
  }
  if (desc.HasScale()) {
    ReadFloat(properties, "sx", &node.scale.x);
    ReadFloat(properties, "sy", &node.scale.y);
    ReadFloat(properties, "sz", &node.scale.z);
  }
  if (desc.HasRotation()) ReadMatrix(properties, "Mat_Rotate", &node.rotation);
}

// Fills a node in a fixed order: the common fields, then the type's declared properties, then the
// node's own LoadProperties, then OnPropertiesLoaded. Later steps can therefore rely on, or
// overwrite, what earlier ones read.
void ReadProperties(TNode& node, const XMLElement* properties) {
  const TNode_Desc* desc = node.GetDesc();
  if (desc != nullptr) {
    ReadCommonProperties(node, *desc, properties);
    TValueContainer* container = desc->PropertyContainer();
    if (container != nullptr) {
      container->DeclareOnce();  // in case the scene was not built
      // The container is shared by all nodes of the type, so it must be pointed at this node and
      // rebound before ReadAll. Without that the values would land in the fields of the node read
      // before.
      container->SetNode(&node);
      container->BindAll();
      container->ReadAll(properties);
    }
  }
  node.LoadProperties(properties);
  node.OnPropertiesLoaded();
}

// Elements are taken in document order and removed once read. The next one is found from
// the current one, never again from the first child: other children before them would
// otherwise be walked once per element.
void ReadGfxList(XMLElement& element, TNode& node, const char* nodeType, TReadState& state) {
  XMLElement* next = element.FirstChildElement("GFX");
  while (XMLElement* gfxElement = next) {
    // Fetched before the element is deleted below, because DeleteChild frees it together with its
    // sibling link.
    next = gfxElement->NextSiblingElement("GFX");
    const XMLElement* typeElement = gfxElement->FirstChildElement("Type");
    if (typeElement != nullptr) {
      ++state.counter;
      const char* type = typeElement->Attribute("val");
      // A GFX that this node type does not allow, or whose type is unknown, is skipped without a
      // message; its element is still removed.
      if (type != nullptr && IsGfxAllowed(nodeType, type)) {
        TNode_GFX* effect = CreateGfx(type);
        if (effect != nullptr) {
          effect->AttachTo(&node);
          const XMLElement* properties = gfxElement->FirstChildElement("Properties");
          if (properties != nullptr) effect->LoadProperties(properties);
          node.gfx.push_back(effect);
        }
      }
    }
    element.DeleteChild(gfxElement);
  }
}

// One Node element into `root`; unknown types are skipped with their GFX.
void ReadNode(XMLElement& element, TNode& root, TReadState& state) {
  // Counted before the type is known. The early return for an unknown type leaves the element to
  // ReadNodes, which deletes it with its GFX children.
  ++state.counter;
  // Zero-filled because ReadText leaves the buffer alone when Type is missing. The later text
  // buffer needs no filling, as it is used just after a successful read.
  char typeName[kNodeTextCapacity] = {};
  ReadText(&element, "Type", typeName, kNodeTextCapacity);
  TNode* node = CreateNode(typeName);
  if (node == nullptr) return;
  char text[kNodeTextCapacity];
  if (ReadText(&element, "Name", text, kNodeTextCapacity)) node->SetName(text);
  if (ReadText(&element, "TreePath", text, kNodeTextCapacity)) node->SetTreePath(text);
  const XMLElement* properties = element.FirstChildElement("Properties");
  if (properties != nullptr) ReadProperties(*node, properties);
  node->changeCounter = 2;
  ReadGfxList(element, *node, typeName, state);
  // The node joins the root once its properties and GFX are complete, and children keep the order
  // of the file.
  root.children.push_back(node);
}

// False when loading was called off.
bool ReadNodes(XMLElement* list, TNode& root, TReadState& state, const TScene& scene) {
  // A missing list counts as an empty one, not as a cancelled load.
  if (list == nullptr) return true;
  XMLElement* next = list->FirstChildElement("Node");
  while (XMLElement* element = next) {
    // Asked before an element is begun, so a cancelled load leaves whole nodes under the root and
    // no half-read one.
    if (scene.LoadCancelled()) return false;
    next = element->NextSiblingElement("Node");
    ReadNode(*element, root, state);
    list->DeleteChild(element);
  }
  return true;
}

void ReadCameraPose(const XMLElement* scene, TCameraPose& pose) {
  ReadFloat(scene, "xc", &pose.eye.x);
  ReadFloat(scene, "yc", &pose.eye.y);
  // These three are integers in the file's reading: fractions are dropped.
  int value = 0;
  // ReadInt leaves value alone when the element is missing, so without the check yaw could pick up
  // the number read for zc. A zc of "12.7" gives 12.
  if (ReadInt(scene, "zc", &value)) pose.eye.z = static_cast<float>(value);
  if (ReadInt(scene, "alpha", &value)) pose.yaw = static_cast<float>(value);
  if (ReadInt(scene, "betta", &value)) pose.pitch = static_cast<float>(value);
}

long ReadDocument(XMLDocument& doc, TScene& scene, const char* source, std::string* error) {
  if (doc.Error()) {
    *error = DescribeXmlError(doc);
    TLog::Instance().Write("%s",
                           ("Scene: cannot read " + std::string(source) + ", " + *error).c_str());
    return kSceneFail;
  }
  XMLElement* root = doc.FirstChildElement("Scene");
  if (root == nullptr) {
    *error = "no Scene element";
    TLog::Instance().Write("%s", ("Scene: no Scene element in " + std::string(source)).c_str());
    return kSceneFail;
  }
  TReadState state;
  ReadInt(root, "NumofNodes", &state.total);
  ReadCameraPose(root, scene.CameraPose());
  // The || stops at the first false: if loading is called off among the objects, the controllers
  // are not begun.
  if (!ReadNodes(root->FirstChildElement("SceneObjects"), scene.ObjectsRoot(), state, scene) ||
      !ReadNodes(root->FirstChildElement("SceneControllers"), scene.ControllersRoot(), state,
                 scene)) {
    // A cancelled load still returns 0, and skips the update below.
    TLog::Instance().Write("%s", "Scene: loading stopped");
    return 0;
  }
  // Runs one update with no elapsed time after both lists are in, so nodes are updated with the
  // whole scene present.
  scene.Update(0);
  return 0;
}
}  // namespace

// Does not empty the scene: nodes are appended after those already under the roots. The result of
// LoadFile is not checked here because ReadDocument asks the document for its error.
long TScene::LoadScene(const char* path) {
  XMLDocument doc;
  loadError_.clear();
  if (path == nullptr) return kSceneFail;
  doc.LoadFile(path);
  return ReadDocument(doc, *this, path, &loadError_);
}

long TScene::LoadSceneFromText(const char* text, size_t size, const char* source) {
  XMLDocument doc;
  loadError_.clear();
  if (text == nullptr) return kSceneFail;
  doc.Parse(text, size);
  return ReadDocument(doc, *this, source != nullptr ? source : "text", &loadError_);
}

}  // namespace kelvo::scene

#pragma once
// Named properties of a node type: each property is one class in a chain deriving from
// TValueContainer; the last class is the type's container. Declare appends the records,
// BindFrom points them at one node's fields, ReadAll fills the fields from a scene file's
// Properties element. One container per type, bound to one node at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace kelvo::scene {

class TNode;
class TSceneWriter;

enum TPropertyKind : int32_t {
  kPropBool = 0,
  kPropInt = 1,
  kPropFloat = 2,
  kPropString = 3,
  kPropColor = 4,
  kPropTexture = 8,
};

constexpr int kPropertyNameCapacity = 256;
constexpr int kPropertyWidgetCapacity = 128;
constexpr int kPropertyGroupCapacity = 128;
constexpr int kTextureTextCapacity = 256;

// Storage of a texture property in a node: file name, then folder path.
struct TTextureField {
  char fileName[kTextureTextCapacity] = {};
  char path[kTextureTextCapacity] = {};
};

struct TPropertyRecord {
  int32_t kind = 0;
  void* value = nullptr;
  // Buffer size of a string property's field; other kinds have fixed sizes.
  int capacity = 0;
  char fileName[kPropertyNameCapacity] = {};
  char widget[kPropertyWidgetCapacity] = {};
  char group[kPropertyGroupCapacity] = {};
};

class TValueContainer {
 public:
  TValueContainer() = default;
  virtual ~TValueContainer() = default;
  TValueContainer(const TValueContainer&) = delete;
  TValueContainer& operator=(const TValueContainer&) = delete;

  virtual void Declare() {}
  virtual void BindAll() {
    int counter = 0;
    BindFrom(counter);
  }
  virtual void BindFrom(int& /*counter*/) {}

  void AddProperty(int32_t kind, const char* fileName, const char* group);
  void SetNode(TNode* node) { node_ = node; }
  TNode* BoundNode() const { return node_; }
  // Missing elements leave the bound fields as they are.
  void ReadAll(const tinyxml2::XMLElement* properties) const;
  // Writes every bound record in the scene-file encoding.
  void WriteAll(TSceneWriter& writer) const;

  int PropertyCount() const { return static_cast<int>(records_.size()); }
  const TPropertyRecord* PropertyAt(int index) const;
  // Binds record `index` to `value`; an index beyond the list is ignored.
  void BindRecord(int index, void* value, int capacity);
  // Declare runs once per container however often it is asked for.
  void DeclareOnce();

 private:
  TNode* node_ = nullptr;
  std::vector<TPropertyRecord> records_;
  bool declared_ = false;
};

// Storage kind of a field type, checked when a property is bound.
template <class F>
struct TPropertyFieldKind;
template <>
struct TPropertyFieldKind<bool> {
  static constexpr int32_t kind = kPropBool;
};
template <>
struct TPropertyFieldKind<int> {
  static constexpr int32_t kind = kPropInt;
};
template <>
struct TPropertyFieldKind<float> {
  static constexpr int32_t kind = kPropFloat;
};
template <std::size_t N>
struct TPropertyFieldKind<char[N]> {
  static constexpr int32_t kind = kPropString;
};
template <>
struct TPropertyFieldKind<float[4]> {
  static constexpr int32_t kind = kPropColor;
};
template <>
struct TPropertyFieldKind<TTextureField> {
  static constexpr int32_t kind = kPropTexture;
};

// One link of a container chain: Base is the previous property's class (or
// TValueContainer), Node the node class, Field the member pointer of the property.
template <class Base, class NodeT, class FieldT, FieldT NodeT::*Field>
class TPropertyLink : public Base {
 public:
  using FieldType = FieldT;

 protected:
  void DeclareOwn(const char* fileName, const char* group) {
    Base::Declare();
    this->AddProperty(TPropertyFieldKind<FieldT>::kind, fileName, group);
  }
  void BindOwn(int& counter) {
    Base::BindFrom(counter);
    auto* node = static_cast<NodeT*>(this->BoundNode());
    if (node != nullptr) this->BindRecord(counter, &(node->*Field), sizeof(FieldT));
    ++counter;
  }
};

}  // namespace kelvo::scene

// Declares the nested class `T<field>ValueContainer` deriving from `Base` that adds the
// node field `field` of `NodeClass` as property `fileName` in editor group `group`.
// Example, inside TNode_Back2D:
//   KELVO_PROPERTY(TValueContainer, TNode_Back2D, texture, "Texture", "Texture");
//   KELVO_PROPERTY(TtextureValueContainer, TNode_Back2D, color, "Color", "Properties");
#define KELVO_PROPERTY(Base, NodeClass, field, fileName, group)                           \
  class T##field##ValueContainer                                                          \
      : public ::kelvo::scene::TPropertyLink<Base, NodeClass, decltype(NodeClass::field), \
                                             &NodeClass::field> {                         \
   public:                                                                                \
    void Declare() override { this->DeclareOwn(fileName, group); }                        \
    void BindFrom(int& counter) override { this->BindOwn(counter); }                      \
  }

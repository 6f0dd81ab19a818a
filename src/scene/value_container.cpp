/*
 * Moves property values between a node's fields and the scene file, driven by a list of typed
 * records. A record is added without a field and later pointed at one; reading and writing then
 * switch on its kind to cast the untyped pointer. Records are found by position, so binding has to
 * count them in the order of declaration.
 */
#include "scene/value_container.h"

#include <string>

#include "scene/node.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {
const char* const kColorSuffix[4] = {"_R", "_G", "_B", "_A"};
constexpr const char* kTextureNameSuffix = "_filname";
constexpr const char* kTexturePathSuffix = "_path";

// Each channel is its own element: key "Color" is looked up as Color_R, Color_G, Color_B and
// Color_A, filling rgba[0] to rgba[3].
void ReadColor(const tinyxml2::XMLElement* properties, const char* key, float* rgba) {
  for (int i = 0; i < 4; ++i) {
    ReadFloat(properties, (std::string(key) + kColorSuffix[i]).c_str(), &rgba[i]);
  }
}

void ReadTexture(const tinyxml2::XMLElement* properties, const char* key, TTextureField* tex) {
  ReadText(properties, (std::string(key) + kTextureNameSuffix).c_str(), tex->fileName,
           kTextureTextCapacity);
  ReadText(properties, (std::string(key) + kTexturePathSuffix).c_str(), tex->path,
           kTextureTextCapacity);
}

// The casts are unchecked, so the kind must match the bound field. TPropertyLink ensures this by
// deriving the kind from the field's type.
void ReadRecord(const tinyxml2::XMLElement* properties, const TPropertyRecord& r) {
  switch (r.kind) {
    case kPropBool:
      ReadBool(properties, r.fileName, static_cast<bool*>(r.value));
      break;
    case kPropInt:
      ReadInt(properties, r.fileName, static_cast<int*>(r.value));
      break;
    case kPropFloat:
      ReadFloat(properties, r.fileName, static_cast<float*>(r.value));
      break;
    case kPropString:
      // Only here is the record's capacity needed, as the length of a char array is lost in the
      // void pointer.
      ReadText(properties, r.fileName, static_cast<char*>(r.value), r.capacity);
      break;
    case kPropColor:
      ReadColor(properties, r.fileName, static_cast<float*>(r.value));
      break;
    case kPropTexture:
      ReadTexture(properties, r.fileName, static_cast<TTextureField*>(r.value));
      break;
    default:
      break;
  }
}

// Must stay the counterpart of ReadRecord: a kind handled in only one of them would not survive
// saving and loading.
void WriteRecord(TSceneWriter& writer, const TPropertyRecord& r) {
  switch (r.kind) {
    case kPropBool:
      writer.WriteBool(r.fileName, *static_cast<const bool*>(r.value));
      break;
    case kPropInt:
      writer.WriteInt(r.fileName, *static_cast<const int*>(r.value));
      break;
    case kPropFloat:
      writer.WriteFloat(r.fileName, *static_cast<const float*>(r.value));
      break;
    case kPropString:
      writer.WriteText(r.fileName, static_cast<const char*>(r.value));
      break;
    case kPropColor:
      writer.WriteColor(r.fileName, static_cast<const float*>(r.value));
      break;
    // The braces give tex its own scope; without them the jump to default would cross its
    // initialisation.
    case kPropTexture: {
      const auto* tex = static_cast<const TTextureField*>(r.value);
      writer.WriteTexture(r.fileName, tex->fileName, tex->path);
      break;
    }
    default:
      break;
  }
}
}  // namespace

void TValueContainer::AddProperty(int32_t kind, const char* fileName, const char* group) {
  TPropertyRecord record;
  record.kind = kind;
  CopyText(record.fileName, kPropertyNameCapacity, fileName);
  CopyText(record.group, kPropertyGroupCapacity, group);
  records_.push_back(record);
}

// The pointer is good only until the next AddProperty, which may move the records as the vector
// grows.
const TPropertyRecord* TValueContainer::PropertyAt(int index) const {
  if (index < 0 || index >= PropertyCount()) return nullptr;
  return &records_[static_cast<size_t>(index)];
}

// A null value unbinds the record, and ReadAll and WriteAll then pass over it.
void TValueContainer::BindRecord(int index, void* value, int capacity) {
  if (index < 0 || index >= PropertyCount()) return;
  records_[static_cast<size_t>(index)].value = value;
  records_[static_cast<size_t>(index)].capacity = capacity;
}

void TValueContainer::DeclareOnce() {
  if (declared_) return;
  // Calling Declare a second time would append the whole chain's records again, behind the
  // positions that BindFrom counts.
  declared_ = true;
  Declare();
}

// Const although it fills fields: the node changes, the records do not.
void TValueContainer::ReadAll(const tinyxml2::XMLElement* properties) const {
  if (properties == nullptr) return;
  for (const TPropertyRecord& record : records_) {
    if (record.value != nullptr) ReadRecord(properties, record);
  }
}

void TValueContainer::WriteAll(TSceneWriter& writer) const {
  for (const TPropertyRecord& record : records_) {
    if (record.value != nullptr) WriteRecord(writer, record);
  }
}

}  // namespace kelvo::scene

#pragma once
// The scene-file value encoding: readers that take one child element of `parent` named
// `key` and read its "val" attribute, and the writer that prints values in the same
// encoding. Readers leave the destination unchanged when the element or its "val" is
// missing; numbers read like strtod/strtol (leading text that is no number gives 0).

#include <cstdio>
#include <string>

#include "platform/math/matrix.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}

namespace kelvo::scene {

// The child element named exactly `key`, or null.
const tinyxml2::XMLElement* ChildElement(const tinyxml2::XMLElement* parent, const char* key);
// The "val" attribute of `key`, or null.
const char* ReadValueText(const tinyxml2::XMLElement* parent, const char* key);

bool ReadFloat(const tinyxml2::XMLElement* parent, const char* key, float* dest);
bool ReadInt(const tinyxml2::XMLElement* parent, const char* key, int* dest);
bool ReadBool(const tinyxml2::XMLElement* parent, const char* key, bool* dest);
// Copies at most capacity - 1 characters.
bool ReadText(const tinyxml2::XMLElement* parent, const char* key, char* dest, int capacity);
// Identity first (when the element exists), then each present m11..m43 child.
bool ReadMatrix(const tinyxml2::XMLElement* parent, const char* key, math::Matrix* dest);

// Why a document failed to parse, for messages: "line 2: an element is closed by another
// element's end tag (XML_ERROR_MISMATCHED_ELEMENT)".
std::string DescribeXmlError(const tinyxml2::XMLDocument& doc);

// Parsing of one attribute text the way the readers do it.
float ParseFloat(const char* text);
int ParseInt(const char* text);

// Arithmetic on values a scene file gives, defined whatever they are: sums saturate at the
// int range, and a float becomes the nearest int in range (NaN becomes 0).
int SaturatingAdd(int a, int b);
int SaturatingInt(double value);

// Text with &, <, >, " and ' written as entities so that an attribute parses back as is.
std::string EscapeXml(const char* text);

// Builds scene-file text: two spaces per nesting level, CRLF line ends. Open/Close write a
// structured value and move one level in and out. Texts are written with XML's special
// characters escaped so that what is written parses back to the same text.
class TSceneWriter {
 public:
  TSceneWriter() = default;

  void SetLevel(int level) { level_ = level < 0 ? 0 : level; }
  int Level() const { return level_; }

  void WriteDeclaration();
  void Open(const char* key);
  void Close(const char* key);
  void WriteFloat(const char* key, float value);
  void WriteInt(const char* key, int value);
  void WriteBool(const char* key, bool value);
  void WriteText(const char* key, const char* value);
  // key+"_R" .. key+"_A"
  void WriteColor(const char* key, const float rgba[4]);
  // key+"_filname", key+"_path"
  void WriteTexture(const char* key, const char* fileName, const char* path);
  // m11..m43
  void WriteMatrix(const char* key, const math::Matrix& m);

  const std::string& Text() const { return text_; }
  // False when the file cannot be written.
  bool SaveTo(const char* path) const;

 private:
  void Indent();
  void Line(const char* text);
  void WriteValue(const char* key, const char* valueText);

  std::string text_;
  int level_ = 0;
};

}  // namespace kelvo::scene

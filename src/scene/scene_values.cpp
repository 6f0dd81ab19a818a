/*
 * Turns the "val" texts of scene-file elements into numbers, flags, texts and matrices, and words
 * XML errors for messages. The typed readers find their text through ReadValueText, then hand it
 * to ParseFloat, ParseInt or CopyText, so the number rules live in one place. The matrix reader
 * applies the float reader to each cell. The functions keep no state between calls.
 */
#include "scene/scene_values.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "scene/node.h"

namespace kelvo::scene {

namespace {
// Rows by columns. The file has no fourth column, so in ReadMatrix that column keeps its identity
// values 0, 0, 0, 1.
const char* const kMatrixKeys[4][3] = {
    {"m11", "m12", "m13"}, {"m21", "m22", "m23"}, {"m31", "m32", "m33"}, {"m41", "m42", "m43"}};
}  // namespace

const tinyxml2::XMLElement* ChildElement(const tinyxml2::XMLElement* parent, const char* key) {
  if (parent == nullptr || key == nullptr) return nullptr;
  return parent->FirstChildElement(key);
}

// The text belongs to the document, so it must not be used after the element is deleted.
const char* ReadValueText(const tinyxml2::XMLElement* parent, const char* key) {
  const tinyxml2::XMLElement* element = ChildElement(parent, key);
  return element != nullptr ? element->Attribute("val") : nullptr;
}

// Parsed as double so that a value too large for a float can be seen before it is narrowed: "1e39"
// becomes the largest float. Trailing text is ignored, so "12abc" gives 12.
float ParseFloat(const char* text) {
  if (text == nullptr) return 0;
  const double value = std::strtod(text, nullptr);
  // Values beyond float range (1e999 reads as infinity) become the largest float of that
  // sign so later arithmetic stays finite; NaN reads as 0.
  constexpr float kMax = std::numeric_limits<float>::max();
  if (std::isnan(value)) return 0;
  if (value > static_cast<double>(kMax)) return kMax;
  if (value < -static_cast<double>(kMax)) return -kMax;
  return static_cast<float>(value);
}

// strtol saturates at the range of long; the two checks matter where long is wider than int.
// "3000000000" gives 2147483647, and "0.9" gives 0 because parsing stops at the point.
int ParseInt(const char* text) {
  if (text == nullptr) return 0;
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Added in long long, since int overflow is undefined: 2147483647 + 1 is formed in full, then
// clamped back to 2147483647.
int SaturatingAdd(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// Casting an out-of-range double to int is undefined, so the limits are tested first. The cast
// drops the fraction: 2.9 gives 2 and -2.9 gives -2.
int SaturatingInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// True means that a "val" was there, not that it was a number: "abc" stores 0 and returns true.
bool ReadFloat(const tinyxml2::XMLElement* parent, const char* key, float* dest) {
  const char* text = ReadValueText(parent, key);
  if (text == nullptr || dest == nullptr) return false;
  *dest = ParseFloat(text);
  return true;
}

bool ReadInt(const tinyxml2::XMLElement* parent, const char* key, int* dest) {
  const char* text = ReadValueText(parent, key);
  if (text == nullptr || dest == nullptr) return false;
  *dest = ParseInt(text);
  return true;
}

// Goes through ParseInt, so "1" and "-1" are true, while the word "true" parses as 0 and reads as
// false.
bool ReadBool(const tinyxml2::XMLElement* parent, const char* key, bool* dest) {
  const char* text = ReadValueText(parent, key);
  if (text == nullptr || dest == nullptr) return false;
  *dest = ParseInt(text) != 0;
  return true;
}

bool ReadText(const tinyxml2::XMLElement* parent, const char* key, char* dest, int capacity) {
  const char* text = ReadValueText(parent, key);
  if (text == nullptr || dest == nullptr || capacity <= 0) return false;
  CopyText(dest, capacity, text);
  return true;
}

// Starting from identity keeps a partly written matrix from mixing with old cells. An element
// without any cells still returns true and leaves identity.
bool ReadMatrix(const tinyxml2::XMLElement* parent, const char* key, math::Matrix* dest) {
  const tinyxml2::XMLElement* element = ChildElement(parent, key);
  if (element == nullptr || dest == nullptr) return false;
  *dest = math::MatrixIdentity();
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) ReadFloat(element, kMatrixKeys[row][col], &dest->m[row][col]);
  }
  return true;
}

// What went wrong, in words, with the reader's own name for it.
std::string DescribeXmlError(const tinyxml2::XMLDocument& doc) {
  const char* words = nullptr;
  // Several codes share one wording; the error name appended at the end tells them apart.
  switch (doc.ErrorID()) {
    case tinyxml2::XML_ERROR_FILE_NOT_FOUND:
    case tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED:
    case tinyxml2::XML_ERROR_FILE_READ_ERROR:
      words = "the file cannot be read";
      break;
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT:
      words = "the document is empty";
      break;
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
      words = "an element is closed by another element's end tag";
      break;
    case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED:
      words = "elements are nested deeper than the XML reader allows";
      break;
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE:
      words = "a malformed attribute";
      break;
    default:
      words = "malformed XML";
      break;
  }
  return "line " + std::to_string(doc.ErrorLineNum()) + ": " + words + " (" + doc.ErrorName() + ")";
}

}  // namespace kelvo::scene

/*
 * Builds scene-file XML as text in memory and puts it on disk in one step. The typed writers turn
 * a value into text and hand it to WriteValue, while Open and Close nest groups and keep the
 * indent level that later lines use. The caller sets the order: the declaration first, then each
 * Open matched by a Close with the same key, and SaveTo last.
 */
#include <cstdio>
#include <string>

#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {
const char* const kColorSuffix[4] = {"_R", "_G", "_B", "_A"};
const char* const kMatrixKeys[4][3] = {
    {"m11", "m12", "m13"}, {"m21", "m22", "m23"}, {"m31", "m32", "m33"}, {"m41", "m42", "m43"}};


// "%f": six fraction digits; the largest float needs 47 characters.
std::string FormatFloat(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
  return buffer;
}
}  // namespace

// Replaces characters in a single pass over the input, so the ampersands it adds are not escaped
// again. Null gives an empty string, and bytes outside ASCII are copied as they are, which keeps
// UTF-8 intact.
std::string EscapeXml(const char* text) {
  std::string out;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    switch (*p) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += *p;
        break;
    }
  }
  return out;
}

void TSceneWriter::Indent() {
  text_.append(static_cast<size_t>(level_) * 2, ' ');
}

void TSceneWriter::Line(const char* text) {
  text_ += text;
  text_ += "\r\n";
}

void TSceneWriter::WriteDeclaration() {
  Line("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
}

void TSceneWriter::Open(const char* key) {
  Indent();
  Line(("<" + std::string(key) + ">").c_str());
  ++level_;
}

void TSceneWriter::Close(const char* key) {
  // A negative level would turn into a huge count when Indent casts it to size_t.
  if (level_ > 0) --level_;
  Indent();
  Line(("</" + std::string(key) + ">").c_str());
}

// "<key val=\"...\">" on an indented line, the closing tag on the next line at column 0.
void TSceneWriter::WriteValue(const char* key, const char* valueText) {
  Indent();
  Line(("<" + std::string(key) + " val=\"" + valueText + "\">").c_str());
  Line(("</" + std::string(key) + ">").c_str());
}

void TSceneWriter::WriteFloat(const char* key, float value) {
  WriteValue(key, FormatFloat(value).c_str());
}

void TSceneWriter::WriteInt(const char* key, int value) {
  WriteValue(key, std::to_string(value).c_str());
}

void TSceneWriter::WriteBool(const char* key, bool value) {
  WriteValue(key, value ? "1" : "0");
}

// Escaping happens here because WriteValue inserts its text unchanged between the quotes.
void TSceneWriter::WriteText(const char* key, const char* value) {
  WriteValue(key, EscapeXml(value).c_str());
}

void TSceneWriter::WriteColor(const char* key, const float rgba[4]) {
  for (int i = 0; i < 4; ++i) WriteFloat((std::string(key) + kColorSuffix[i]).c_str(), rgba[i]);
}

void TSceneWriter::WriteTexture(const char* key, const char* fileName, const char* path) {
  // The spelling of this suffix is part of the file format: the reader looks for the same string.
  WriteText((std::string(key) + "_filname").c_str(), fileName);
  WriteText((std::string(key) + "_path").c_str(), path);
}

void TSceneWriter::WriteMatrix(const char* key, const math::Matrix& m) {
  Open(key);
  for (int row = 0; row < 4; ++row) {
    // The fourth column is not stored; row 3 gives m41 to m43.
    for (int col = 0; col < 3; ++col) WriteFloat(kMatrixKeys[row][col], m.m[row][col]);
  }
  Close(key);
}

bool TSceneWriter::SaveTo(const char* path) const {
  if (path == nullptr) return false;
  // Binary mode keeps the line ends exactly as Line wrote them.
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text_.data(), 1, text_.size(), file) == text_.size();
  // fclose comes first so that the file is closed even after a short write; it also reports errors
  // from flushing buffered data.
  return std::fclose(file) == 0 && written;
}

}  // namespace kelvo::scene

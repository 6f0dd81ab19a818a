// The ".eap" writer: elements with "val" attributes, two spaces per level, CRLF line ends.

#include "kelvo-mesh/eap_writer.h"

#include <cstdio>
#include <cstdlib>

#include "scene/scene_values.h"

namespace kelvo::meshio {

namespace {

// The shortest text that reads back as the same float.
std::string FormatFloat(float value) {
  char buffer[32];
  // Nine significant digits are enough for any finite float, so the loop ends with an exact text
  // at the latest there. 0.2f stops at six digits as "0.2"; 16777216 needs eight, since six and
  // seven digits read back as other floats. NaN equals nothing and runs through to nine.
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(buffer, nullptr) == value) break;
  }
  return buffer;
}

// Builds the document line by line, with level_ as the current depth. Open and Close must come in
// pairs with the same key; nothing here checks that.
class EapText {
 public:
  void Open(const char* key) {
    Line("<" + std::string(key) + ">");
    ++level_;
  }
  void Close(const char* key) {
    // The level drops before the line is written, so the closing tag lines up with its opening
    // tag.
    --level_;
    Line("</" + std::string(key) + ">");
  }
  // Writes raw as it is. Numbers come here directly, but free text must go through Text, or a
  // quote in it would end the attribute early.
  void Value(const char* key, const std::string& raw) {
    Line("<" + std::string(key) + " val=\"" + raw + "\" />");
  }
  void Text(const char* key, const std::string& text) { Value(key, scene::EscapeXml(text.c_str())); }
  void Int(const char* key, int value) { Value(key, std::to_string(value)); }
  void Float(const char* key, float value) { Value(key, FormatFloat(value)); }
  std::string Take() { return std::move(text_); }

 private:
  void Line(const std::string& line) {
    text_.append(static_cast<size_t>(level_) * 2, ' ');
    text_ += line;
    text_ += "\r\n";
  }

  std::string text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
  int level_ = 0;
};

// Links and events are nested in their node's element, so the node is closed only after both
// loops.
void WriteNode(EapText& out, const EapNode& node) {
  out.Open("AnimNode");
  out.Text("Name", node.name);
  out.Int("DefLink", node.def_link);
  out.Int("StartFrame", node.start_frame);
  out.Int("EndFrame", node.end_frame);
  out.Int("AnimSequence", node.anim_sequence);
  out.Int("Looped", node.looped ? 1 : 0);
  out.Int("LogicNode", node.logic_node ? 1 : 0);
  out.Int("RNDLinkMove", node.rnd_link_move ? 1 : 0);
  out.Int("x", node.x);
  out.Int("y", node.y);
  for (const EapLink& link : node.links) {
    out.Open("AnimLink");
    out.Text("command", link.command);
    // Inside a link, AnimNode is a plain value holding the target's name, not a nested node like
    // the element opened above.
    out.Text("AnimNode", link.target);
    out.Float("BlendTime", link.blend_time);
    out.Close("AnimLink");
  }
  for (const EapEvent& event : node.events) {
    out.Open("Event");
    out.Text("command", event.command);
    out.Float("time", event.time);
    // All seven parameters are written, p1 to p7, empty ones included, so a parameter's number
    // does not depend on which others are filled.
    for (size_t i = 0; i < event.params.size(); ++i) {
      out.Text(("p" + std::to_string(i + 1)).c_str(), event.params[i]);
    }
    out.Close("Event");
  }
  out.Close("AnimNode");
}

}  // namespace

std::string WriteEap(const EapGraph& graph) {
  EapText out;
  out.Open("AnimGraph");
  // Derived from the node list, so it cannot disagree with the nodes that follow.
  out.Int("counter", static_cast<int>(graph.nodes.size()));
  out.Text("StartNode", graph.start_node);
  for (const EapNode& node : graph.nodes) WriteNode(out, node);
  for (const EapSequence& sequence : graph.sequences) {
    out.Open("AnimSequence");
    out.Text("Name", sequence.name);
    out.Text("Path", sequence.path);
    out.Close("AnimSequence");
  }
  out.Close("AnimGraph");
  return out.Take();
}

}  // namespace kelvo::meshio

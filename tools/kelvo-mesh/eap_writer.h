#pragma once
// Animation graph documents (".eap") from an in-memory description, in the scene file's
// value encoding: every value is the "val" attribute of its own element, structured values
// are elements holding further elements. Texts are escaped so that they read back
// unchanged; numbers are written so that they read back exactly.

#include <array>
#include <string>
#include <vector>

namespace kelvo::meshio {

struct EapLink {
  std::string command;
  std::string target;  // node name
  float blend_time = 0.2f;
};

struct EapEvent {
  std::string command;
  float time = 0;  // seconds
  std::array<std::string, 7> params;
};

struct EapNode {
  std::string name;
  int def_link = -1;
  int start_frame = -1;
  int end_frame = -1;
  int anim_sequence = 0;
  bool looped = false;
  bool logic_node = false;
  bool rnd_link_move = false;
  std::vector<EapLink> links;
  std::vector<EapEvent> events;
  // Where the editor draws the node; readers ignore it.
  int x = 0;
  int y = 0;
};

struct EapSequence {
  std::string name;  // file name, e.g. "walk.ESA"
  std::string path;  // its folder, e.g. "\Data\Meshes\"
};

struct EapGraph {
  std::string start_node;
  std::vector<EapNode> nodes;
  std::vector<EapSequence> sequences;
};

std::string WriteEap(const EapGraph& graph);

}  // namespace kelvo::meshio

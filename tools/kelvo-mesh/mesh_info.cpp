/*
 * Turns a mesh, clip or animation graph file into a readable listing on a stream. DescribeFile
 * picks a describer by the file's extension; that one loads the file with the model library's own
 * loader and then prints counts and entries from the loaded object. Loading comes before the first
 * output, so a failure leaves the stream untouched and puts a short reason in the error string.
 * The two clip formats share one loading step, and bones and locators share one printer.
 */
#include "mesh_info.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

#include "model/anim_clip.h"
#include "model/anim_graph.h"
#include "model/emd_model.h"

namespace kelvo::meshio {

namespace {

// A dot counts only after the last slash of either kind: "walk.ESA" gives "esa", while "a.b/walk"
// gives an empty text because its dot belongs to the folder.
std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// False means only that the file could not be opened; an empty file succeeds with no bytes and is
// left for the clip loader to judge.
bool ReadBytes(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

std::ostream& operator<<(std::ostream& out, math::Vec3 v) {
  return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

void DescribeMaterials(const model::TEMDModel& m, std::ostream& out) {
  out << "materials: " << m.materials.size() << "\n";
  for (size_t i = 0; i < m.materials.size(); ++i) {
    const model::TEMDMaterial& mat = m.materials[i];
    out << "  [" << i << "] tile " << mat.tile_u << " " << mat.tile_v << ", textures:";
    // The count comes from the loaded model, so it is clamped before it is used as an index: a
    // negative one lists nothing, and one that is too large stops at the limit.
    const int count = std::clamp(mat.texture_count, 0, model::kMaxMaterialTextures);
    for (int t = 0; t < count; ++t) out << " " << mat.slots[static_cast<size_t>(t)].file_name;
    out << "\n";
  }
}

// Serves bones and locators alike, since the model keeps both as the same type; the title is what
// tells the two lists apart in the output.
void DescribeBones(const char* title, const std::vector<model::TEMDBone>& bones,
                   std::ostream& out) {
  out << title << ": " << bones.size() << "\n";
  for (size_t i = 0; i < bones.size(); ++i) {
    out << "  [" << i << "] " << bones[i].name << " -> " << bones[i].index << "\n";
  }
}

void DescribeObjects(const model::TEMDModel& m, std::ostream& out) {
  out << "objects: " << m.objects.size() << "\n";
  for (size_t i = 0; i < m.objects.size(); ++i) {
    const model::TEMDObject& o = m.objects[i];
    // The object's triangle total is summed from its subsets.
    int triangles = 0;
    for (const model::TEMDSubset& s : o.subsets) triangles += s.triangle_count;
    out << "  [" << i << "] " << o.name << ": vertices " << o.vertices.size() << ", gpu vertices "
        << o.gpu_vertex_count << ", subsets " << o.subsets.size() << ", triangles " << triangles
        << "\n";
  }
}

bool DescribeEmd(const std::string& path, std::ostream& out, std::string* error) {
  model::TEMDModel m;
  if (!m.Load(path.c_str(), nullptr)) {
    *error = "not a readable EMD mesh";
    return false;
  }
  // The hex setting stays on a stream until it is changed, so without the switch back to decimal
  // the counts below would be printed in hex as well.
  out << "EMD mesh, version 0x" << std::hex << m.version << std::dec << "\n";
  DescribeMaterials(m, out);
  DescribeBones("bones", m.bones, out);
  DescribeBones("locators", m.locators, out);
  DescribeObjects(m, out);
  out << "box: " << m.box_min << " to " << m.box_max << "\n";
  return true;
}

// Works on the base class, so both clip formats use it. Reading the bytes here, apart from parsing
// them, lets the error tell a file that cannot be opened from one with unusable contents.
bool LoadClip(model::TAnimClip& clip, const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadBytes(path, &bytes)) {
    *error = "cannot be read";
    return false;
  }
  if (!clip.Load(path.c_str(), "", &bytes)) {
    *error = "not a readable clip";
    return false;
  }
  return true;
}

bool DescribeEsa(const std::string& path, std::ostream& out, std::string* error) {
  model::TESAAnimClip clip;
  if (!LoadClip(clip, path, error)) return false;
  out << "ESA skeletal clip: duration " << clip.Duration() << " ms, key step " << clip.KeyStep()
      << " ms\ntracks: " << clip.track_count() << "\n";
  // Position and rotation keys are counted separately because a track may hold different numbers
  // of each.
  for (size_t i = 0; i < clip.tracks().size(); ++i) {
    const model::TESATrack& t = clip.tracks()[i];
    out << "  [" << i << "] " << t.name << " -> " << t.parent << ": position keys "
        << t.positions.size() << ", rotation keys " << t.rotations.size() << "\n";
  }
  return true;
}

bool DescribeEfa(const std::string& path, std::ostream& out, std::string* error) {
  model::TEFAAnimClip clip;
  if (!LoadClip(clip, path, error)) return false;
  out << "EFA vertex clip: duration " << clip.Duration() << " ms, key step " << clip.KeyStep()
      << " ms\nobjects: " << clip.object_count() << "\n";
  for (size_t i = 0; i < clip.objects().size(); ++i) {
    const model::TEFAObject& o = clip.objects()[i];
    // The first vertex speaks for the whole object, and its first key for the normals; other
    // vertices are not compared with it. The checks for empty lists must come first, since front()
    // on an empty vector is undefined. An object without vertices shows 0 keys and 0 normals.
    const size_t keys = o.vertices.empty() ? 0 : o.vertices.front().size();
    const size_t normals = keys == 0 ? 0 : o.vertices.front().front().normals.size();
    out << "  [" << i << "] " << o.name << ": vertices " << o.vertices.size() << ", keys " << keys
        << ", normals per key " << normals << "\n";
  }
  return true;
}

// Flags appear only when set, so a plain node's line ends after its default link. Links and events
// follow, indented below their node.
void DescribeGraphNode(const model::TAnimGraphNode& n, std::ostream& out) {
  out << "  " << n.name << ": sequence " << n.anim_sequence << ", default link " << n.def_link
      << (n.looped ? ", looped" : "") << (n.logic_node ? ", pass-through" : "")
      << (n.rnd_link_move ? ", random link" : "") << "\n";
  for (const model::TAnimLink& l : n.links) {
    out << "    link \"" << l.command << "\" -> " << l.target << " (blend " << l.blend_time
        << " s)\n";
  }
  for (const model::TAnimEvent& e : n.events) {
    out << "    event \"" << e.command << "\" at " << e.time << " s:";
    // Each parameter is quoted, so empty ones stay visible and keep their place in the row.
    for (const auto& p : e.params) out << " \"" << p << "\"";
    out << "\n";
  }
}

bool DescribeEap(const std::string& path, std::ostream& out, std::string* error) {
  model::TAnimGraph graph;
  graph.Clear();
  if (!graph.Read(path.c_str())) {
    *error = "not a readable animation graph";
    return false;
  }
  // A negative start index means that the graph has no start node, so it is tested before it is
  // used to look up the name.
  out << "animation graph: nodes " << graph.nodes().size() << ", start "
      << (graph.start_node() >= 0 ? graph.nodes()[static_cast<size_t>(graph.start_node())].name
                                  : "none")
      << "\n";
  for (const model::TAnimGraphNode& n : graph.nodes()) DescribeGraphNode(n, out);
  out << "sequences: " << graph.clips().size() << "\n";
  for (size_t i = 0; i < graph.clips().size(); ++i) {
    const model::TAnimClip& c = *graph.clips()[i];
    // A sequence whose clip is not loaded is still listed, without a duration, so one clip that is
    // not loaded does not hide the rest of the graph.
    out << "  [" << i << "] " << c.path() << c.name() << ": "
        << (c.loaded() ? std::to_string(c.Duration()) + " ms" : std::string("not loaded")) << "\n";
  }
  return true;
}

}  // namespace

// Only the extension decides, in upper or lower case; the contents are not looked at first. A mesh
// renamed to .esa therefore goes to the clip loader. The error string is set on each failing path
// and left alone on success.
bool DescribeFile(const std::string& path, std::ostream& out, std::string* error) {
  const std::string ext = LowerExtension(path);
  if (ext == "emd") return DescribeEmd(path, out, error);
  if (ext == "esa") return DescribeEsa(path, out, error);
  if (ext == "efa") return DescribeEfa(path, out, error);
  if (ext == "eap") return DescribeEap(path, out, error);
  *error = "unknown extension (expected .EMD, .ESA, .EFA or .eap)";
  return false;
}

}  // namespace kelvo::meshio

// The import's order of steps, its shared helpers, writing the files and the report.
#include "kelvo-mesh/gltf/gltf_import.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>

#include "kelvo-mesh/gltf/import_model.h"

namespace kelvo::meshio::gltf {

namespace {

// Runs a glTF import from the source file to the files on disk. ImportFile loads the model and
// passes it to ImportModel, which checks the options, lets the build steps fill one shared Context
// and ImportResult, serialises the mesh and sums up the report. The helpers convert points,
// directions and transforms to engine axes by negating z, and make names legal and unique without
// regard to case. WriteResult and ReportText work from the finished result, so they need an import
// that returned true.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void CheckExtensions(const tinygltf::Model& model, ImportReport* report) {
  static const char* const kHarmless[] = {"KHR_mesh_quantization", "KHR_materials_emissive_strength",
                                          "KHR_materials_unlit", "KHR_lights_punctual",
                                          "KHR_texture_transform"};
  for (const std::string& e : model.extensionsRequired) {
    // A required extension outside the list stops the import, because the file declares that it
    // cannot be read properly without it. One that is merely used passes silently, apart from the
    // texture transforms below.
    if (std::find(std::begin(kHarmless), std::end(kHarmless), e) == std::end(kHarmless)) {
      throw BadInput("the file needs the glTF extension " + e + ", which this import does not read");
    }
  }
  for (const std::string& e : model.extensionsUsed) {
    if (e == "KHR_texture_transform") report->warnings.push_back("texture transforms (KHR_texture_transform) are not imported");
  }
}

}  // namespace

// Gives "node 3 (Hip)", or "node 3" when the name is empty. node must be a valid index; it is not
// checked.
std::string Context::NodeLabel(int node) const {
  const std::string& name = model.nodes[static_cast<size_t>(node)].name;
  return "node " + std::to_string(node) + (name.empty() ? "" : " (" + name + ")");
}

// Example: (1, 2, 3) at scale 100 becomes (100, 200, -300). The product is taken in double and
// rounded to float once.
math::Vec3 ToEnginePoint(V3 p, double scale) {
  return {static_cast<float>(p.x * scale), static_cast<float>(p.y * scale),
          static_cast<float>(-p.z * scale)};
}

// Takes no scale, so a unit vector keeps its length.
math::Vec3 ToEngineDirection(V3 d) {
  return {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(-d.z)};
}

// scaled is set to true when scale is found but is not reset otherwise, so the caller must
// initialise it. The scale is reported, not applied. For the rotation, a quarter turn about x,
// (0.707, 0, 0, 0.707), becomes (-0.707, 0, 0, 0.707), while a turn about z stays as it is.
void ToEngineTransform(const M4& m, double scale, math::Quaternion* rotation, math::Vec3* position,
                       bool* scaled) {
  Rigid parts;
  // A matrix that cannot be split still yields a position, taken from its fourth column, with a
  // default rotation.
  if (!Decompose(m, &parts)) {
    *scaled = true;
    *rotation = {};
    *position = ToEnginePoint({m(0, 3), m(1, 3), m(2, 3)}, scale);
    return;
  }
  // The tolerance absorbs rounding from the split: a factor of 1.0005 counts as unscaled, 1.002
  // does not.
  if (std::fabs(parts.scale.x - 1) > 1e-3 || std::fabs(parts.scale.y - 1) > 1e-3 ||
      std::fabs(parts.scale.z - 1) > 1e-3) {
    *scaled = true;
  }
  // Mirroring z turns a rotation about (x, y, z) by a into one about (x, y, -z) by -a.
  const Q q = parts.rotation;
  *rotation = {static_cast<float>(-q.x), static_cast<float>(-q.y), static_cast<float>(q.z),
               static_cast<float>(q.w)};
  *position = ToEnginePoint(parts.translation, scale);
}

// Works byte by byte, so a character of several UTF-8 bytes may become several underscores; "Left
// arm" gives "Left_arm". Different names can end up equal, and callers that need them distinct
// have to check that themselves.
std::string SafeName(const std::string& name, size_t max) {
  std::string out;
  for (char ch : name) {
    // isalnum is undefined for negative values, which a plain char above 127 may have.
    const auto u = static_cast<unsigned char>(ch);
    out += std::isalnum(u) || ch == '_' || ch == '-' || ch == '.' ? ch : '_';
  }
  if (out.empty()) out = "unnamed";
  if (out.size() > max) out.resize(max);
  return out;
}

// Unlike SafeName this keeps spaces and other characters, replacing just NUL bytes. The chosen
// name is added to used, so passing the same list again keeps later names distinct from it. max
// must leave room for the number suffix.
std::string UniqueName(const std::string& name, size_t max, std::vector<std::string>* used) {
  std::string base = name;
  std::replace(base.begin(), base.end(), '\0', '_');
  if (base.size() > max) base.resize(max);
  std::string candidate = base;
  for (int n = 2;; ++n) {
    const bool taken = std::any_of(used->begin(), used->end(),
                                   [&](const std::string& u) { return SameIgnoringCase(u, candidate); });
    if (!taken) break;
    const std::string suffix = "_" + std::to_string(n);
    // The base is shortened to make room, so the limit holds with the suffix too: with max 8 and
    // "Shoulder" taken, the next candidate is "Should_2".
    candidate = base.substr(0, std::min(base.size(), max - suffix.size())) + suffix;
  }
  used->push_back(candidate);
  return candidate;
}

// Callers must refer to the file by the returned name, which can differ from the one asked for. If
// "Skin.png" exists, "skin.png" splits into "skin" and ".png" and is stored as "skin_2.png".
std::string AddFile(Context& c, const std::string& name, std::vector<uint8_t> bytes) {
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  const std::string stem = SafeName(name.substr(0, name.size() - ext.size()), kMaxFileName - ext.size());
  // Unique by stem and extension together.
  std::string file = stem + ext;
  for (int n = 2; std::any_of(c.file_names.begin(), c.file_names.end(),
                              [&](const std::string& u) { return SameIgnoringCase(u, file); });
       ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // The number goes before the extension, so the file type stays recognisable, also to the
    // texture count in ImportModel.
    file = stem.substr(0, std::min(stem.size(), kMaxFileName - ext.size() - suffix.size())) + suffix + ext;
  }
  c.file_names.push_back(file);
  c.result->files.push_back({file, std::move(bytes)});
  return file;
}

bool ImportModel(const tinygltf::Model& model, const ImportOptions& options, ImportResult* result,
                 std::string* error) {
  *result = ImportResult{};
  // A name passes if SafeName would leave it unchanged, which tests the characters and the length
  // of 64 in one go.
  if (options.name.empty() || SafeName(options.name, 64) != options.name) {
    *error = "the name must be up to 64 letters, digits, '_', '-' or '.'";
    return false;
  }
  // Written as !(scale > 0) so that NaN is refused as well; isfinite then catches infinity.
  if (!(options.scale > 0) || !std::isfinite(options.scale) || options.fps < 1 || options.fps > 1000) {
    *error = "the scale must be above 0 and the key rate 1 to 1000 a second";
    return false;
  }
  try {
    Context c(model, options, result);
    CheckExtensions(model, &result->report);
    // Reserved before the build steps run, so that AddFile cannot give the mesh's name to another
    // file.
    c.file_names.push_back(options.name + ".EMD");
    c.animations = ReadAnimations(model, c.graph, options.max_keys, options.max_morph_values,
                                  &result->report.warnings);
    BuildSkeleton(c);
    BuildMaterials(c);
    BuildObjects(c);
    BuildClips(c);
    if (result->mesh.objects.empty()) throw BadInput("the scene holds no triangles");
    // The mesh can be serialised only after the build steps have filled it, so its file is put in
    // front afterwards to keep it first in the list.
    result->files.insert(result->files.begin(), {options.name + ".EMD", WriteEmd(result->mesh)});
  } catch (const BadInput& e) {
    *error = e.what();
    return false;
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    return false;
  }
  ImportReport& r = result->report;
  // These totals are counted from the finished mesh and files, so they match what is written.
  r.objects = result->mesh.objects.size();
  for (const EmdObject& o : result->mesh.objects) {
    r.source_vertices += o.vertices.size();
    for (const EmdSubset& s : o.subsets) r.triangles += s.triangles.size();
  }
  for (const OutputFile& f : result->files) {
    // The match is case-sensitive and wants at least one character before the extension.
    const std::string ext = f.name.size() > 4 ? f.name.substr(f.name.size() - 4) : "";
    if (ext == ".png" || ext == ".jpg") {
      ++r.texture_files;
      r.texture_bytes += f.bytes.size();
    }
  }
  return true;
}

bool ImportFile(const std::string& path, const ImportOptions& options, ImportResult* result,
                std::string* error) {
  tinygltf::Model model;
  std::vector<std::string> warnings;
  try {
    if (!LoadFile(path, options.limits, &model, error, &warnings)) return false;
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    return false;
  }
  if (!ImportModel(model, options, result, error)) return false;
  // ImportModel clears the result when it starts, so the loader's warnings are held aside and put
  // in front once it has succeeded.
  result->report.warnings.insert(result->report.warnings.begin(), warnings.begin(), warnings.end());
  return true;
}

bool WriteResult(const ImportResult& result, const std::string& dir, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string pattern = (fs::path(dir) / ".kelvo-import-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards. The
  // folder sits inside dir because a rename cannot cross file systems.
  if (ec || mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a folder in " + dir;
    return false;
  }
  const fs::path temp = pattern;
  // The message is built before the call, so ec.message() is read before remove_all overwrites ec.
  auto fail = [&](const std::string& why) {
    fs::remove_all(temp, ec);
    *error = why;
    return false;
  };
  // All files are written before the first is moved, so a full disk at this stage leaves the
  // existing files in dir untouched.
  for (const OutputFile& f : result.files) {
    if (!SaveBytes((temp / f.name).string(), f.bytes)) return fail("cannot write " + (temp / f.name).string());
  }
  for (const OutputFile& f : result.files) {
    // Replaces a file of the same name in dir.
    fs::rename(temp / f.name, fs::path(dir) / f.name, ec);
    if (ec) return fail("cannot move " + f.name + " into " + dir + ": " + ec.message());
  }
  fs::remove_all(temp, ec);
  return true;
}

std::string ReportText(const ImportResult& result, const std::string& dir) {
  const ImportReport& r = result.report;
  size_t gpu = 0;
  std::ostringstream out;
  out << "objects " << r.objects << ":";
  for (const EmdObject& o : result.mesh.objects) {
    size_t triangles = 0, corners = 0;
    // Distinct (normal, UV 0, UV 1) corners per vertex, as the saver counts them.
    std::vector<std::vector<std::array<int32_t, 3>>> seen(o.vertices.size());
    for (const EmdSubset& s : o.subsets) {
      triangles += s.triangles.size();
      for (const EmdTriangle& t : s.triangles) {
        for (size_t j = 0; j < 3; ++j) {
          auto& list = seen[static_cast<size_t>(t.vertex[j])];
          // Compares indices, not values, with -1 for a UV layer the triangle lacks. A cube with 8
          // vertices, three face normals at each and one UV per face corner gives 8 * 3 = 24
          // drawn.
          const std::array<int32_t, 3> k{t.normal[j], t.uv.size() > 0 ? t.uv[0][j] : -1,
                                         t.uv.size() > 1 ? t.uv[1][j] : -1};
          if (std::find(list.begin(), list.end(), k) == list.end()) list.push_back(k);
        }
      }
    }
    for (const auto& list : seen) corners += list.size();
    gpu += corners;
    out << " " << o.name << " (" << o.vertices.size() << " vertices, " << corners << " drawn, "
        << triangles << " triangles, " << o.subsets.size()
        << (o.subsets.size() == 1 ? " material)" : " materials)");
  }
  out << "\nvertices " << r.source_vertices << " (" << gpu << " drawn), triangles " << r.triangles
      << ", materials " << result.mesh.materials.size() << "\n";
  out << "bones " << r.bones << "\n";
  out << "locators " << r.locators.size();
  // The colon comes with the first entry, so an empty list prints just "locators 0"; two entries
  // print like "locators 2: 0 hand, 1 head".
  for (size_t i = 0; i < r.locators.size(); ++i) out << (i ? ", " : ": ") << i << " " << r.locators[i];
  out << "\nclips " << r.clips.size();
  for (size_t i = 0; i < r.clips.size(); ++i) {
    const ClipSummary& c = r.clips[i];
    out << (i ? ", " : ": ") << c.file << " (" << c.duration_ms << " ms, " << c.keys << " keys, node "
        << c.graph_node;
    if (c.events > 0) out << ", " << c.events << (c.events == 1 ? " event" : " events");
    out << ")";
  }
  out << "\ntextures " << r.texture_files << " files, " << r.texture_bytes << " bytes\n";
  out << "wrote " << result.files.size() << " files to " << dir << "\n";
  return out.str();
}

}  // namespace kelvo::meshio::gltf

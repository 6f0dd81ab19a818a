// The import command: arguments, the import, warnings to stderr, the report to stdout.
#include "kelvo-mesh/import_command.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "kelvo-mesh/gltf/gltf_import.h"

namespace kelvo::meshio {
namespace {

// Carries out the import subcommand from its arguments to the exit code. ImportCommand collects
// the options in one pass, fills in a missing name from the model's path, and hands everything to
// ImportFile; the output folder comes into play only after that has succeeded, when WriteResult
// and the report use it. Argument errors return through ImportUsage, whose 2 becomes the exit
// code.
int ImportUsage(const std::string& why) {
  if (!why.empty()) std::cerr << "kelvo-mesh import: " << why << "\n";
  std::cerr << "usage: kelvo-mesh import MODEL.glb|MODEL.gltf --out DIR [--name NAME] [--scale S] [--fps F]\n"
               "                         [--clip-path PATH]\n";
  return 2;
}

// The text has to be a finite number from end to end: an empty text, "3x", "inf" and "nan" are
// refused. *out is overwritten even then, so use it only after true.
bool Number(const std::string& text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && std::isfinite(*out);
}

// Only the last dot cuts, so "models/ship.v2.glb" gives "ship.v2". A name that merely starts with
// a dot, like ".glb", is kept whole.
std::string Stem(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

int ImportCommand(int argc, char** argv) {
  gltf::ImportOptions options;
  std::string model, out;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i past the value so that the loop does not read it again as an argument.
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string text;
    double number = 0;
    if (arg == "--out") {
      if (!value(&out)) return ImportUsage("--out wants a folder");
    } else if (arg == "--name") {
      if (!value(&options.name)) return ImportUsage("--name wants a name");
    } else if (arg == "--clip-path") {
      if (!value(&options.clip_path) || options.clip_path.empty() || options.clip_path.size() > 100) {
        return ImportUsage("--clip-path wants the clips' folder in the archive, e.g. \\Data\\Meshes\\");
      }
    } else if (arg == "--scale") {
      if (!value(&text) || !Number(text, &number) || !(number > 0)) {
        return ImportUsage("--scale wants a number above 0");
      }
      options.scale = number;
    } else if (arg == "--fps") {
      // The range is tested before the cast to int, so the conversion cannot overflow. 29.97 fails
      // because it differs from its floor, 29.
      if (!value(&text) || !Number(text, &number) || number < 1 || number > 1000 ||
          number != std::floor(number)) {
        return ImportUsage("--fps wants a whole number of keys a second, 1 to 1000");
      }
      options.fps = static_cast<int>(number);
    } else if (model.empty() && !arg.starts_with("--")) {
      model = arg;
    } else {
      return ImportUsage("unknown argument " + arg);
    }
  }
  if (model.empty()) return ImportUsage("no model file");
  if (out.empty()) return ImportUsage("no --out folder");
  if (options.name.empty()) options.name = Stem(model);

  gltf::ImportResult result;
  std::string error;
  if (!gltf::ImportFile(model, options, &result, &error)) {
    std::cerr << "kelvo-mesh import: " << model << ": " << error << "\n";
    return 2;
  }
  // Printed before writing, so the warnings are seen even when WriteResult fails.
  for (const std::string& w : result.report.warnings) std::cerr << "kelvo-mesh import: warning: " << w << "\n";
  if (!gltf::WriteResult(result, out, &error)) {
    std::cerr << "kelvo-mesh import: " << error << "\n";
    return 1;
  }
  std::cout << model << ":\n" << gltf::ReportText(result, out);
  return 0;
}

}  // namespace kelvo::meshio

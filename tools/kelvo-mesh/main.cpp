// kelvo-mesh: tools for mesh, clip and track files.
//   kelvo-mesh info FILE     lists what FILE holds (.EMD, .ESA, .EFA or .eap)
//   kelvo-mesh track [options] KEYS.txt
//                            prints the scene file's Node element of a track through the
//                            key points of KEYS.txt (see track_text.h for the text)
//   kelvo-mesh import MODEL.glb|MODEL.gltf --out DIR [--name NAME] [--scale S] [--fps F]
//                            turns a glTF 2.0 model into EMD, ESA, EFA, textures and an
//                            example graph (docs/authoring.md)
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "import_command.h"
#include "mesh_info.h"
#include "track_text.h"

namespace {

// Picks a subcommand from the first argument and returns its result as the exit code. Track runs
// here, while import and info are passed on to ImportCommand and DescribeFile. Results go to
// stdout and complaints to stderr, so a printed track can be redirected into a file without
// messages mixed in. Usage returns 2 so that callers can return it directly for bad arguments; a
// file that cannot be read or parsed gives 1.
int Usage() {
  std::cerr << "usage: kelvo-mesh info FILE   (FILE: .EMD, .ESA, .EFA or .eap)\n"
               "       kelvo-mesh track [--camera] [--loop] [--name NAME] [--fov DEGREES]\n"
               "                        [--start TRIGGER] [--end TRIGGER] KEYS.txt\n"
               "  KEYS.txt: a key a line, \"x y z\" and any of speed=S freeze=T turn=R\n"
               "            look=x,y,z; '#' starts a comment\n"
               "       kelvo-mesh import MODEL.glb|MODEL.gltf --out DIR [--name NAME] [--scale S]\n"
               "                         [--fps F] [--clip-path PATH]\n"
               "  writes NAME.EMD, NAME_<animation>.ESA/.EFA, NAME.eap and NAME_*.png/.jpg into DIR\n"
               "  (NAME defaults to the model's file name, S to 1, F to 30 keys a second, PATH,\n"
               "  the clips' folder in the archive as the graph names it, to \\Data\\Meshes\\)\n";
  return 2;
}

// Gathers all options before it opens the file, and prints nothing to stdout until the whole text
// has been parsed.
int Track(int argc, char** argv) {
  kelvo::meshio::TrackNodeOptions options;
  const char* file = nullptr;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as it stands and moves i past it, so "--name --loop" names the track
    // "--loop" and does not close it.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string fov;
    if (arg == "--camera") {
      options.camera = true;
    } else if (arg == "--loop") {
      options.loop = true;
    } else if (arg == "--name") {
      if (!value(&options.name)) return Usage();
    } else if (arg == "--start") {
      if (!value(&options.start_trigger)) return Usage();
    } else if (arg == "--end") {
      if (!value(&options.end_trigger)) return Usage();
    } else if (arg == "--fov") {
      if (!value(&fov)) return Usage();
      char* end = nullptr;
      options.fov = std::strtof(fov.c_str(), &end);
      // The range is written as a negation so that a NaN, which fails both comparisons, is refused
      // along with 0 and 180 themselves. "45deg" is refused because parsing stops at the d.
      if (end == fov.c_str() || *end != '\0' || !(options.fov > 0 && options.fov < 180)) {
        std::cerr << "kelvo-mesh: --fov wants degrees between 0 and 180\n";
        return 2;
      }
    } else if (file == nullptr && !arg.starts_with("--")) {
      // Points into argv, which lives as long as the program, so no copy is needed. A second bare
      // argument finds file already set and ends in Usage.
      file = argv[i];
    } else {
      return Usage();
    }
  }
  if (file == nullptr) return Usage();
  // Binary mode hands the parser the bytes as stored, without translating line ends.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "kelvo-mesh: cannot read " << file << "\n";
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::vector<kelvo::meshio::TrackKey> keys;
  std::string error;
  if (!kelvo::meshio::ParseTrackText(text, &keys, &error)) {
    std::cerr << "kelvo-mesh: " << file << ": " << error << "\n";
    return 1;
  }
  std::cout << kelvo::meshio::TrackNodeText(options, keys);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Track and import take a varying number of arguments, so they have to be handled before the
  // check for exactly one file below.
  if (argc >= 2 && std::strcmp(argv[1], "track") == 0) return Track(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "import") == 0) return kelvo::meshio::ImportCommand(argc, argv);
  // Help that was asked for counts as success, so the 2 from Usage is dropped.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage();
    return 0;
  }
  if (argc != 3 || std::strcmp(argv[1], "info") != 0) return Usage();
  std::string error;
  if (!kelvo::meshio::DescribeFile(argv[2], std::cout, &error)) {
    std::cerr << "kelvo-mesh: " << argv[2] << ": " << error << "\n";
    return 1;
  }
  return 0;
}

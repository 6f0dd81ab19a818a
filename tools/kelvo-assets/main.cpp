// kelvo-assets: draws the generated part of the media archive.
//   kelvo-assets [--fonts DIR] <out-dir>   writes the Data/... tree below out-dir
//   kelvo-assets --list                    prints each generator and the files it writes
// The output depends only on the program and the fonts: no clock, no unseeded randomness.

#include <cstdio>
#include <string>
#include <vector>

#include "generator.h"

namespace {

using kelvo::assets::AllGenerators;

int Usage() {
  std::fprintf(stderr,
               "usage: kelvo-assets [--fonts DIR] <out-dir>\n"
               "       kelvo-assets --list\n");
  return 2;
}

int List() {
  for (const auto& g : AllGenerators()) {
    std::printf("%.*s: %.*s\n", static_cast<int>(g.name.size()), g.name.data(),
                static_cast<int>(g.summary.size()), g.summary.data());
    for (const std::string& f : g.files()) std::printf("  %s\n", f.c_str());
  }
  return 0;
}

int Generate(const std::string& out_dir, const std::string& font_dir) {
  if (font_dir.empty()) {
    std::fprintf(stderr, "kelvo-assets: no font folder (give --fonts DIR)\n");
    return 1;
  }
  kelvo::assets::FontSet fonts;
  std::string error;
  if (!fonts.Load(font_dir, &error)) {
    std::fprintf(stderr, "kelvo-assets: %s (the DejaVu fonts are needed)\n", error.c_str());
    return 1;
  }
  kelvo::assets::AssetContext context(out_dir, fonts);
  for (const auto& g : AllGenerators()) {
    if (!g.run(context)) {
      std::fprintf(stderr, "kelvo-assets: %.*s failed: %s\n", static_cast<int>(g.name.size()),
                   g.name.data(), context.error().c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string font_dir = KELVO_ASSETS_FONT_DIR;
  std::string out_dir;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--list") return args.size() == 1 ? List() : Usage();
    if (args[i] == "--fonts" && i + 1 < args.size()) {
      font_dir = args[++i];
    } else if (!args[i].empty() && args[i][0] != '-' && out_dir.empty()) {
      out_dir = args[i];
    } else {
      return Usage();
    }
  }
  return out_dir.empty() ? Usage() : Generate(out_dir, font_dir);
}

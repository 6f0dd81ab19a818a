/*
 * Loads the four fonts the pictures draw with, puts encoded bytes on disk below the output folder,
 * and lists the generators in running order.
 */
#include "generator.h"

#include <fstream>

namespace kelvo::assets {

namespace fs = std::filesystem;

bool FontSet::Load(const fs::path& dir, std::string* error) {
  // Stops at the first font that fails, so the later ones stay unloaded.
  return sans.Load(dir / "DejaVuSans.ttf", error) &&
         sans_bold.Load(dir / "DejaVuSans-Bold.ttf", error) &&
         serif.Load(dir / "DejaVuSerif.ttf", error) &&
         serif_bold.Load(dir / "DejaVuSerif-Bold.ttf", error);
}

bool AssetContext::Write(std::string_view archive_path, const std::vector<uint8_t>& bytes) {
  fs::path path = out_dir_ / fs::path(archive_path);
  // Checked before the file is opened, because truncation would wipe an earlier good copy.
  if (bytes.empty()) {
    error_ = "nothing encoded for " + std::string(archive_path);
    return false;
  }
  std::error_code ec;
  // A folder that can't be made surfaces below, when the stream fails to open.
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk is caught by the test that follows.
  out.close();
  if (!out) {
    error_ = "cannot write " + path.string();
    return false;
  }
  written_.emplace_back(archive_path);
  return true;
}

std::vector<Generator> AllGenerators() {
  return {DigitsGenerator(),       LoaderGenerator(), PreviewGenerator(), DialogPicturesGenerator(),
          BackdropGenerator(),      EditorMeshesGenerator(), OceanTexturesGenerator(),
          SkyGenerator(),           BuoyGenerator(),         ParticleGenerator(),
          SoundsGenerator(),        ShipSoundsGenerator(),   TerrainTexturesGenerator(),
          ShipEffectsGenerator()};
}

}  // namespace kelvo::assets

#pragma once
// The asset generators: each one has a name, a line saying what it makes, the archive
// paths it writes and a function that draws and writes them. main.cpp runs them in the
// order of AllGenerators(); adding a generator means adding it to that list.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "font.h"

namespace kelvo::assets {

// The fonts the pictures use, all from the DejaVu core set.
struct FontSet {
  Font sans;
  Font sans_bold;
  Font serif;
  Font serif_bold;

  bool Load(const std::filesystem::path& dir, std::string* error);
};

// Where a generator writes and what it may use.
class AssetContext {
 public:
  AssetContext(std::filesystem::path out_dir, const FontSet& fonts)
      : out_dir_(std::move(out_dir)), fonts_(fonts) {}

  const FontSet& fonts() const { return fonts_; }
  // Writes bytes at an archive path ("Data/Digits/digit_0.JPG") below the output folder.
  // Empty data (a failed encode) is an error too.
  bool Write(std::string_view archive_path, const std::vector<uint8_t>& bytes);
  const std::string& error() const { return error_; }
  const std::vector<std::string>& written() const { return written_; }

 private:
  std::filesystem::path out_dir_;
  const FontSet& fonts_;
  std::string error_;
  std::vector<std::string> written_;
};

struct Generator {
  std::string_view name;
  std::string_view summary;
  std::vector<std::string> (*files)();
  bool (*run)(AssetContext& context);
};

Generator BackdropGenerator();
Generator DigitsGenerator();
Generator LoaderGenerator();
Generator PreviewGenerator();
Generator DialogPicturesGenerator();
Generator EditorMeshesGenerator();
Generator OceanTexturesGenerator();
Generator ParticleGenerator();
Generator SkyGenerator();
Generator BuoyGenerator();
Generator SoundsGenerator();
Generator ShipSoundsGenerator();
Generator ShipEffectsGenerator();
Generator TerrainTexturesGenerator();

std::vector<Generator> AllGenerators();

}  // namespace kelvo::assets

#pragma once
// Text for the generated pictures: a TrueType font read from a file and drawn into a
// coverage mask through stb_truetype, with optional letter spacing. UTF-8 input.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "raster.h"

namespace kelvo::assets {

// Ink rectangle of a run of text, in pixels relative to its pen start and baseline.
struct TextBounds {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
};

class Font {
 public:
  Font();
  ~Font();
  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;

  bool Load(const std::filesystem::path& file, std::string* error);
  bool loaded() const;

  // Sizes are the em size in pixels; tracking is extra space after each character;
  // stretch widens the letters (and their advances) by that factor.
  float Advance(std::string_view text, float em, float tracking = 0, float stretch = 1) const;
  TextBounds Ink(std::string_view text, float em, float tracking = 0, float stretch = 1) const;
  // Draws with the pen starting at x and the baseline at y (subpixel positions kept).
  void Draw(Mask& mask, std::string_view text, float x, float y, float em, float tracking = 0,
            float stretch = 1) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::vector<uint32_t> DecodeUtf8(std::string_view text);

}  // namespace kelvo::assets

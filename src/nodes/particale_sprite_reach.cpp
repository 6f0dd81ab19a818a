/*
 * Finds how far from the centre a sprite texture has texels that are not clear, so that sprites
 * can be drawn as smaller squares. SpriteReachOf decodes the texture's file once and passes the
 * pixels to MeasureSpriteReach, which fills one reach per mip level; ForPixels then picks the
 * level that fits a sprite's size on screen. Where nothing could be measured the reach stays 1,
 * which draws the whole square.
 */
#include "nodes/particale_sprite_reach.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/image/image.h"

namespace kelvo::scene {

float TSpriteReach::ForPixels(float across, float high) const {
  if (width <= 0 || height <= 0 || !(across > 0) || !(high > 0)) return 1.0f;
  // The axis with more texels per pixel decides. A 64 texel texture on 16 pixels gives 4, so lod 2
  // and entry 4.
  const float texels_per_pixel = std::max(static_cast<float>(width) / across,
                                          static_cast<float>(height) / high);
  // Magnified, only level 0 is read; minified, levels floor(lod) and the one below it.
  const float lod = std::log2(texels_per_pixel);
  int level = 1;
  if (lod > 0) level = lod < kLevels ? static_cast<int>(lod) + 2 : kLevels - 1;
  // A lod of 14 or more would point past the last entry without this limit.
  return upTo[static_cast<size_t>(std::min(level, kLevels - 1))];
}

TSpriteReach MeasureSpriteReach(const uint8_t* bgra, int width, int height) {
  TSpriteReach r;
  if (bgra == nullptr || width <= 0 || height <= 0) return r;
  r.width = width;
  r.height = height;
  std::vector<uint8_t> seen(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < seen.size(); ++i) seen[i] = bgra[4 * i + 3] != 0 ? 1 : 0;
  int w = width, h = height;
  float reach = 0.0f;
  for (int level = 0; level < TSpriteReach::kLevels; ++level) {
    // An empty range to start with; x1 stays -1 when the whole level is clear.
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (seen[static_cast<size_t>(y) * w + x] == 0) continue;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
    if (x1 >= 0) {
      // Texel i is read by samples at u in [(i - 0.5) / w, (i + 1.5) / w); a corner at x
      // half sizes samples u = (1 + x) / 2.
      const float rx = std::max(1.0f - 2.0f * (x0 - 0.5f) / w, 2.0f * (x1 + 1.5f) / w - 1.0f);
      const float ry = std::max(1.0f - 2.0f * (y0 - 0.5f) / h, 2.0f * (y1 + 1.5f) / h - 1.0f);
      // One reach serves both axes, so the wider one counts. A texel at the border gives more than
      // 1, hence the cap.
      reach = std::max(reach, std::min(1.0f, std::max(rx, ry)));
    }
    r.upTo[static_cast<size_t>(level)] = reach;
    if (w == 1 && h == 1) {
      // The chain ends at 1 x 1, but ForPixels may still ask for a higher level.
      for (int k = level + 1; k < TSpriteReach::kLevels; ++k) r.upTo[static_cast<size_t>(k)] = reach;
      break;
    }
    // The next level: a texel not clear where any of the (up to) 2 x 2 above it is not.
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<uint8_t> next(static_cast<size_t>(nw) * static_cast<size_t>(nh), 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (seen[static_cast<size_t>(y) * w + x] == 0) continue;
        // With an odd size the last row or column folds into its neighbour: at w 5, x 4 lands in
        // texel 1 instead of outside.
        next[static_cast<size_t>(std::min(y / 2, nh - 1)) * nw + std::min(x / 2, nw - 1)] = 1;
      }
    }
    seen.swap(next);
    w = nw;
    h = nh;
  }
  return r;
}

const TSpriteReach& SpriteReachOf(const render::TTextureRef& texture) {
  static const TSpriteReach kWhole;
  // Keyed by file: emitters share textures, and a file is read and decoded only once.
  static std::map<std::string, TSpriteReach> measured;
  render::TTextureLibrary& library = render::TTextureLibrary::Instance();
  const render::TTextureEntry* entry = library.Entry(texture.index);
  // Nothing is stored here, so a texture that loads later can still be measured.
  if (entry == nullptr || entry->texture == nullptr || entry->list != 0) return kWhole;
  const std::string key = std::string(entry->folder) + entry->name;
  if (auto it = measured.find(key); it != measured.end()) return it->second;
  // Stored as the whole square before reading, so a failed file is not tried again. Map entries do
  // not move, so the returned reference stays valid as others are added.
  TSpriteReach& reach = measured[key];
  std::vector<uint8_t> file;
  image::ImageData data;
  if (!library.ReadFile(entry->name, entry->folder, &file) ||
      !image::DecodeImage(file.data(), file.size(), &data, nullptr) ||
      data.info.kind != gfx::TextureKind::Texture2D || data.info.mip_levels != 1 || data.info.format != gfx::Format::A8R8G8B8 ||
      data.levels.empty() || data.info.width != entry->texture->width() ||
      data.info.height != entry->texture->height() ||
      entry->texture->format() != gfx::Format::A8R8G8B8) {
    return reach;
  }
  const std::vector<uint8_t>& top = data.levels[0];
  // The measurement reads four bytes for each texel, so shorter data must not reach it.
  if (top.size() < static_cast<size_t>(data.info.width) * data.info.height * 4) return reach;
  reach = MeasureSpriteReach(top.data(), data.info.width, data.info.height);
  return reach;
}

}  // namespace kelvo::scene

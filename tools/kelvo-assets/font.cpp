/*
 * Measures and draws UTF-8 text through stb_truetype. A font must be loaded first; until then
 * measuring returns zeros and drawing does nothing. Measuring and drawing share one walk that
 * decodes the text and advances a pen, so for the same size, tracking and stretch the measured
 * positions agree with the drawn ones.
 */
#include "font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace kelvo::assets {

// The font info keeps a pointer into the bytes, so both live together and the bytes must not
// change once it is initialised.
struct Font::Impl {
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
};

Font::Font() = default;
// Defaulted here because unique_ptr needs the complete Impl to delete it.
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

bool Font::Load(const std::filesystem::path& file, std::string* error) {
  // Dropping the old font first means a failed load leaves the object unloaded, not holding the
  // earlier font.
  impl_.reset();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "cannot open font " + file.string();
    return false;
  }
  auto impl = std::make_unique<Impl>();
  impl->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  int offset = stbtt_GetFontOffsetForIndex(impl->bytes.data(), 0);
  if (impl->bytes.size() < 12 || offset < 0 ||
      !stbtt_InitFont(&impl->info, impl->bytes.data(), offset)) {
    *error = "not a TrueType font: " + file.string();
    return false;
  }
  impl_ = std::move(impl);
  return true;
}

bool Font::loaded() const {
  return impl_ != nullptr;
}

// A malformed or cut-off sequence yields U+FFFD and skips one byte, so decoding picks up again at
// the next valid lead byte.
std::vector<uint32_t> DecodeUtf8(std::string_view text) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) ok = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For E2 82 AC it leaves 2, and the loop then
    // makes 0x82 and 0x20AC.
    uint32_t cp = extra == 0 ? b : (b & (0x3Fu >> extra));
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

namespace {

// Calls visit(codepoint, pen_x) for each character, advancing by the font's widths, kerning
// and the tracking.
template <typename Visit>
float Walk(const stbtt_fontinfo& info, std::string_view text, float scale, float tracking,
           Visit visit) {
  std::vector<uint32_t> cps = DecodeUtf8(text);
  float pen = 0;
  for (size_t i = 0; i < cps.size(); ++i) {
    int cp = static_cast<int>(cps[i]);
    visit(cp, pen);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, cp, &advance, &bearing);
    pen += static_cast<float>(advance) * scale;
    if (i + 1 < cps.size()) {
      pen += static_cast<float>(
                 stbtt_GetCodepointKernAdvance(&info, cp, static_cast<int>(cps[i + 1]))) *
             scale;
      // Tracking goes between characters only, so three characters get it twice; stretch does not
      // scale it.
      pen += tracking;
    }
  }
  return pen;
}

}  // namespace

float Font::Advance(std::string_view text, float em, float tracking, float stretch) const {
  if (!impl_) return 0;
  float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, em);
  return Walk(impl_->info, text, scale * stretch, tracking, [](int, float) {});
}

TextBounds Font::Ink(std::string_view text, float em, float tracking, float stretch) const {
  TextBounds b;
  if (!impl_) return b;
  float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, em);
  float sx = scale * stretch;
  bool any = false;
  Walk(impl_->info, text, sx, tracking, [&](int cp, float pen) {
    int x0, y0, x1, y1;
    // A glyph without an outline, such as a space, adds no ink, but the walk still advances past
    // it.
    if (!stbtt_GetCodepointBox(&impl_->info, cp, &x0, &y0, &x1, &y1)) return;
    float l = pen + static_cast<float>(x0) * sx, r = pen + static_cast<float>(x1) * sx;
    // Font y points up and picture y down, so the top edge is the negated y1.
    float t = -static_cast<float>(y1) * scale, btm = -static_cast<float>(y0) * scale;
    // The first inked glyph replaces the zero bounds; merging with them would wrongly include the
    // pen's origin.
    if (!any) b = {l, t, r, btm};
    b = {std::min(b.left, l), std::min(b.top, t), std::max(b.right, r), std::max(b.bottom, btm)};
    any = true;
  });
  return b;
}

void Font::Draw(Mask& mask, std::string_view text, float x, float y, float em, float tracking,
                float stretch) const {
  if (!impl_) return;
  const stbtt_fontinfo& info = impl_->info;
  float scale = stbtt_ScaleForMappingEmToPixels(&info, em);
  float sx = scale * stretch;
  Walk(info, text, sx, tracking, [&](int cp, float pen) {
    // The whole pixel places the bitmap and the fraction goes to the rasteriser: 10.3 becomes
    // column 10 with a shift of 0.3.
    float gx = x + pen, fx = std::floor(gx), fy = std::floor(y);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBoxSubpixel(&info, cp, sx, scale, gx - fx, y - fy, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    std::vector<unsigned char> glyph(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Scales and shifts must match those of the box call above, since that box sized the buffer.
    stbtt_MakeCodepointBitmapSubpixel(&info, glyph.data(), w, h, w, sx, scale, gx - fx, y - fy, cp);
    int ox = static_cast<int>(fx) + x0, oy = static_cast<int>(fy) + y0;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        int px = ox + i, py = oy + j;
        if (px < 0 || py < 0 || px >= mask.width() || py >= mask.height()) continue;
        float c = static_cast<float>(glyph[static_cast<size_t>(j * w + i)]) / 255.0f;
        // Overlapping glyphs add their coverage, capped at 1.
        mask.at(px, py) = std::min(1.0f, mask.at(px, py) + c);
      }
    }
  });
}

}  // namespace kelvo::assets

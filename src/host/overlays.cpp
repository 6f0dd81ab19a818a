// CSSWrapper: the loading screen, the clock and the frames-per-second counter, drawn as
// textured screen quads over everything else.
#include <cstdio>

#include "host/saver.h"
#include "media/log.h"
#include "platform/sys/clock.h"
#include "render/render_device.h"
#include "render/vertex_buffer_pool.h"
#include "render/view_camera.h"

namespace kelvo::host {
namespace {

using gfx::RS;

constexpr const char* kDigitFolder = "Data\\Digits\\";
// A glyph number is an index into this list: each digit stands at its own value, and the constants
// below name the other five. Reordering the files means changing those constants too.
constexpr const char* kDigitFiles[CSSWrapper::kDigitCount] = {
    "digit_0.JPG",    "digit_1.JPG",   "digit_2.JPG", "digit_3.JPG", "digit_4.JPG",
    "digit_5.JPG",    "digit_6.JPG",   "digit_7.JPG", "digit_8.JPG", "digit_9.JPG",
    "digit_ddot.JPG", "digit_dot.JPG", "digit_A.JPG", "digit_M.JPG", "digit_P.JPG"};
constexpr int kColon = 10;
constexpr int kDot = 11;
constexpr int kLetterA = 12;
constexpr int kLetterM = 13;
constexpr int kLetterP = 14;

constexpr const char* kLoaderFolder = "Data\\Notification\\";
// The full-screen picture comes first, then the four corners in the order of the corners and
// pivots tables in ShowLoadingScreen.
constexpr const char* kLoaderFiles[5] = {"Loader.jpg", "loader_lu.tga", "loader_ld.tga",
                                         "loader_ru.tga", "loader_rd.tga"};

constexpr uint32_t kGlyphColour = 0xFFFFFFFFu;
// Sizes and places are fractions of a 4:3 screen. At 640 x 480 a glyph is about 23.7 pixels wide
// and 23 high, so nearly square.
constexpr float kGlyphHeight = 0.048f;
constexpr float kGlyphWidth = 0.037f;
constexpr float kAdvanceFactor = 1.0f;
// Eight glyphs from here end at 0.7 + 8 * 0.037 = 0.996, just inside the right edge.
constexpr float kClockX = 0.7f;
constexpr float kClockY = 0.92f;
constexpr float kCounterX = 0.01f;
constexpr float kCounterY = 0.01f;
constexpr float kGlyphDepth = 0.75f;

constexpr float kCornerWidth = 0.25f;
constexpr float kCornerHeight = 0.16666667f;


// Two triangles in a strip use the buffer's four vertices. The caller must already have filled the
// buffer and set the texture and the blend states.
void DrawQuad(int buffer) {
  render::TVertexBufferPool::Instance().BindVertexBuffer(0, buffer);
  render::TRenderDevice::Instance().DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
}

}  // namespace

// Gives one glyph number for each of ten places, with -1 for a place that stays empty; in 24-hour
// style the last two are -1. For 13:05:09 in 12-hour style the places hold -1, 1, colon, 0, 5,
// colon, 0, 9, P, M. Hours are expected as 0 to 23.
std::array<int, 10> ClockGlyphs(int hour, int minute, int second, bool style_24h) {
  std::array<int, 10> g;
  g.fill(-1);
  int shown_hour = hour;
  bool pm = false;
  if (!style_24h) {
    pm = hour >= 12;
    // Midnight and noon both show 12: hour 0 becomes 12 with A, hour 12 stays 12 with P, and hour
    // 13 becomes 1 with P.
    shown_hour = hour % 12 == 0 ? 12 : hour % 12;
  }
  g[0] = shown_hour / 10;
  g[1] = shown_hour % 10;
  g[2] = kColon;
  g[3] = minute / 10;
  g[4] = minute % 10;
  g[5] = kColon;
  g[6] = second / 10;
  g[7] = second % 10;
  if (!style_24h) {
    if (g[0] == 0) g[0] = -1;  // no leading zero
    g[8] = pm ? kLetterP : kLetterA;
    g[9] = kLetterM;
  }
  return g;
}

void CSSWrapper::LoadDigitTextures() {
  render::TTextureLibrary& library = render::TTextureLibrary::Instance();
  for (int i = 0; i < kDigitCount; ++i)
    digits_[i] = library.LoadTexture(kDigitFiles[i], kDigitFolder);
  TLog::Instance().Write("Load Digit textures complete");
}

// Also creates overlay_buffer_, the one quad that the clock and the counter refill later, so it
// has to run before the first DrawOverlays.
void CSSWrapper::ShowLoadingScreen() {
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  render::TTextureLibrary& library = render::TTextureLibrary::Instance();
  render::TRenderDevice& d = render::TRenderDevice::Instance();

  pool.CreateVertexBuffer(overlay_buffer_, pool.LayoutScreen, 4);
  if (auto* v = static_cast<render::TScreenVertex*>(pool.LockVertexBuffer(overlay_buffer_))) {
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    // All positions are zero for now; FillScreenQuad sets place, size and texture corners before
    // each draw.
    for (int i = 0; i < 4; ++i) v[i] = {0, 0, 0.99f, 0.5f, 0xFFFFFFFFu, uv[i][0], uv[i][1]};
    pool.UnlockVertexBuffer(overlay_buffer_);
  }
  for (int i = 0; i < 5; ++i) loader_[i] = library.LoadTexture(kLoaderFiles[i], kLoaderFolder);
  TLog::Instance().Write("Load Loading Texture complete.");

  // Top-left, bottom-left, top-right, bottom-right: where each sits on a 4:3 screen and
  // the corner it keeps to on any other.
  const float corners[4][2] = {{0, 0}, {0, 0.8333333f}, {0.75f, 0}, {0.75f, 0.8333333f}};
  const float pivots[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const render::TViewCamera& camera = render::TViewCamera::Instance();
  // The background quad spans the whole screen whatever its shape; only the part of the picture it
  // shows depends on the two aspects.
  const render::TTexRect fill = camera.Cover(library.PictureAspect(loader_[0]));
  for (int pass = 0; pass < 2; ++pass) {  // both buffers of a swap chain show it
    // Only depth is cleared, as the background picture then covers the whole screen.
    d.Clear(0, nullptr, gfx::kClearDepth, 0, 1.0f, 0);
    d.BeginScene();
    d.SetRenderState(RS::ZEnable, 0);
    library.SetTexture(0, loader_[0]);
    pool.FillScreenQuad(overlay_buffer_, 0, 0, 1, 1, kGlyphColour, fill.u0, fill.v0, fill.u1,
                        fill.v1, kGlyphDepth);
    DrawQuad(overlay_buffer_);
    // Blending starts after the background, so only the four corner pictures are mixed in by their
    // alpha. It is switched off again below, which the second pass relies on for its background.
    d.SetRenderState(RS::AlphaBlendEnable, 1);
    d.SetRenderState(RS::AlphaRef, 1);
    d.SetRenderState(RS::SrcBlend, gfx::Blend::SrcAlpha);
    d.SetRenderState(RS::DestBlend, gfx::Blend::InvSrcAlpha);
    for (int c = 0; c < 4; ++c) {
      library.SetTexture(0, loader_[c + 1]);
      const render::TScreenRect r = camera.Place(
          {corners[c][0], corners[c][1], kCornerWidth, kCornerHeight}, pivots[c][0], pivots[c][1]);
      pool.FillScreenQuad(overlay_buffer_, r.x, r.y, r.w, r.h, kGlyphColour, 0, 0, 1, 1,
                          kGlyphDepth);
      DrawQuad(overlay_buffer_);
    }
    // Leaves the same blend and depth states as the end of DrawOverlays.
    d.SetRenderState(RS::SrcBlend, gfx::Blend::SrcAlpha);
    d.SetRenderState(RS::DestBlend, gfx::Blend::One);
    d.SetRenderState(RS::AlphaBlendEnable, 0);
    d.SetRenderState(RS::ZEnable, 1);
    d.EndScene();
    frame_parity_ = 1 - frame_parity_;
    PresentFrame();
  }
  TLog& log = TLog::Instance();
  log.Write("Draw Loading Screen complete.");
  log.Write("Unload Loading Data complete.");
  log.Write("%s", "");
}

// x, y: the glyph's place on a 4:3 screen; on others it keeps its shape and its distance
// from the corner at (pivot_x, pivot_y).
void CSSWrapper::DrawGlyph(const render::TTextureRef& texture, float x, float y, float pivot_x,
                           float pivot_y) {
  const render::TScreenRect r = render::TViewCamera::Instance().Place(
      {x, y, kGlyphWidth, kGlyphHeight}, pivot_x, pivot_y);
  render::TTextureLibrary::Instance().SetTexture(0, texture);
  render::TVertexBufferPool::Instance().FillScreenQuad(overlay_buffer_, r.x, r.y, r.w, r.h,
                                                       kGlyphColour, 0, 0, 1, 1, kGlyphDepth);
  DrawQuad(overlay_buffer_);
}

void CSSWrapper::DrawClock() {
  const sys::TLocalTime now = sys::TClock::Instance().LocalTime();
  const bool style_24h = settings().clock_24h;
  const std::array<int, 10> glyphs = ClockGlyphs(now.hour, now.minute, now.second, style_24h);
  const float advance = kGlyphWidth * kAdvanceFactor;
  // The 12-hour form has two more glyphs, so it starts two places further left, at 0.626. Both
  // forms thus end at 0.996.
  const float x0 = style_24h ? kClockX : kClockX - 2 * advance;
  const int count = style_24h ? 8 : 10;
  for (int i = 0; i < count; ++i) {
    // An empty place is skipped but still takes its width, since x follows from i; the other
    // digits do not move when the hour goes from 9 to 10.
    if (glyphs[i] < 0) continue;
    DrawGlyph(digits_[glyphs[i]], x0 + static_cast<float>(i) * advance, kClockY, 1, 1);
  }
}

void CSSWrapper::DrawCounter() {
  char text[16];
  // Sixteen bytes hold any 32-bit int with its sign and the closing zero.
  std::snprintf(text, sizeof text, "%d", fps_shown_);
  const float advance = kGlyphWidth * kAdvanceFactor;
  for (int i = 0; text[i] != '\0'; ++i) {
    // A digit's value is its texture index; any other character takes the dot, so the index stays
    // within digits_.
    const int glyph = text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : kDot;
    DrawGlyph(digits_[glyph], kCounterX + static_cast<float>(i) * advance, kCounterY, 0, 0);
  }
}

// Must run after the scene is drawn, since depth testing is off and the glyphs simply go over what
// is there. DrawGlyph sets only texture and vertices, so it depends on the states set here, and
// they are put back at the end for the next drawing.
void CSSWrapper::DrawOverlays() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  d.SetRenderState(RS::ZEnable, 0);
  d.SetRenderState(RS::AlphaBlendEnable, 1);
  d.SetTexture(0, nullptr);
  d.SetRenderState(RS::AlphaRef, 1);
  render::TVertexBufferPool::Instance().BindVertexBuffer(0, overlay_buffer_);
  d.SetRenderState(RS::SrcBlend, gfx::Blend::SrcAlpha);
  d.SetRenderState(RS::DestBlend, gfx::Blend::InvSrcAlpha);
  if (settings().show_time) DrawClock();
  if (settings().show_fps) DrawCounter();
  d.SetRenderState(RS::SrcBlend, gfx::Blend::SrcAlpha);
  d.SetRenderState(RS::DestBlend, gfx::Blend::One);
  d.SetRenderState(RS::ZEnable, 1);
  d.SetRenderState(RS::AlphaBlendEnable, 0);
}

}  // namespace kelvo::host

// The texture library on a headless device: images from an archive drawn back with the
// colours they were written with, the format each file gets, sharing of loaded entries,
// the retry paths, lists choosing their frame's texture, render targets and depth
// surfaces, the target stack, copies, release and reload, and the desktop picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "media/log.h"
#include "platform/gfx/pin_gl_driver.h"
#include "platform/gfx/system.h"
#include "render/texture_library.h"
#include "render/textures/texture_files.h"

namespace kelvo::render {
namespace {

using gfx::Rgba8;
using testing::Bytes;
using testing::EncodeDds;
using testing::EncodeJpg;
using testing::EncodePng;
using testing::EncodeTga;
using testing::ListText;
using testing::TestArchive;
using testing::TwoBands;

// Colours are 0xRRGGBB with no alpha byte. TwoBands and Near take them as they are, while Clear
// calls and raw pixel values need 0xFF000000u added for an opaque alpha.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

::testing::AssertionResult Near(Rgba8 got, uint32_t rgb, int tolerance) {
  // The shift binds tighter than the mask, so 0x0000FF splits into r = 0, g = 0, b = 255. Alpha is
  // not looked at.
  const int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  // The tolerance applies to each channel separately and is inclusive: 0 demands an exact match,
  // 12 leaves room for the losses of JPEG and DXT.
  if (std::abs(got.r - r) <= tolerance && std::abs(got.g - g) <= tolerance &&
      std::abs(got.b - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  // int{} makes the channels print as numbers instead of characters. std::hex comes after them, so
  // what was read is shown in decimal and only the wanted colour in hex.
  return ::testing::AssertionFailure() << "got (" << int{got.r} << ", " << int{got.g} << ", "
                                       << int{got.b} << "), want " << std::hex << rgb;
}

// Every test gets a fresh headless device and library from gtest, so entry counts, indices and
// stage textures start from nothing. Draw checks what a texture looks like when sampled, while
// Show copies a surface without going through the texture stages.
class TextureLibraryRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, but TearDown still runs.
    ASSERT_EQ(device_.CreateAndEnumerate(gfx::CreateHeadlessGfxSystem()), gfx::kOk);
    device_.SelectMode(640, 480, 32, 0);
    ASSERT_EQ(device_.CreateDevice(nullptr), 0);
    gfx::testing::PinGlDriver();
    // Setup takes the format of the chosen mode, so it has to follow SelectMode and the creation
    // of the device.
    library_.Setup(device_.mode().format, nullptr);
  }
  void TearDown() override {
    // The library's textures belong to the device, so they are given back before it shuts down.
    library_.ReleaseAll();
    device_.Shutdown();
  }

  // The library gets a block, not a copy held by the fixture, so the TestArchive must be a named
  // local that outlives every load and reload of the test.
  void Use(const TestArchive& archive) {
    library_.SetArchive(archive.block());
    library_.SetUseArchive(true);
  }

  // Null comes back both for an index without an entry and for an entry without a texture, such as
  // a released one or a depth surface, which is kept in another field.
  const gfx::BaseTexture* TextureOf(const TTextureRef& ref) const {
    const TTextureEntry* e = library_.Entry(ref.index);
    return e ? e->texture : nullptr;
  }

  // Draws the texture through stage 0 over w x h pixels at the top left of a green back
  // buffer and reads the back buffer.
  gfx::Image Draw(const TTextureRef& ref, int w, int h) {
    gfx::Device* d = device_.device();
    // Green marks every pixel the quad does not cover, so a caller can look just outside w x h to
    // see that the quad ended there.
    device_.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, 0xFF000000u | kGreen, 1.0f, 0);
    device_.BeginScene();
    // Colour and alpha are both taken straight from the texture. The vertices carry no diffuse
    // colour, so nothing may be multiplied into the texel, or the exact comparisons would fail.
    device_.SetTextureStageState(0, gfx::TSS::ColorOp, static_cast<uint32_t>(gfx::TOP::SelectArg1));
    device_.SetTextureStageState(0, gfx::TSS::ColorArg1, gfx::TA::Texture);
    device_.SetTextureStageState(0, gfx::TSS::AlphaOp, static_cast<uint32_t>(gfx::TOP::SelectArg1));
    device_.SetTextureStageState(0, gfx::TSS::AlphaArg1, gfx::TA::Texture);
    // This goes through the library rather than the device, so a list is resolved to the texture
    // of its current frame.
    library_.SetTexture(0, ref);
    struct Vertex {
      float x, y, z, rhw, u, v;
    };
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Positions are already in pixels (rhw = 1) and u, v run from 0 to 1 over the quad, so the
    // whole image is shown whatever its size. The corners are in strip order: top left, top right,
    // bottom left, bottom right.
    const Vertex quad[4] = {{0, 0, 0.5f, 1, 0, 0},
                            {fw, 0, 0.5f, 1, 1, 0},
                            {0, fh, 0.5f, 1, 0, 1},
                            {fw, fh, 0.5f, 1, 1, 1}};
    // The format must match Vertex member for member: a transformed position of four floats, then
    // one set of two texture coordinates, 24 bytes in all.
    d->SetFVF(gfx::FVF::XYZRHW | (1u << gfx::FVF::TexCountShift));
    // Four strip vertices make 2 triangles. A failure is recorded with EXPECT so that the scene is
    // still ended.
    EXPECT_EQ(d->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex)),
              gfx::kOk);
    device_.EndScene();
    return d->ReadBackBuffer();
  }

  // Copies level 0 of a colour texture to the top left of a black back buffer and reads it.
  gfx::Image Show(const TTextureRef& ref) {
    gfx::Device* d = device_.device();
    device_.Clear(0, nullptr, gfx::kClearColor, 0xFF000000u, 1.0f, 0);
    gfx::Surface* s = library_.GetSurface(ref, 0);
    // An unloaded texture has no surface. The empty image lets the caller tell that from a black
    // one.
    if (s == nullptr) return {};
    // The destination has the size of the surface, so pixels are copied one to one and the rest of
    // the back buffer stays black.
    const gfx::Rect to = {0, 0, s->width(), s->height()};
    EXPECT_EQ(d->StretchRect(s, nullptr, d->GetBackBuffer(), &to, gfx::Filter::Point), gfx::kOk);
    return d->ReadBackBuffer();
  }

  // The library is built on a reference to the device, so the device is declared first: it is
  // constructed before the library and destroyed after it.
  TRenderDevice device_;
  TTextureLibrary library_{device_};
};

TEST_F(TextureLibraryRenderTest, FormatsFollowTheNameAndTheImagesDrawBack) {
  const Bytes bands = TwoBands(16, 16, kRed, kBlue);
  // All four files hold the same picture, so a difference in texture format can only come from the
  // kind of file and its name.
  TestArchive archive({{"Data\\T\\a.jpg", EncodeJpg(16, 16, bands)},
                       {"Data\\T\\a.tga", EncodeTga(16, 16, bands)},
                       {"Data\\T\\a.dds", EncodeDds(16, 16, bands)},
                       {"Data\\T\\a.png", EncodePng(16, 16, bands)}});
  Use(archive);
  ASSERT_TRUE(library_.CompressionAvailable()) << "the headless device offers DXT";
  // The layer makes every DXT format, so the first of the order wins; likewise A1R5G5B5.
  EXPECT_EQ(library_.CompressedFormat(), gfx::Format::DXT4);
  EXPECT_EQ(library_.FallbackFormat(), gfx::Format::A1R5G5B5);

  struct Case {
    const char* name;
    bool compressed;
  };
  for (const Case& c :
       {Case{"a.jpg", true}, Case{"a.tga", false}, Case{"a.dds", false}, Case{"a.png", true}}) {
    const TTextureRef ref = library_.LoadTexture(c.name, "Data\\T\\");
    ASSERT_TRUE(library_.IsLoaded(ref)) << c.name;
    const gfx::BaseTexture* t = TextureOf(ref);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(library_.Entry(ref.index)->kind, kKindTexture2D);
    EXPECT_EQ(t->width(), 16);
    // 16, 8, 4, 2 and 1 pixels make the 5 levels.
    EXPECT_EQ(t->levels(), 5) << c.name << ": full mip chain";
    if (c.compressed) {
      EXPECT_EQ(t->format(), library_.CompressedFormat()) << c.name;
    } else {
      EXPECT_FALSE(gfx::IsCompressed(t->format())) << c.name;
    }
    const gfx::Image image = Draw(ref, 16, 16);
    // Row 2 lies in the top band (rows 0 to 7) and row 13 in the bottom one (8 to 15), both away
    // from the seam where compression may mix colours. Column 20 is right of the 16 pixel quad and
    // must still be the exact clear colour.
    EXPECT_TRUE(Near(image.At(3, 2), kRed, 12)) << c.name;
    EXPECT_TRUE(Near(image.At(12, 13), kBlue, 12)) << c.name;
    EXPECT_TRUE(Near(image.At(20, 5), kGreen, 0)) << c.name;
  }
  EXPECT_EQ(TextureOf(library_.LoadTexture("a.dds", "Data\\T\\"))->format(), gfx::Format::A8R8G8B8);

  // The switch affects only textures made afterwards. a.jpg is already in library_ and comes back
  // compressed, so a second library with no entries is needed to see the uncompressed result.
  library_.SetCompression(false);
  const TTextureRef plain = library_.LoadTexture("a.jpg", "Data\\T\\");
  EXPECT_TRUE(gfx::IsCompressed(TextureOf(plain)->format())) << "already loaded: shared";
  TTextureLibrary other(device_);
  other.Setup(device_.mode().format, nullptr);
  other.SetArchive(archive.block());
  other.SetUseArchive(true);
  other.SetCompression(false);
  const TTextureRef own = other.LoadTexture("a.jpg", "Data\\T\\");
  EXPECT_FALSE(gfx::IsCompressed(other.Entry(own.index)->texture->format()));
  // TearDown releases library_ only, so this library must give its textures back itself while the
  // device is still alive.
  other.ReleaseAll();
}

TEST_F(TextureLibraryRenderTest, LoadedImagesAreSharedByNameAndFolder) {
  const Bytes tga = EncodeTga(4, 4, TwoBands(4, 4, kRed, kRed));
  TestArchive archive({{"Data\\Digits\\Loader.tga", tga}, {"Data\\Other\\Loader.tga", tga}});
  Use(archive);
  const TTextureRef a = library_.LoadTexture("Loader.tga", "Data\\Digits\\");
  // Name and folder are compared without regard to case, but the reference keeps the spelling of
  // this call.
  const TTextureRef b = library_.LoadTexture("loader.TGA", "data\\DIGITS\\");
  const TTextureRef c = library_.LoadTexture("Loader.tga", "Data\\Other\\");
  ASSERT_TRUE(library_.IsLoaded(a));
  EXPECT_EQ(b.index, a.index);
  EXPECT_STREQ(b.name, "loader.TGA");
  EXPECT_NE(c.index, a.index);
  // The two files have identical bytes, yet they are separate textures: sharing goes by path, not
  // by content.
  EXPECT_NE(TextureOf(c), TextureOf(a));
  // Three loads, two entries: the second load added none.
  EXPECT_EQ(library_.count(), 2);
}

TEST_F(TextureLibraryRenderTest, ReleasedEntriesKeepTheirIndexAndLoadAgain) {
  TestArchive archive({{"D\\r.tga", EncodeTga(4, 4, TwoBands(4, 4, kRed, kRed))}});
  Use(archive);
  const TTextureRef ref = library_.LoadTexture("r.tga", "D\\");
  const TTextureRef target =
      library_.CreateRenderTexture(8, 8, kKindRenderTarget, gfx::Format::A8R8G8B8, true);
  // Releasing drops the texture but leaves the entry in its slot, so indices held elsewhere keep
  // pointing at the same image.
  library_.ReleaseTexture(ref);
  library_.ReleaseTexture(target);
  EXPECT_FALSE(library_.IsLoaded(ref));
  EXPECT_EQ(TextureOf(ref), nullptr);
  EXPECT_EQ(library_.GetSurface(target, 0), nullptr);
  // The reload finds the old slot, again ignoring case, and fills it. The reference taken before
  // the release works again without being fetched anew.
  EXPECT_EQ(library_.LoadTexture("R.TGA", "D\\").index, ref.index);
  EXPECT_TRUE(library_.IsLoaded(ref));
  EXPECT_TRUE(Near(Draw(ref, 4, 4).At(1, 1), kRed, 0));
  // Still the image and the render target: loading again made no third entry.
  EXPECT_EQ(library_.count(), 2);
}

// GL has no compressed volume textures: a volume file under a name that asks for
// compression fails once and is made again at 256 x 256 in the fallback format.
TEST_F(TextureLibraryRenderTest, FailedImageIsRetriedSmallInTheFallbackFormat) {
  TestArchive archive({{"D\\noise.vol", EncodeDds(4, 4, TwoBands(4, 4, kRed, kRed), 2)},
                       {"D\\noise.dds", EncodeDds(4, 4, TwoBands(4, 4, kRed, kRed), 2)}});
  Use(archive);
  // The same volume under .dds asks for no compression, so it succeeds at once and keeps its 4 x 4
  // size. That makes it the control for the retry below.
  const TTextureRef own = library_.LoadTexture("noise.dds", "D\\");
  ASSERT_TRUE(library_.IsLoaded(own));
  EXPECT_EQ(library_.Entry(own.index)->kind, kKindVolume);
  EXPECT_EQ(TextureOf(own)->width(), 4);

  const TTextureRef ref = library_.LoadTexture("noise.vol", "D\\");
  ASSERT_TRUE(library_.IsLoaded(ref));
  const gfx::BaseTexture* t = TextureOf(ref);
  EXPECT_EQ(library_.Entry(ref.index)->kind, kKindVolume);
  EXPECT_EQ(t->kind(), gfx::TextureKind::Volume);
  // 256 instead of the file's 4 shows that the second attempt made this texture, not the first.
  EXPECT_EQ(t->width(), 256);
  EXPECT_EQ(t->height(), 256);
  EXPECT_EQ(t->format(), library_.FallbackFormat());
}

// Images are judged by their headers before anything is decoded: one wider than the
// device allows or with more pixels than the limit is refused, and once the loaded images
// reach the budget further loads are refused until some are released. Each refusal is one
// line naming the file and its size; the entry stays unloaded (drawing it sets no texture).
TEST_F(TextureLibraryRenderTest, ImagesPastTheLimitsAndTheBudgetAreRefusedWithALine) {
  const Bytes tga = EncodeTga(64, 64, TwoBands(64, 64, kRed, kRed));
  // Twice the device's maximum, so the width alone is enough for a refusal, on whatever device the
  // test runs.
  const auto wide = static_cast<int>(library_.MaxTextureWidth()) * 2;
  TestArchive archive({{"D\\a.tga", tga},
                       {"D\\b.tga", tga},
                       {"D\\c.tga", tga},
                       {"D\\big.tga", EncodeTga(128, 64, TwoBands(128, 64, kRed, kRed))},
                       {"D\\wide.dds", EncodeDds(wide, 1, TwoBands(wide, 1, kRed, kRed))},
                       {"D\\abc.ifl", ListText({{"a.tga", "1"}, {"b.tga", "1"}, {"c.tga", "1"}})}});
  Use(archive);
  // A 64 x 64 A8R8G8B8 image with its mip chain takes 21844 bytes: two fit.
  library_.SetImageLimits(6000, 2 * 21844 + 100);
  // Refusals are read from stderr, so the log has to be sent there before the loads run.
  TLog::Instance().SetProblemsToStderr(true);
  ::testing::internal::CaptureStderr();
  const TTextureRef wide_ref = library_.LoadTexture("wide.dds", "D\\");
  const TTextureRef big = library_.LoadTexture("big.tga", "D\\");
  // Loading a list loads its frames in order: a and b use up the budget and c is the one refused.
  // The list itself still gets its entry with all three frames.
  const TTextureRef list = library_.LoadTexture("abc.ifl", "D\\");
  const std::string refused = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(library_.IsLoaded(wide_ref));
  EXPECT_FALSE(library_.IsLoaded(big));
  const std::vector<TTextureFrame>& frames = library_.Entry(list.index)->frames;
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(library_.IsLoaded(frames[0].handle));
  EXPECT_TRUE(library_.IsLoaded(frames[1].handle));
  EXPECT_FALSE(library_.IsLoaded(frames[2].handle));
  EXPECT_EQ(library_.ImageBytes(), 2u * 21844u);
  const std::string wide_line = "kelvo-3d-saver: texture D\\wide.dds: " + std::to_string(wide) +
                                " x 1 pixels, larger than the " +
                                std::to_string(library_.MaxTextureWidth()) +
                                " this device can hold; not loaded\n";
  // Position 0, because the wide image was the first load and nothing else may be written before
  // its line.
  EXPECT_EQ(refused.find(wide_line), 0u) << refused;
  EXPECT_NE(refused.find("texture D\\big.tga: 128 x 64 pixels, more than the limit of "),
            std::string::npos)
      << refused;
  // Sizes are cut down to whole KB: 21844 bytes read as 21, and both the 43688 taken and the 43788
  // allowed read as 42.
  EXPECT_NE(refused.find("texture D\\c.tga: 64 x 64 pixels would take 21 KB, past the 42 KB all "
                         "textures may take (42 KB taken); not loaded"),
            std::string::npos)
      << refused;
  // One line for each of the three refusals. The two images that fit and the list add none.
  EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 3) << refused;

  // What is given back makes room again.
  library_.ReleaseTexture(frames[0].handle);
  EXPECT_TRUE(library_.IsLoaded(library_.LoadTexture("c.tga", "D\\")));
  EXPECT_EQ(library_.ImageBytes(), 2u * 21844u);
  // The log is one instance for the whole process, so the setting is put back for the tests that
  // follow.
  TLog::Instance().SetProblemsToStderr(false);
}

TEST_F(TextureLibraryRenderTest, ListsSetTheTextureOfTheirCurrentFrame) {
  TestArchive archive(
      {{"D\\r.tga", EncodeTga(4, 4, TwoBands(4, 4, kRed, kRed))},
       {"D\\g.tga", EncodeTga(4, 4, TwoBands(4, 4, kGreen, kGreen))},
       {"D\\b.tga", EncodeTga(4, 4, TwoBands(4, 4, kBlue, kBlue))},
       {"D\\rgb.ifl",
        ListText({{"r.tga", "0.5"}, {"g.tga", "0.5"}, {"b.tga", "0.5"}, {"gone.tga", "0.5"}})}});
  Use(archive);
  const TTextureRef list = library_.LoadTexture("rgb.ifl", "D\\");
  const TTextureEntry& e = *library_.Entry(list.index);
  // gone.tga is not in the archive but still counts as a frame. Dropping it would shorten the
  // cycle and shift the times below.
  ASSERT_EQ(e.frames.size(), 4u);
  gfx::Device* d = device_.device();
  // Sets the list as a caller would and asks the device what arrived. Stage 1 keeps this apart
  // from Draw, which uses stage 0.
  auto shown = [&] {
    library_.SetTexture(1, list);
    return d->GetTexture(1);
  };
  EXPECT_EQ(shown(), TextureOf(e.frames[0].handle));
  // Each frame lasts 0.5 s. The clock goes to 0.6 s (second frame), then 1.1 s (third), then 1.6 s
  // (fourth, the missing one).
  library_.Advance(0.6f);
  EXPECT_EQ(shown(), TextureOf(e.frames[1].handle));
  library_.Advance(0.5f);
  EXPECT_EQ(shown(), TextureOf(e.frames[2].handle));
  EXPECT_TRUE(Near(Draw(list, 4, 4).At(1, 1), kBlue, 0));
  library_.Advance(0.5f);  // the missing frame sets nothing: blue stays
  EXPECT_EQ(shown(), TextureOf(e.frames[2].handle));
  library_.Advance(0.5f);  // 2.1 s wraps to 0.1 s
  EXPECT_EQ(shown(), TextureOf(e.frames[0].handle));
  // The frames are ordinary shared entries: loading r.tga by name gives the entry the list already
  // made.
  EXPECT_EQ(library_.LoadTexture("r.tga", "D\\").index, e.frames[0].handle.index);
}

TEST_F(TextureLibraryRenderTest, StageClearingAndUnloadedEntries) {
  TestArchive archive({{"D\\r.tga", EncodeTga(4, 4, TwoBands(4, 4, kRed, kRed))}});
  Use(archive);
  const TTextureRef red = library_.LoadTexture("r.tga", "D\\");
  gfx::Device* d = device_.device();
  library_.SetTexture(2, red);
  ASSERT_EQ(d->GetTexture(2), TextureOf(red));
  // The stage is checked before anything is recorded, so the last cleared stage stays at -1.
  library_.SetTexture(8, TTextureRef{});  // outside the stages: nothing
  EXPECT_EQ(library_.LastClearedStage(), -1);
  // A failed creation still returns a reference to an entry, only an unloaded one. That differs
  // from the default TTextureRef used below.
  const TTextureRef failed =
      library_.CreateRenderTexture(0, 0, 4, gfx::Format::A8R8G8B8, false);  // no such kind
  EXPECT_FALSE(library_.IsLoaded(failed));
  library_.SetTexture(2, failed);  // unloaded: nothing
  EXPECT_EQ(d->GetTexture(2), TextureOf(red));
  // The default reference clears the stage, whereas the unloaded entry above left red in place.
  // Code that wants no texture must pass this one.
  library_.SetTexture(2, TTextureRef{});
  EXPECT_EQ(d->GetTexture(2), nullptr);
  EXPECT_EQ(library_.LastClearedStage(), 2);
}

TEST_F(TextureLibraryRenderTest, RenderTexturesAreSharedBySize) {
  auto make = [&](int w, int h, int kind, bool share) {
    return library_.CreateRenderTexture(w, h, kind, gfx::Format::A8R8G8B8, share).index;
  };
  const int rt = make(64, 32, kKindRenderTarget, true);
  EXPECT_STREQ(library_.CreateRenderTexture(64, 32, 3, gfx::Format::A8R8G8B8, true).name, "");
  // With sharing on, a request for the same size, kind and format returns the existing entry. The
  // next three lines change one thing each (sharing, width, kind), and each gets a new one.
  EXPECT_EQ(make(64, 32, kKindRenderTarget, true), rt);
  EXPECT_NE(make(64, 32, kKindRenderTarget, false), rt);
  EXPECT_NE(make(32, 32, kKindRenderTarget, true), rt);
  EXPECT_NE(make(64, 32, kKindTexture2D, true), rt);

  const int depth = make(64, 64, kKindDepthSurface, true);
  EXPECT_EQ(make(32, 64, kKindDepthSurface, true), depth);  // at least as large
  // 128 x 32 has as many pixels as 64 x 64, but it is wider, so the existing surface does not fit:
  // both sides must be large enough, not the area.
  EXPECT_NE(make(128, 32, kKindDepthSurface, true), depth);
  const TTextureEntry& e = *library_.Entry(depth);
  EXPECT_TRUE(e.loaded);
  EXPECT_TRUE(e.generated);
  EXPECT_EQ(e.texture, nullptr);
  ASSERT_NE(e.depth, nullptr);
  // An index is enough to find the surface, and the level plays no part for a depth surface: level
  // 3 gives the same one.
  EXPECT_EQ(library_.GetSurface(MakeTextureRef("", depth), 3), e.depth);

  const int cube = make(16, 16, kKindCubeRenderTarget, true);
  EXPECT_EQ(library_.Entry(cube)->texture->kind(), gfx::TextureKind::Cube);
  EXPECT_EQ(make(16, 16, kKindCubeRenderTarget, true), cube);
}

TEST_F(TextureLibraryRenderTest, FailedRenderTexturesAreRetriedAt128) {
  // One pixel past the maximum makes the first creation fail for every kind tried below.
  const int too_wide = static_cast<int>(library_.MaxTextureWidth()) + 1;
  for (int kind : {kKindRenderTarget, kKindTexture2D, kKindDepthSurface}) {
    const TTextureRef ref =
        library_.CreateRenderTexture(too_wide, 16, kind, gfx::Format::A8R8G8B8, false);
    ASSERT_TRUE(library_.IsLoaded(ref)) << kind;
    const gfx::Surface* s = library_.GetSurface(ref, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width(), 128) << kind;
    EXPECT_EQ(s->height(), 128) << kind;
    // The entry keeps the size that was asked for, not the 128 of the surface. Code that needs the
    // real size must ask the surface.
    EXPECT_EQ(library_.Entry(ref.index)->width, too_wide);
  }
}

TEST_F(TextureLibraryRenderTest, TargetStackRestoresWhatWasSet) {
  const TTextureRef a = library_.CreateRenderTexture(32, 32, 3, gfx::Format::A8R8G8B8, false);
  const TTextureRef b = library_.CreateRenderTexture(16, 16, 3, gfx::Format::A8R8G8B8, false);
  const TTextureRef z = library_.CreateRenderTexture(32, 32, 5, gfx::Format::Unknown, false);
  // Remembered here to compare with at the end, when both pushes have been undone.
  gfx::Surface* back = device_.GetRenderTarget();
  gfx::Surface* back_depth = device_.GetDepthSurface();
  ASSERT_TRUE(back != nullptr && back->is_back_buffer());

  // The push saves the target and the depth surface together and changes neither, so it must come
  // before SetRenderTargets.
  library_.PushRenderTarget();
  library_.SetRenderTargets(a, 0, z);
  EXPECT_EQ(device_.GetRenderTarget(), library_.GetSurface(a, 0));
  EXPECT_EQ(device_.GetDepthSurface(), library_.GetSurface(z, 0));
  library_.PushRenderTarget();
  // A default reference for depth unbinds the depth surface instead of leaving z in place.
  library_.SetRenderTargets(b, 0, TTextureRef{});
  EXPECT_EQ(device_.GetRenderTarget(), library_.GetSurface(b, 0));
  EXPECT_EQ(device_.GetDepthSurface(), nullptr);
  // StackTop is the index of the top item: 1 after two pushes, -1 when the stack is empty.
  EXPECT_EQ(library_.StackTop(), 1);

  library_.PopRenderTarget();
  // The first pop brings back a and z as they were at the second push, including the depth surface
  // that b ran without.
  EXPECT_EQ(device_.GetRenderTarget(), library_.GetSurface(a, 0));
  EXPECT_EQ(device_.GetDepthSurface(), library_.GetSurface(z, 0));
  library_.PopRenderTarget();
  EXPECT_EQ(device_.GetRenderTarget(), back);
  EXPECT_EQ(device_.GetDepthSurface(), back_depth);
  library_.PopRenderTarget();  // empty: nothing
  EXPECT_EQ(device_.GetRenderTarget(), back);
  EXPECT_EQ(library_.StackTop(), -1);
}

// The back buffer (red left half, blue right half) copied into a 64 x 32 target, then
// stretched to 32 x 16: each half keeps its colour away from the seam.
TEST_F(TextureLibraryRenderTest, CopyBackBufferAndStretchCopyPixels) {
  const int w = static_cast<int>(device_.mode().width), h = static_cast<int>(device_.mode().height);
  const gfx::Rect left = {0, 0, w / 2, h};
  // The whole buffer is cleared to blue first, then the left half to red through a rectangle. In
  // the other order blue would cover the red.
  device_.Clear(0, nullptr, gfx::kClearColor, 0xFF000000u | kBlue, 1.0f, 0);
  device_.Clear(1, &left, gfx::kClearColor, 0xFF000000u | kRed, 1.0f, 0);
  const TTextureRef big = library_.CreateRenderTexture(64, 32, 3, gfx::Format::A8R8G8B8, false);
  const TTextureRef small = library_.CreateRenderTexture(32, 16, 3, gfx::Format::A8R8G8B8, false);
  library_.CopyBackBuffer(big);
  library_.Stretch(big, small);

  const gfx::Image copied = Show(big);
  ASSERT_FALSE(copied.empty());
  // The 64 pixel copy has its seam at x = 32 and the 32 pixel one at x = 16. The columns read are
  // far from both, so filtering at the seam cannot reach them.
  EXPECT_TRUE(Near(copied.At(5, 16), kRed, 1));
  EXPECT_TRUE(Near(copied.At(58, 16), kBlue, 1));
  EXPECT_TRUE(Near(copied.At(70, 16), 0, 0)) << "outside the copy";
  const gfx::Image stretched = Show(small);
  EXPECT_TRUE(Near(stretched.At(2, 8), kRed, 1));
  EXPECT_TRUE(Near(stretched.At(29, 8), kBlue, 1));
  EXPECT_TRUE(Near(stretched.At(33, 8), 0, 0));

  // An image file stretched into a target.
  TestArchive archive({{"D\\bands.tga", EncodeTga(8, 8, TwoBands(8, 8, kGreen, kRed))}});
  Use(archive);
  // The target still holds the red and blue copy, which this overwrites. The 8 rows of the file
  // are stretched to 16, so green fills rows 0 to 7 and red 8 to 15.
  library_.Stretch(library_.LoadTexture("bands.tga", "D\\"), small);
  const gfx::Image from_file = Show(small);
  EXPECT_TRUE(Near(from_file.At(10, 2), kGreen, 1));
  EXPECT_TRUE(Near(from_file.At(10, 13), kRed, 1));
}

TEST_F(TextureLibraryRenderTest, LockGivesTheBytesOfA2DTexture) {
  TestArchive archive({{"D\\r.tga", EncodeTga(4, 4, TwoBands(4, 4, kRed, kBlue))}});
  Use(archive);
  const TTextureRef ref = library_.LoadTexture("r.tga", "D\\");
  // The rows are read below as 32-bit pixels, which is right only for this format.
  ASSERT_EQ(TextureOf(ref)->format(), gfx::Format::A8R8G8B8);
  const gfx::LockedRect locked = library_.LockRect(ref, 0);
  ASSERT_NE(locked.bits, nullptr);
  const auto* row0 = static_cast<const uint32_t*>(locked.bits);
  // The pitch is in bytes and may be larger than the 16 bytes of four pixels, so the step to row 3
  // is made on a byte pointer before casting back.
  const auto* row3 = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) +
                                                       3 * locked.pitch);
  EXPECT_EQ(row0[1], 0xFF000000u | kRed);
  EXPECT_EQ(row3[2], 0xFF000000u | kBlue);
  library_.UnlockRect(ref, 0);
  const TTextureRef target = library_.CreateRenderTexture(4, 4, 3, gfx::Format::A8R8G8B8, false);
  EXPECT_EQ(library_.LockRect(target, 0).bits, nullptr) << "render targets cannot be locked";
}

TEST_F(TextureLibraryRenderTest, ScreenTextureShowsTheDesktopPicture) {
  window::DesktopBitmap desktop = window::BlackDesktop(64, 32);
  // Pixels are stored row by row from the top. The first 1024 of the 2048 are rows 0 to 15, which
  // makes the upper half red.
  for (size_t i = 0; i < desktop.pixels.size() / 2; ++i) desktop.pixels[i] = 0xFF000000u | kRed;
  for (size_t i = desktop.pixels.size() / 2; i < desktop.pixels.size(); ++i) {
    desktop.pixels[i] = 0xFF000000u | kBlue;
  }
  library_.SetDesktopCapture(desktop);
  const TTextureRef ref = library_.GetScreenTexture();
  ASSERT_TRUE(library_.IsLoaded(ref));
  EXPECT_STREQ(ref.name, "Screen");
  EXPECT_EQ(TextureOf(ref)->width(), 64);
  EXPECT_EQ(TextureOf(ref)->height(), 32);
  const gfx::Image image = Draw(ref, 64, 32);
  EXPECT_TRUE(Near(image.At(30, 4), kRed, 4)) << "top row first";
  EXPECT_TRUE(Near(image.At(30, 28), kBlue, 4));
  EXPECT_EQ(library_.GetScreenTexture().index, ref.index);

  library_.SetDesktopCapture(window::DesktopBitmap{});
  // library_ already holds a screen entry, so the case without a picture needs a library that has
  // never made one. It yields a reference with index -1 and no entry.
  TTextureLibrary empty(device_);
  empty.SetDesktopCapture(window::DesktopBitmap{});
  const TTextureRef none = empty.GetScreenTexture();
  EXPECT_STREQ(none.name, "None");
  EXPECT_EQ(none.index, -1);
}

TEST_F(TextureLibraryRenderTest, WithoutDisplayTheScreenTextureIsBlack) {
  const char* display = std::getenv("DISPLAY");
  // The value is copied because the pointer from getenv need not survive unsetenv.
  const std::string saved = display ? display : "";
  // DISPLAY is absent only while the library is constructed, and is put back before the screen
  // texture is asked for. The fallback size expected below therefore depends on the desktop being
  // taken in the constructor.
  unsetenv("DISPLAY");
  TTextureLibrary library(device_);
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  library.Setup(device_.mode().format, nullptr);
  const TTextureRef ref = library.GetScreenTexture();
  ASSERT_TRUE(library.IsLoaded(ref));
  EXPECT_EQ(library.Entry(ref.index)->texture->width(), window::kFallbackDesktopWidth);
  library.SetTexture(0, ref);
  EXPECT_EQ(device_.device()->GetTexture(0), library.Entry(ref.index)->texture);

  // Black, read through a copy into a target: the back buffer starts green.
  const TTextureRef copy = library.CreateRenderTexture(64, 64, 3, gfx::Format::A8R8G8B8, false);
  library.Stretch(ref, copy);
  gfx::Device* d = device_.device();
  // Green under the copy tells a black texture from a copy that drew nothing: x = 10 must turn
  // black, while x = 70, beyond the 64 pixels, must stay green.
  device_.Clear(0, nullptr, gfx::kClearColor, 0xFF000000u | kGreen, 1.0f, 0);
  const gfx::Rect to = {0, 0, 64, 64};
  ASSERT_EQ(d->StretchRect(library.GetSurface(copy, 0), nullptr, d->GetBackBuffer(), &to,
                           gfx::Filter::Point),
            gfx::kOk);
  const gfx::Image image = d->ReadBackBuffer();
  EXPECT_TRUE(Near(image.At(10, 10), 0, 0));
  EXPECT_TRUE(Near(image.At(70, 10), kGreen, 0));
  // This library is local to the test, so its textures are released here, before TearDown shuts
  // the device down.
  library.ReleaseAll();
}

}  // namespace
}  // namespace kelvo::render

// TRenderDevice without a GL device: enumeration, selection, creation parameters and the
// safe-mode retry on a fake graphics system, gamma ramps, the frustum and error messages.
#include "render/render_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media/log.h"
#include "render/fake_gfx_system.h"

namespace kelvo::render {
namespace {

using gfx::Format;
using testing::FakeAdapter;
using testing::FakeGfxSystem;

constexpr Format X8 = Format::X8R8G8B8;
constexpr Format R5 = Format::R5G6B5;

// An adapter with these modes; its desktop is the first 32-bit size (none without one).
FakeAdapter AdapterWith(std::initializer_list<std::pair<int, int>> x8,
                        std::initializer_list<std::pair<int, int>> r5, const char* name = "fake") {
  // Capabilities and sample counts keep the defaults of FakeAdapter, so a test that depends on
  // them sets them on the returned copy. An empty 32-bit list leaves a default desktop mode, which
  // the tests use for adapters with nothing acceptable to offer.
  FakeAdapter a;
  std::snprintf(a.identifier.description, sizeof a.identifier.description, "%s", name);
  a.x8r8g8b8_modes = FakeGfxSystem::Modes(X8, x8);
  a.r5g6b5_modes = FakeGfxSystem::Modes(R5, r5);
  a.desktop = a.x8r8g8b8_modes.empty() ? gfx::DisplayMode{} : a.x8r8g8b8_modes.front();
  return a;
}

// Turns a record into strings such as "800x600x16", so that a whole list can be compared at once
// and a mismatch prints readably. It stops at mode_count, the number of entries in use.
std::vector<std::string> ModeNames(const TAdapterRecord& record) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < record.mode_count; ++i) {
    const TModeEntry& m = record.modes[i];
    names.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
                    std::to_string(FormatBitCount(m.format)));
  }
  return names;
}

// A render device whose message boxes are recorded instead of shown.
class RenderDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each box is stored as caption, a bar and the text, for example "Error!|Not enough memory.",
    // in the order shown.
    device_.SetMessageBoxHook([this](const char* text, const char* caption) {
      boxes_.push_back(std::string(caption) + "|" + text);
    });
  }

  // Enumerates a fake system and keeps a pointer to it (the device owns it).
  gfx::Result Enumerate(std::vector<FakeAdapter> adapters) {
    auto system = std::make_unique<FakeGfxSystem>();
    system->adapters = std::move(adapters);
    // Taken before the move. Every call replaces the pointer, and after a failed enumeration the
    // device has released the system, so fake_ must not be used then.
    fake_ = system.get();
    return device_.CreateAndEnumerate(std::move(system));
  }

  TRenderDevice device_;
  FakeGfxSystem* fake_ = nullptr;
  std::vector<std::string> boxes_;
};

// 320 x 240, 600 x 450 and the 16-bit 512 x 384 are too small and drop out, and the second 800 x
// 600 merges with the first. The remaining eight 32-bit and three 16-bit modes are ordered by
// width, then height, then depth. So 1280 x 720 comes before 1280 x 960, and 800x600x16 before
// 800x600x32.
TEST_F(RenderDeviceTest, EnumerationFiltersSortsAndOrders16BitFirst) {
  FakeAdapter a = AdapterWith({{1280, 1024},
                               {1280, 720},
                               {1024, 640},
                               {1024, 768},
                               {640, 480},
                               {800, 600},
                               {800, 600},
                               {320, 240},
                               {600, 450},
                               {1600, 1200},
                               {1280, 960}},
                              {{800, 600}, {1024, 768}, {1280, 1024}, {512, 384}});
  a.desktop = {1280, 1024, 60, X8};
  ASSERT_EQ(Enumerate({a}), gfx::kOk);
  ASSERT_EQ(device_.adapter_count(), 1u);
  const std::vector<std::string> expected = {
      "640x480x32",   "800x600x16",   "800x600x32",   "1024x640x32",  "1024x768x16",
      "1024x768x32",  "1280x720x32",  "1280x960x32",  "1280x1024x16", "1280x1024x32",
      "1600x1200x32",
  };
  EXPECT_EQ(ModeNames(*device_.adapter(0)), expected);
  EXPECT_TRUE(boxes_.empty());

  // Defaults: the smallest mode, no antialiasing, full screen, linear gamma.
  EXPECT_EQ(device_.mode().width, 640u);
  EXPECT_EQ(device_.mode().height, 480u);
  EXPECT_EQ(device_.mode().bits, 32u);
  EXPECT_EQ(device_.samples(), 0);
  EXPECT_FALSE(device_.windowed());
  EXPECT_EQ(device_.Gamma(), 100);
  EXPECT_EQ(device_.desktop_mode().width, 1280u);
}

// One display and the list it should produce, with expected written in the form ModeNames returns.
// The desktop need not be among the sizes.
struct DisplayCase {
  const char* name;
  std::vector<std::pair<int, int>> sizes;  // offered in both formats, in this order
  std::pair<int, int> desktop;
  std::vector<std::string> expected;
};

// Displays of today: wide, ultra-wide, mixed, listing sizes twice, and panels that offer
// only their native size (the desktop is kept even below 640 x 480).
TEST_F(RenderDeviceTest, EveryShapeOfDisplayKeepsItsModesAndItsDesktop) {
  // Two cases show the special treatment of the desktop. 1366 x 768 is not offered, yet it is
  // added in both formats. 320 x 240 stays because it is the desktop, while the larger 512 x 384
  // is dropped for being under the minimum.
  const DisplayCase cases[] = {
      {"16:9 only", {{1920, 1080}}, {1920, 1080}, {"1920x1080x16", "1920x1080x32"}},
      {"16:9 family",
       {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}},
       {3840, 2160},
       {"1280x720x16", "1280x720x32", "1920x1080x16", "1920x1080x32", "2560x1440x16",
        "2560x1440x32", "3840x2160x16", "3840x2160x32"}},
      {"21:9", {{3440, 1440}, {2560, 1080}}, {3440, 1440},
       {"2560x1080x16", "2560x1080x32", "3440x1440x16", "3440x1440x32"}},
      {"4:3, 16:10 and 16:9 mixed, with duplicates",
       {{1680, 1050}, {1024, 768}, {1680, 1050}, {1440, 900}, {1024, 768}, {800, 600}},
       {1680, 1050},
       {"800x600x16", "800x600x32", "1024x768x16", "1024x768x32", "1440x900x16", "1440x900x32",
        "1680x1050x16", "1680x1050x32"}},
      {"desktop not in the list", {{1024, 768}}, {1366, 768},
       {"1024x768x16", "1024x768x32", "1366x768x16", "1366x768x32"}},
      {"small desktop", {{320, 240}, {512, 384}}, {320, 240}, {"320x240x16", "320x240x32"}},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAdapter a;
    for (const auto& [w, h] : c.sizes) {
      a.x8r8g8b8_modes.push_back({static_cast<uint32_t>(w), static_cast<uint32_t>(h), 60, X8});
      a.r5g6b5_modes.push_back({static_cast<uint32_t>(w), static_cast<uint32_t>(h), 60, R5});
    }
    a.desktop = {static_cast<uint32_t>(c.desktop.first), static_cast<uint32_t>(c.desktop.second),
                 60, X8};
    // The same device enumerates again for each case, so modes left over from the display before
    // would show up in the comparison.
    ASSERT_EQ(Enumerate({a}), gfx::kOk);
    EXPECT_EQ(ModeNames(*device_.adapter(0)), c.expected);
    // The factory settings ask for the desktop's size in 32 bits and get it.
    device_.SelectMode(a.desktop.width, a.desktop.height, 32, 0);
    EXPECT_EQ(device_.mode().width, a.desktop.width);
    EXPECT_EQ(device_.mode().height, a.desktop.height);
    EXPECT_EQ(device_.mode().format, X8);
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(RenderDeviceTest, EnumerationCollectsAtMostHundredModesButAlwaysTheDesktop) {
  FakeAdapter a;
  // Offers 120 different modes, from 640 x 480 at n = 160 up to 1116 x 837 at n = 279, so the list
  // alone goes past the limit.
  for (uint32_t n = 160; n < 280; ++n) a.x8r8g8b8_modes.push_back({4 * n, 3 * n, 60, X8});
  a.r5g6b5_modes.push_back({640, 480, 60, R5});  // offered after the cap is reached
  a.desktop = {5120, 2880, 60, X8};             // listed last, far beyond the cap
  a.x8r8g8b8_modes.push_back(a.desktop);
  ASSERT_EQ(Enumerate({a}), gfx::kOk);
  const TAdapterRecord& record = *device_.adapter(0);
  // Two of the hundred places go to the desktop, which leaves 98 for the offered modes, n = 160 to
  // 257. Entry 97 is therefore 4 x 257 = 1028 wide.
  ASSERT_EQ(record.mode_count, 100u);
  EXPECT_EQ(record.modes[0].width, 640u);
  // A 16-bit 640 x 480 would sort ahead of the 32-bit one, so finding X8 first proves that the
  // late 16-bit offer was left out.
  EXPECT_EQ(record.modes[0].format, X8);
  EXPECT_EQ(record.modes[97].width, 4u * 257);
  // The desktop in both formats, 16-bit first, at the end of the sorted list.
  EXPECT_EQ(record.modes[98].width, 5120u);
  // The adapter never offered this size in 16 bits; the entry exists because the desktop is added
  // in both formats.
  EXPECT_EQ(record.modes[98].format, R5);
  EXPECT_EQ(record.modes[99].width, 5120u);
  EXPECT_EQ(record.modes[99].format, X8);
}

TEST_F(RenderDeviceTest, AdaptersWithoutModesAreNotCounted) {
  // The first adapter has one mode, too small and not its desktop, and the second has none. The
  // third is the one left, so it takes index 0, and index 1 gives null.
  ASSERT_EQ(Enumerate({AdapterWith({}, {{320, 200}}, "tiny"), AdapterWith({}, {}, "none"),
                       AdapterWith({{800, 600}}, {}, "good")}),
            gfx::kOk);
  ASSERT_EQ(device_.adapter_count(), 1u);
  EXPECT_STREQ(device_.adapter(0)->identifier.description, "good");
  EXPECT_EQ(device_.adapter(1), nullptr);
}

TEST_F(RenderDeviceTest, NoAcceptableAdapterFailsAndReleasesTheSystem) {
  // With no 32-bit mode the adapter has no desktop to exempt, so the undersized 600 x 450 is
  // dropped and nothing remains.
  EXPECT_EQ(Enumerate({AdapterWith({}, {{600, 450}})}), kErrNoCompatibleDevices);
  EXPECT_EQ(device_.system(), nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Error!|Could not find any compatible Direct3D\ndevices.");
  // With the system gone, creation gives the same code 2 as when both attempts fail.
  EXPECT_EQ(device_.CreateDevice(nullptr), 2);
}

TEST_F(RenderDeviceTest, MissingSystemIsTheNoDirect3DError) {
  EXPECT_EQ(device_.CreateAndEnumerate(nullptr), kErrNoDirect3D);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("Could not initialize Direct3D."), std::string::npos);
}

TEST_F(RenderDeviceTest, MultisampleFlagsFollowTheSupportedCounts) {
  FakeAdapter a = AdapterWith({{800, 600}}, {});
  a.sample_counts = {0, 2, 4, 16};
  ASSERT_EQ(Enumerate({a}), gfx::kOk);
  const auto& flags = device_.adapter(0)->multisample;
  for (int k = 0; k < TAdapterRecord::kSampleCounts; ++k) {
    const int samples = SampleCountOfIndex(k);
    // The set's count is 1 or 0: with 4 samples in the set the flag must be true, and for a number
    // missing from it false.
    EXPECT_EQ(flags[k], a.sample_counts.count(samples) == 1) << "samples " << samples;
  }
}

TEST_F(RenderDeviceTest, SelectModeTakesOnlyWhatTheAdapterHas) {
  FakeAdapter a = AdapterWith({{800, 600}, {1024, 768}}, {{1024, 768}});
  a.desktop = {1024, 768, 60, X8};
  a.sample_counts = {0, 2};
  ASSERT_EQ(Enumerate({a}), gfx::kOk);

  // The sample count and the mode are judged separately: the unsupported 4 falls back to 0, while
  // 1024 x 768 in 32 bits is still taken.
  device_.SelectMode(1024, 768, 32, 4);  // 4 samples are not offered
  EXPECT_EQ(device_.samples(), 0);
  EXPECT_EQ(device_.mode().width, 1024u);
  EXPECT_EQ(device_.mode().format, X8);
  EXPECT_EQ(device_.mode().bits, 32u);

  device_.SelectMode(1024, 768, 16, 2);
  EXPECT_EQ(device_.samples(), 2);
  EXPECT_EQ(device_.mode().format, R5);
  EXPECT_EQ(device_.mode().bits, 16u);

  // A rejected size leaves the mode from the call before, here the 16-bit 1024 x 768, but the
  // sample count still changes, from 2 to the requested 0.
  device_.SelectMode(1600, 1200, 32, 0);  // unavailable size: the previous mode stays
  EXPECT_EQ(device_.samples(), 0);
  EXPECT_EQ(device_.mode().width, 1024u);
  EXPECT_EQ(device_.mode().format, R5);
  device_.SelectMode(800, 600, 16, 3);  // no 16-bit 800 x 600
  EXPECT_EQ(device_.mode().width, 1024u);
  EXPECT_EQ(device_.samples(), 0);
}

// Reads the log lines written while the object lives.
class LogCapture {
 public:
  // The process id in the name keeps test programs that run at the same time apart. Within one
  // process the path and the log are shared, so two captures must not be alive together.
  LogCapture()
      : path_(std::filesystem::temp_directory_path() /
              ("kelvo_render_log_" + std::to_string(getpid()) + ".txt")) {
    TLog::Instance().SetEnabled(true);
    TLog::Instance().Open(path_.c_str());
  }
  // Closing comes before the removal, so the file is no longer in use when it is deleted. After
  // Text has run this is a second Close. Logging is switched off again so that later tests write
  // nothing.
  ~LogCapture() {
    TLog::Instance().Close();
    TLog::Instance().SetEnabled(false);
    std::filesystem::remove(path_);
  }
  // Closes the log first so that everything written is in the file before it is read. It therefore
  // belongs after the last call whose output matters.
  std::string Text() {
    TLog::Instance().Close();
    std::ifstream in(path_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  std::filesystem::path path_;
};

// The upper fields describe the adapter and the request, and the expect_ fields give what the
// first creation attempt must ask for. The safe-mode attempt is the same for every case and so has
// no fields here.
struct CreationCase {
  const char* name;
  gfx::DeviceCaps caps;
  // Whether the adapter supports D24S8; without it the expected depth format is D16.
  bool d24s8;
  std::set<int> sample_counts;
  int requested_samples;
  bool expect_software;
  Format expect_depth;
  int expect_samples;
};

constexpr uint32_t kHwTnl = gfx::kDevCapsHwTransformAndLight;

TEST_F(RenderDeviceTest, CreationParametersAndSafeModeRetry) {
  // The first case meets every condition for hardware vertex processing, and each of the others
  // breaks one: no blend matrices, vertex shader 1.1 or no transform capability. Software
  // processing does not cost the samples: the last case still gets its 2.
  const CreationCase cases[] = {
      {"hardware",
       {kHwTnl, gfx::ShaderVersion(2, 0), 0, 4},
       true,
       {0, 4},
       4,
       false,
       Format::D24S8,
       4},
      {"no blend matrices",
       {kHwTnl, gfx::ShaderVersion(3, 0), 0, 0},
       true,
       {0},
       0,
       true,
       Format::D24S8,
       0},
      {"vertex shader 1.1",
       {kHwTnl, gfx::ShaderVersion(1, 1), 0, 4},
       false,
       {0},
       0,
       true,
       Format::D16,
       0},
      {"no transform caps",
       {0, gfx::ShaderVersion(3, 0), 0, 4},
       true,
       {0, 2},
       2,
       true,
       Format::D24S8,
       2},
  };
  for (const CreationCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAdapter a = AdapterWith({{800, 600}, {1024, 768}}, {{640, 480}});
    a.caps = c.caps;
    a.d24s8 = c.d24s8;
    a.sample_counts = c.sample_counts;
    ASSERT_EQ(Enumerate({a}), gfx::kOk);
    device_.SelectMode(1024, 768, 32, c.requested_samples);
    // More failures than there are attempts, so both the normal and the safe-mode creation fail
    // and both sets of parameters can be inspected.
    fake_->fail_create_count = 100;

    // Opened after the enumeration, so the captured text holds the messages of the creation alone.
    LogCapture log;
    // Its address serves as a window handle that both attempts must pass on unchanged; the value
    // is never used.
    int window = 0;
    EXPECT_EQ(device_.CreateDevice(&window), 2);
    const std::string text = log.Text();

    // Exactly two calls: safe mode is tried once and not repeated. This must stop the test on
    // failure, because calls[1] is read below.
    ASSERT_EQ(fake_->calls.size(), 2u);
    const auto& first = fake_->calls[0];
    EXPECT_EQ(first.adapter, 0u);
    EXPECT_EQ(first.window, &window);
    EXPECT_EQ(first.software, c.expect_software);
    EXPECT_EQ(first.params.width, 1024);
    EXPECT_EQ(first.params.height, 768);
    EXPECT_EQ(first.params.back_buffer_format, X8);
    EXPECT_EQ(first.params.depth_format, c.expect_depth);
    EXPECT_EQ(first.params.samples, c.expect_samples);
    EXPECT_FALSE(first.params.windowed);
    EXPECT_TRUE(first.params.auto_depth_stencil);

    // Safe mode ignores both the selection and the capabilities: software processing, 640 x 480 in
    // 16 bits, D16 and no samples, even in the case that qualifies for hardware.
    const auto& safe = fake_->calls[1];
    EXPECT_EQ(safe.window, &window);
    EXPECT_TRUE(safe.software);
    EXPECT_EQ(safe.params.width, 640);
    EXPECT_EQ(safe.params.height, 480);
    EXPECT_EQ(safe.params.back_buffer_format, R5);
    EXPECT_EQ(safe.params.depth_format, Format::D16);
    EXPECT_EQ(safe.params.samples, 0);
    EXPECT_FALSE(safe.params.windowed);

    // Searched as one string, so the two lines must follow each other directly and in this order.
    EXPECT_NE(text.find("Cant create HAL D3D_Device, try use safe mode.\n"
                        "Cant create any HAL D3D_Device!\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(device_.device(), nullptr);
  }
}

TEST_F(RenderDeviceTest, EnumerationLogLines) {
  LogCapture log;
  ASSERT_EQ(Enumerate({AdapterWith({{800, 600}}, {})}), gfx::kOk);
  // The second enumeration fails, yet its first log line is the same as in the successful one,
  // because creating the system and listing its devices are reported separately.
  ASSERT_EQ(Enumerate({AdapterWith({}, {})}), kErrNoCompatibleDevices);
  const std::string text = log.Text();
  // The escape ends before "reate" because r is not a hexadecimal digit. The match is byte for
  // byte, so a plain letter C in the log message would not be found.
  EXPECT_NE(text.find("\xD0\xA1reate D3D complete\nEnumerate Device List complete\n"
                      "\xD0\xA1reate D3D complete\nCant Enumerate Device List\n"),
            std::string::npos)
      << text;
}

// ---- gamma ---------------------------------------------------------------------------------

TEST(GammaRampTest, ValuesAtTheDocumentedPoints) {
  EXPECT_EQ(GammaRampFor(100).red, gfx::GammaRamp::Linear().red);

  // Here the ramp rises from 0 in steps of 76: entry 1 is 76 and entry 255 is 255 x 76 = 19380,
  // far below full brightness.
  const gfx::GammaRamp dark = GammaRampFor(10);
  EXPECT_EQ(dark.red[255], 76 * 255);
  EXPECT_EQ(dark.green[1], 76);
  EXPECT_EQ(dark.blue[0], 0);

  // Here the top entry is fixed at 0xFF4B = 65355 and the others step down from it by k. Entry 0
  // is 65355 - 255 x 106 = 38325 and entry 100 is 65355 - 155 x 106 = 48925.
  const gfx::GammaRamp bright = GammaRampFor(200);  // k = 106
  EXPECT_EQ(bright.red[0], 38325);
  EXPECT_EQ(bright.green[100], 0xFF4B - 155 * 106);
  EXPECT_EQ(bright.blue[255], 0xFF4B);

  // Past 270 the step turns negative and the low entries wrap around 16 bits.
  const gfx::GammaRamp wrapped = GammaRampFor(280);  // k = -14
  // 65355 + 255 x 14 = 68925 does not fit in 16 bits and wraps to 3389. Entry 254 is 65369, which
  // still fits.
  EXPECT_EQ(wrapped.red[0], (0xFF4B + 255 * 14) - 65536);
  EXPECT_EQ(wrapped.red[255], 0xFF4B);
  EXPECT_EQ(wrapped.red[254], 0xFF4B + 14);
}

// ---- frustum -------------------------------------------------------------------------------

void ExpectPlane(const math::Plane& p, float a, float b, float c, float d) {
  EXPECT_NEAR(p.a, a, 1e-5f);
  EXPECT_NEAR(p.b, b, 1e-5f);
  EXPECT_NEAR(p.c, c, 1e-5f);
  // The distance gets a looser tolerance than the normal because its values are larger, up to
  // about 9 here.
  EXPECT_NEAR(p.d, d, 1e-4f);
}

// The bits of the index choose the corner: bit 0 takes the high x, bit 1 the high y and bit 2 the
// high z. Corner 5, for example, is high x, low y, high z.
std::array<math::Vec3, 8> Box(math::Vec3 lo, math::Vec3 hi) {
  return {{{lo.x, lo.y, lo.z},
           {hi.x, lo.y, lo.z},
           {lo.x, hi.y, lo.z},
           {hi.x, hi.y, lo.z},
           {lo.x, lo.y, hi.z},
           {hi.x, lo.y, hi.z},
           {lo.x, hi.y, hi.z},
           {hi.x, hi.y, hi.z}}};
}

TEST(RenderDeviceFrustumTest, PlanesOfViewTimesProjectionAndBoxTests) {
  TRenderDevice device;
  // 90-degree square frustum, near 1, far 100; the camera stands at z = -5.
  device.SetProjection(math::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 100.0f));
  device.SetView(math::MatrixTranslation(0, 0, 5));
  // Product rows by hand: (1 0 0 0), (0 1 0 0), (0 0 100/99 1), (0 0 400/99 5).
  const auto& p = device.FrustumPlanes();
  ExpectPlane(p[0], -1, 0, 1, 5);
  ExpectPlane(p[1], 1, 0, 1, 5);
  ExpectPlane(p[2], 0, 1, 1, 5);
  ExpectPlane(p[3], 0, -1, 1, 5);
  ExpectPlane(p[4], 0, 0, -1.0f / 99, 95.0f / 99);
  ExpectPlane(p[5], 0, 0, 199.0f / 99, 895.0f / 99);

  struct BoxCase {
    const char* name;
    math::Vec3 lo, hi;
    bool visible;
  };
  // Worked against p[0], -x + z + 5: the best corner of the box on the right, x = 90 and z = 11,
  // gives -74, so it is hidden. The straddling box has a corner at x = 14 and z = 11, which gives
  // 2, so it stays visible although its other side is outside.
  const BoxCase cases[] = {
      {"inside", {-1, -1, 9}, {1, 1, 11}, true},
      {"right of the frustum", {90, -1, 9}, {92, 1, 11}, false},
      {"above the frustum", {-1, 30, 9}, {1, 32, 11}, false},
      {"behind the camera", {-1, -1, -20}, {1, 1, -10}, false},
      {"beyond the far plane", {-1, -1, 120}, {1, 1, 130}, false},
      {"straddling the right plane", {14, -1, 9}, {16, 1, 11}, true},
      {"around the camera", {-8, -8, -8}, {8, 8, 8}, true},
  };
  for (const BoxCase& c : cases) {
    const auto corners = Box(c.lo, c.hi);
    EXPECT_EQ(device.BoxInFrustum(corners.data()), c.visible) << c.name;
  }
}

TEST(RenderDeviceFrustumTest, TransformsKeepTheirProductAndInverseView) {
  TRenderDevice device;
  const math::Matrix world = math::MatrixTranslation(1, 2, 3);
  const math::Matrix view = math::MatrixRotationY(0.5f) * math::MatrixTranslation(0, 0, 4);
  const math::Matrix proj = math::MatrixPerspectiveFovLH(1.0f, 1.5f, 0.1f, 50.0f);
  device.SetWorld(world);
  device.SetView(view);
  device.SetProjection(proj);
  // Vectors are rows, so the world matrix comes first and the projection last. The view mixes a
  // rotation with a translation, because with either one alone a wrong order or a mere transpose
  // as inverse could go unnoticed.
  const math::Matrix expected = world * view * proj;
  const math::Matrix identity = device.GetView() * device.GetInverseView();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(device.WorldViewProjection().m[r][c], expected.m[r][c], 1e-5f);
      EXPECT_NEAR(identity.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    }
  }
}

// ---- errors and operations without a device ----------------------------------------------------

TEST_F(RenderDeviceTest, ReportErrorShowsLogsAndReturnsTheCode) {
  // The last two entries, 0x82000002 and 0, share the generic text, which is what a code without a
  // message of its own gets.
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0x82000001u,
       "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
       "DirectX is correctly installed on your\nsystem."},
      {0x8200000Au,
       "A D3D object has a non-zero reference\ncount (meaning things were not properly\n"
       "cleaned up."},
      {0x8007000Eu, "Not enough memory."},
      {0x8876017Cu, "Not enough video memory."},
      {0x82000002u, "Generic application error."},
      {0u, "Generic application error."},
  };
  LogCapture log;
  for (const auto& c : cases) {
    const auto code = static_cast<gfx::Result>(c.code);
    EXPECT_EQ(device_.ReportError(code), code);
    // Calling back() on an empty vector is undefined, so the test must stop here if no box was
    // shown.
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_.back(), std::string("Error!|") + c.text);
  }
  // The log is read once, after the loop, since reading closes it. Finding the two messages side
  // by side shows that each was logged in turn, with nothing in between.
  EXPECT_NE(log.Text().find("Not enough memory.\nNot enough video memory.\n"), std::string::npos);
}

TEST(RenderDeviceNoDeviceTest, OperationsFailQuietly) {
  TRenderDevice device;
  EXPECT_EQ(device.device(), nullptr);
  EXPECT_TRUE(gfx::Failed(device.Clear(0, nullptr, gfx::kClearColor, 0, 1, 0)));
  EXPECT_TRUE(gfx::Failed(device.Present()));
  // Present fails without a device but still turns the frame flag from 0 to 1, so code that
  // alternates on the flag keeps doing so.
  EXPECT_EQ(device.frame_flag(), 1u);  // flipped all the same
  // A pointer that is neither null nor valid, so that the check below can tell whether the failed
  // call cleared it. It must never be dereferenced.
  gfx::VertexBuffer* vb = reinterpret_cast<gfx::VertexBuffer*>(1);
  EXPECT_TRUE(gfx::Failed(device.CreateVertexBuffer(&vb, 0x42, 10, 16)));
  EXPECT_EQ(vb, nullptr);
  EXPECT_EQ(device.LockBuffer(nullptr), nullptr);
  gfx::BaseTexture* texture = nullptr;
  EXPECT_TRUE(gfx::Failed(device.CreateTexture(&texture, 64, 64, 0, gfx::Format::A8R8G8B8)));
  EXPECT_EQ(device.LockRect(nullptr, 0).bits, nullptr);
  // -1 is the id for no query. The calls that follow pass it, and an id that was never handed out,
  // and must do nothing; the result then reads as 0.
  EXPECT_EQ(device.CreateOcclusionQuery(), -1);
  device.BeginQuery(-1);
  device.EndQuery(3);
  EXPECT_EQ(device.QueryResult(-1), 0u);
  EXPECT_EQ(device.GetViewport().width, 0u);
  EXPECT_EQ(device.GetMaxTextureWidth(), 0u);
  EXPECT_FALSE(device.VertexShaderAtLeast(1, 1));
  // These return nothing that could be checked; the test passes if they come back without touching
  // the missing device. Shutdown too must cope with having nothing to release.
  device.DrawSphere({0, 0, 0}, 1, 0xFFFFFFFF);
  device.DrawCircle({0, 0, 0}, 1, 2, 0xFFFFFFFF, 0xFF000000, true);
  device.ApplyGamma();
  device.Shutdown();
}

}  // namespace
}  // namespace kelvo::render

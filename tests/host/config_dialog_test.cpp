// The configuration dialog's logic driven through a fake set of controls: the lists from
// an adapter made here, the volume trackbar following music and effects, Restore Defaults,
// use-desktop, selections, and OK and Cancel against a real settings store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "host/config_dialog.h"
#include "platform/store/scratch_dir.h"
#include "render/textures/texture_files.h"

namespace kelvo::host {
namespace {

using window::DialogEvent;
using window::DialogEventKind;
using window::DialogNotify;

// Keeps the state of each control in a map by id, where the dialog writes it and the tests read
// it. It does nothing by itself: a click or a choice reaches the dialog only as an event sent by
// the fixture.
class FakeControls : public window::DialogControls {
 public:
  struct Control {
    std::string text;
    bool checked = false;
    bool enabled = true;
    std::vector<std::pair<std::string, int>> items;
    int selected = -1;
    int min = 0, max = 0, position = 0, page = 0;
    int picture_width = 0;
  };
  void SetCaption(const std::string& text) override { caption = text; }
  void SetText(int id, const std::string& text) override { at[id].text = text; }
  void SetCheck(int id, bool checked) override { at[id].checked = checked; }
  bool IsChecked(int id) const override { return Get(id).checked; }
  void Enable(int id, bool enabled) override { at[id].enabled = enabled; }
  bool IsEnabled(int id) const override { return Get(id).enabled; }
  // Drops the selection together with the items, so an old position cannot point into a list
  // filled anew.
  void ListClear(int id) override { at[id].items.clear(), at[id].selected = -1; }
  void ListAdd(int id, const std::string& text, int data) override {
    at[id].items.push_back({text, data});
  }
  void ListSelect(int id, int position) override { at[id].selected = position; }
  // Gives the number stored with the selected item, not its position, and -1 when nothing is
  // selected or the position lies outside the list.
  int ListCurrentData(int id) const override {
    const Control& c = Get(id);
    return c.selected >= 0 && c.selected < int(c.items.size()) ? c.items[c.selected].second : -1;
  }
  void TrackbarSetup(int id, int min, int max, int position, int page) override {
    at[id].min = min, at[id].max = max, at[id].position = position, at[id].page = page;
  }
  int TrackbarPosition(int id) const override { return Get(id).position; }
  void SetPicture(int id, const window::Picture& picture) override {
    at[id].picture_width = picture.width;
  }
  // Records the result without closing anything, so the controls can still be read after OK or
  // Cancel.
  void End(int result) override { ended = result; }

  // An id that was never written gives a shared blank control and adds no entry to the map, which
  // lets the const readers use it. Such a control reads as enabled, unchecked and without a
  // selection.
  const Control& Get(int id) const {
    static const Control none;
    auto it = at.find(id);
    return it == at.end() ? none : it->second;
  }
  std::map<int, Control> at;
  std::string caption;
  int ended = 0;
};

// An adapter with one 16-bit and two 32-bit modes. The index into multisample is the sample count
// less one, and the gap at index 2 makes list position and sample count differ: position 2 in the
// dialog's list stands for 4 samples, whose flag is at index 3.
render::TAdapterRecord FakeAdapter() {
  render::TAdapterRecord a;
  const render::TModeEntry modes[] = {{640, 480, gfx::Format::R5G6B5},
                                      {800, 600, gfx::Format::X8R8G8B8},
                                      {1024, 768, gfx::Format::X8R8G8B8}};
  for (const auto& m : modes) a.modes[a.mode_count++] = m;
  a.multisample[0] = true;  // none
  a.multisample[1] = true;  // 2 samples
  a.multisample[3] = true;  // 4 samples
  return a;
}

// Gives each test a settings store in a scratch directory, a configuration read from a small
// archive, an adapter and the fake controls. The order of the members matters: store_ is built
// from a file name in dir_, and config_ from the address of store_.
class ConfigDialogTest : public ::testing::Test {
 protected:
  ConfigDialogTest() : store_(dir_.File("settings.ini")), config_(&store_) {
    render::testing::TestArchive archive(
        {{"Data\\cfg\\settings.txt", Text("[settings]\r\nWidth=800\r\nHeight=600\r\nGammControl=100\r\n"
                                          "Music=true\r\nSFX=true\r\nFSAA=2\r\n")},
         {"Data\\cfg\\text.txt", Text("[DIALOG]\r\nGamma=Gamma\r\nBits=bits\r\nAANone=None\r\n"
                                      "AASamples=samples\r\nOptionsCaption=Settings\r\n")}});
    config_.ReadConfigFiles(archive.block());
  }
  static render::testing::Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

  // The callbacks capture the fixture and the dialog works on config_, so the dialog must not
  // outlive the test. Changes made through it show up in config_.settings() at once, before OK.
  TConfigDialog MakeDialog() {
    TConfigDialogHost host;
    host.adapter = [this] { return &adapter_; };
    // The device's rule: a mode of the list that matches, else the current one stays.
    host.select_mode = [this](TSaverSettings& s) {
      // Compares width and height but not the colour depth. 800 x 600 matches the second mode and
      // leaves the settings untouched; a size not in the list ends as 640 x 480 with 16 bits.
      for (uint32_t i = 0; i < adapter_.mode_count; ++i) {
        const auto& m = adapter_.modes[i];
        if (int(m.width) == s.width && int(m.height) == s.height) return;
      }
      s.width = int(adapter_.modes[0].width);
      s.height = int(adapter_.modes[0].height);
      s.bit_count = 16;
    };
    return TConfigDialog(config_, std::move(host));
  }
  // Has to come before the other events, as the dialog fills its lists and controls on kInit.
  void Open(TConfigDialog& dialog) { dialog.Handle(c_, {DialogEventKind::kInit, 0, DialogNotify::kClicked}); }
  // Sends the click without touching the check mark. The dialog has to turn its setting over and
  // write the mark back with SetCheck, which is what the IsChecked tests rely on.
  void Click(TConfigDialog& dialog, int id) {
    dialog.Handle(c_, {DialogEventKind::kCommand, id, DialogNotify::kClicked});
  }
  // Selects first and notifies afterwards: the event carries only the control's id, so the dialog
  // must ask the list for its current item.
  void Choose(TConfigDialog& dialog, int id, int position) {
    c_.ListSelect(id, position);
    dialog.Handle(c_, {DialogEventKind::kCommand, id, DialogNotify::kSelectionEnd});
  }
  // Moves the thumb before the event for the same reason, as the dialog reads the position from
  // the control.
  void Slide(TConfigDialog& dialog, int id, int position) {
    c_.at[id].position = position;
    dialog.Handle(c_, {DialogEventKind::kScroll, id, DialogNotify::kThumbTrack});
  }

  store::testing::ScratchDir dir_;
  store::UserStore store_;
  TSaverConfig config_;
  render::TAdapterRecord adapter_ = FakeAdapter();
  FakeControls c_;
};

TEST_F(ConfigDialogTest, OpeningFillsTheListsFromTheAdapterAndTheControlsFromTheSettings) {
  TConfigDialog dialog = MakeDialog();
  Open(dialog);
  EXPECT_EQ(c_.caption, "Settings");
  const auto& modes = c_.Get(kCtlModes);
  ASSERT_EQ(modes.items.size(), 3u);
  // The depth in the text comes from the mode's format: R5G6B5 reads as 16 bits, X8R8G8B8 as 32.
  EXPECT_EQ(modes.items[0].first, "640 x 480 16 bits");
  EXPECT_EQ(modes.items[1].first, "800 x 600 32 bits");
  // The settings file asks for 800 x 600, which is the second mode of the adapter.
  EXPECT_EQ(modes.selected, 1);
  const auto& aa = c_.Get(kCtlAntialiasing);
  ASSERT_EQ(aa.items.size(), 3u);
  EXPECT_EQ(aa.items[0], (std::pair<std::string, int>{"None", 0}));
  EXPECT_EQ(aa.items[1], (std::pair<std::string, int>{"2 samples", 1}));
  // The number behind an entry counts the entries, 0, 1, 2, and is not the sample count. Choosing
  // position 2 below must therefore be translated to 4 samples.
  EXPECT_EQ(aa.items[2], (std::pair<std::string, int>{"4 samples", 2}));
  EXPECT_EQ(aa.selected, 1);
  EXPECT_EQ(c_.Get(kCtlGammaLabel).text, "Gamma 100%");
  EXPECT_EQ(c_.Get(kCtlGamma).min, 10);
  EXPECT_EQ(c_.Get(kCtlGamma).max, 200);
  EXPECT_EQ(c_.Get(kCtlVolume).page, 10);
  EXPECT_EQ(c_.Get(kCtlShowFps).text, "text") << "a missing text";

  Choose(dialog, kCtlAntialiasing, 2);
  EXPECT_EQ(config_.settings().antialiasing, 4);
  Choose(dialog, kCtlModes, 2);
  EXPECT_EQ(config_.settings().width, 1024);
  EXPECT_EQ(config_.settings().bit_count, 32);
  // With position -1 ListCurrentData returns -1, and the dialog has to keep the mode chosen before
  // instead of using -1 as an index.
  Choose(dialog, kCtlModes, -1);  // confirmed with no current item
  EXPECT_EQ(config_.settings().width, 1024);
  Choose(dialog, kCtlAntialiasing, -1);
  EXPECT_EQ(config_.settings().antialiasing, 4);
}

TEST_F(ConfigDialogTest, TheVolumeFollowsMusicAndEffectsAndRestoreDefaultsRewritesTheGamma) {
  TConfigDialog dialog = MakeDialog();
  Open(dialog);
  EXPECT_TRUE(c_.IsEnabled(kCtlVolume));
  // Music and effects both start on in the fixture's settings. The trackbar is greyed only once
  // both are off, and either of them brings it back.
  Click(dialog, kCtlMusic);
  EXPECT_TRUE(c_.IsEnabled(kCtlVolume)) << "effects still on";
  Click(dialog, kCtlSfx);
  EXPECT_FALSE(c_.IsEnabled(kCtlVolume));
  EXPECT_FALSE(c_.IsEnabled(kCtlVolumeLabel));
  EXPECT_FALSE(c_.IsChecked(kCtlSfx));
  Click(dialog, kCtlSfx);
  EXPECT_TRUE(c_.IsEnabled(kCtlVolume));
  EXPECT_TRUE(c_.IsEnabled(kCtlVolumeLabel));

  Slide(dialog, kCtlGamma, 150);
  EXPECT_EQ(config_.settings().gamma, 150);
  EXPECT_EQ(c_.Get(kCtlGammaLabel).text, "Gamma 150%");
  // The clock is shown by default, so this click hides it and greys the choice between 12 and 24
  // hours.
  Click(dialog, kCtlShowTime);
  EXPECT_FALSE(c_.IsEnabled(kCtl12h));
  // Undoes the changes made above: the gamma of 150, the hidden clock and the music switched off
  // by the first click. The trackbar and its label have to be rewritten as well as the setting, or
  // they would go on showing 150.
  Click(dialog, kCtlRestoreDefaults);
  EXPECT_EQ(config_.settings().gamma, 100);
  EXPECT_EQ(c_.Get(kCtlGamma).position, 100);
  EXPECT_EQ(c_.Get(kCtlGammaLabel).text, "Gamma 100%");
  EXPECT_TRUE(c_.IsEnabled(kCtl12h));
  EXPECT_TRUE(c_.IsChecked(kCtlMusic));
}

TEST_F(ConfigDialogTest, UseDesktopGreysTheModesAndOkKeepsTheSize) {
  TConfigDialog dialog = MakeDialog();
  Open(dialog);
  // The click below turns the setting over, so the test makes sense only if it starts off.
  ASSERT_FALSE(config_.settings().use_desktop_settings);
  Click(dialog, kCtlUseDesktop);
  EXPECT_FALSE(c_.IsEnabled(kCtlModes));
  EXPECT_TRUE(c_.IsChecked(kCtlUseDesktop));
  Click(dialog, kCtl24h);
  Click(dialog, kCtlOk);
  EXPECT_EQ(c_.ended, kCtlOk);
  EXPECT_TRUE(dialog.stored());
  // A second configuration over the same store knows nothing of what config_ holds in memory, so
  // the values below have to come from what OK wrote.
  TSaverConfig reread(&store_);
  TSaverSettings s;
  reread.ReadStoredSettings(s);
  EXPECT_TRUE(s.use_desktop_settings);
  EXPECT_TRUE(s.clock_24h);
  // Greying the list does not drop the chosen mode: 800 x 600 is stored along with the desktop
  // flag and is there again when the flag is cleared.
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.height, 600);
}

TEST_F(ConfigDialogTest, CancelStoresNothing) {
  TConfigDialog dialog = MakeDialog();
  Open(dialog);
  // Two changes are made first, so that there is something Cancel could wrongly store.
  Click(dialog, kCtlShowFps);
  Slide(dialog, kCtlVolume, 20);
  Click(dialog, kCtlCancel);
  EXPECT_EQ(c_.ended, kCtlCancel);
  EXPECT_FALSE(dialog.stored());
  // The scratch directory starts without this file, so its absence shows that nothing was written
  // at all, not even the old values.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("settings.ini")));
}

TEST_F(ConfigDialogTest, TheAboutBoxShowsTheTextsAndTheCreditSections) {
  render::testing::TestArchive archive(
      {{"Data\\cfg\\text.txt",
        Text("[DIALOG]\r\nAboutCredits=one%two\r\nAboutButton=Close\r\nAboutCaption=About it\r\n"
             "[CREDITS]\r\nMusic=A tune%FluidR3_GM SoundFont, MIT licence\r\nCode=Us\r\n")}});
  // Reads a second text file over the one from the fixture's constructor, this time with a credits
  // section.
  config_.ReadConfigFiles(archive.block());
  const window::AboutBox box =
      AboutBoxOf(config_.texts(), window::Picture{4, 4, std::vector<uint32_t>(16)}, "1.2.3");
  EXPECT_EQ(box.title, "About it");
  // The program name and the licence come from none of the texts given here, unlike the title, the
  // comments and the button label.
  EXPECT_EQ(box.program_name, "Kelvo 3D Saver");
  EXPECT_EQ(box.version, "1.2.3");
  // A % in a text stands for a line break. In the comments it becomes a newline; in a credit it
  // splits the value into separate lines, so "A tune%FluidR3_GM ..." gives two entries under
  // Music.
  EXPECT_EQ(box.comments, "one\ntwo");
  EXPECT_EQ(box.close_label, "Close");
  EXPECT_EQ(box.licence, "MIT");
  EXPECT_EQ(box.logo.width, 4);
  using Section = std::pair<std::string, std::vector<std::string>>;
  // The sections are expected in the order of the file, Music before Code, although an order by
  // name would be the reverse.
  EXPECT_EQ(box.credits, (std::vector<Section>{{"Music", {"A tune", "FluidR3_GM SoundFont, MIT licence"}},
                                               {"Code", {"Us"}}}));
}

// The shipped texts credit the SoundFont whose samples the music is made of.
TEST_F(ConfigDialogTest, TheShippedCreditsNameTheSoundFontAndItsLicence) {
  // Reads the text file from the source tree instead of a made-up one, in binary mode so that its
  // bytes reach the reader unchanged.
  std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/data/cfg/text.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  render::testing::TestArchive archive({{"Data\\cfg\\text.txt", Text(text)}});
  config_.ReadConfigFiles(archive.block());
  bool found = false;
  for (const auto& [heading, lines] : config_.texts().credits()) {
    for (const std::string& line : lines) {
      // All three words have to stand in the same line. A credit that a % breaks between them
      // would not be found.
      found = found || (line.find("FluidR3_GM") != std::string::npos &&
                        line.find("Frank Wen") != std::string::npos &&
                        line.find("MIT") != std::string::npos);
    }
  }
  EXPECT_TRUE(found);
}

// The cap's trackbar runs from no cap to 120, its label follows it, and OK stores "no cap"
// as a value of its own; the locked-sound box goes with the volume.
TEST_F(ConfigDialogTest, TheFrameRateCapAndTheLockedSoundAreShownAndStored) {
  // Effects are off in this file, so music is the only sound and a single click on it below leaves
  // none.
  render::testing::TestArchive archive(
      {{"Data\\cfg\\settings.txt", Text("[settings]\r\nMusic=true\r\nSFX=false\r\n")},
       {"Data\\cfg\\text.txt", Text("[DIALOG]\r\nFrameRateLimit=Limit:\r\nNoLimit=none\r\n"
                                      "FramesPerSecond=fps\r\nSoundWhenLocked=Locked\r\n")}});
  config_.ReadConfigFiles(archive.block());
  TConfigDialog dialog = MakeDialog();
  Open(dialog);
  EXPECT_EQ(c_.Get(kCtlMaxFps).min, 0);
  EXPECT_EQ(c_.Get(kCtlMaxFps).max, kMaxFpsLimit);
  // The settings file names no cap, so 60 is the default.
  EXPECT_EQ(c_.Get(kCtlMaxFps).position, 60);
  EXPECT_EQ(c_.Get(kCtlMaxFpsLabel).text, "Limit: 60 fps");
  EXPECT_EQ(c_.Get(kCtlSoundWhenLocked).text, "Locked");
  EXPECT_FALSE(c_.IsChecked(kCtlSoundWhenLocked));
  // At position 0 the label shows the NoLimit text without the unit: "Limit: none", not "Limit: 0
  // fps".
  Slide(dialog, kCtlMaxFps, 0);
  EXPECT_EQ(c_.Get(kCtlMaxFpsLabel).text, "Limit: none");
  Click(dialog, kCtlSoundWhenLocked);
  EXPECT_TRUE(c_.IsChecked(kCtlSoundWhenLocked));
  // Turning the music off greys the locked-sound box but must not clear its setting, which is
  // expected to be stored as true after the music is back on.
  Click(dialog, kCtlMusic);
  EXPECT_FALSE(c_.IsEnabled(kCtlSoundWhenLocked)) << "no sound at all";
  Click(dialog, kCtlMusic);
  Click(dialog, kCtlOk);
  TSaverConfig reread(&store_);
  reread.ReadConfigFiles(archive.block());
  // Starts from the settings as the files give them, with the default cap of 60, and lays the
  // stored values over them. A stored 0 must win here; if "no cap" were left out of the store, 60
  // would come back.
  TSaverSettings s = reread.settings();
  reread.ReadStoredSettings(s);
  EXPECT_EQ(s.max_fps, 0);
  EXPECT_TRUE(s.sound_when_locked);
}

}  // namespace
}  // namespace kelvo::host

/*
 * Keeps the dialog's controls and the current settings in step. Handle passes each event to Open,
 * Command or Scroll; these change the settings that the config object holds and then write the
 * outcome back to the controls, so the settings, not the controls, are what counts. Stored
 * settings are read when the dialog opens and written only on OK. The two lists are built from the
 * adapter's record, and the number kept with each item is the way back to that record, so
 * FillVideoLists and Command must count its entries alike.
 */
#include "host/config_dialog.h"

#include <algorithm>
#include <cstdio>

#include "media/log.h"

namespace kelvo::host {
namespace {

using window::DialogControls;
using window::DialogEvent;
using window::DialogEventKind;
using window::DialogItemKind;
using window::DialogNotify;

// Controls with the key of their text, in the order the texts are set.
struct TextOf {
  int id;
  DialogText text;
};
// Template items carry no text, so a control with a fixed caption needs a row here as well as an
// item in ConfigDialogTemplate.
constexpr TextOf kControlTexts[] = {
    {kCtlVideoGroup, DialogText::kVideoModeSelection}, {kCtlUseDesktop, DialogText::kUseDesktop},
    {kCtlSoundGroup, DialogText::kSoundControl},       {kCtlVolumeLabel, DialogText::kMasterVolume},
    {kCtlMusic, DialogText::kEnableMusic},             {kCtlSfx, DialogText::kEnableSfx},
    {kCtlGraphicsGroup, DialogText::kGraphics},        {kCtlAntialiasingLabel, DialogText::kFullscreenAa},
    {kCtlMiscGroup, DialogText::kMiscOptions},         {kCtlShowFps, DialogText::kShowFps},
    {kCtlShowTime, DialogText::kShowTime},             {kCtl12h, DialogText::kStyle12h},
    {kCtl24h, DialogText::kStyle24h},                  {kCtlExitMouseMove, DialogText::kExitMouseMove},
    {kCtlAbout, DialogText::kAbout},                   {kCtlRestoreDefaults, DialogText::kRestoreDef},
    {kCtlOk, DialogText::kOk},                         {kCtlCancel, DialogText::kCancel},
    {kCtlSoundWhenLocked, DialogText::kSoundWhenLocked},
};

}  // namespace

window::DialogTemplate ConfigDialogTemplate() {
  using K = DialogItemKind;
  window::DialogTemplate t;
  // After the id and the kind come the enclosing group (0 for none), the column and the row:
  // kCtlMiscGroup with 0, 1, 1 is the second group of the right column. Items of one group with
  // the same row share a line, as the antialiasing label and its list do. The picture and the
  // buttons have zeros throughout, so these numbers do not tell them apart.
  t.items = {
      {kCtlPicture, K::kPicture, 0, 0, 0},
      // Left column: what is drawn.
      {kCtlVideoGroup, K::kGroup, 0, 0, 0},
      {kCtlModes, K::kDropDown, kCtlVideoGroup, 0, 0},
      {kCtlUseDesktop, K::kCheckBox, kCtlVideoGroup, 0, 1},
      {kCtlGraphicsGroup, K::kGroup, 0, 0, 1},
      {kCtlGammaLabel, K::kLabel, kCtlGraphicsGroup, 0, 0},
      {kCtlGamma, K::kTrackbar, kCtlGraphicsGroup, 0, 1},
      {kCtlAntialiasingLabel, K::kLabel, kCtlGraphicsGroup, 0, 2},
      {kCtlAntialiasing, K::kDropDown, kCtlGraphicsGroup, 0, 2},
      {kCtlMaxFpsLabel, K::kLabel, kCtlGraphicsGroup, 0, 3},
      {kCtlMaxFps, K::kTrackbar, kCtlGraphicsGroup, 0, 4},
      // Right column: what is heard, and the rest.
      {kCtlSoundGroup, K::kGroup, 0, 1, 0},
      {kCtlVolumeLabel, K::kLabel, kCtlSoundGroup, 0, 0},
      {kCtlVolume, K::kTrackbar, kCtlSoundGroup, 0, 1},
      {kCtlMusic, K::kCheckBox, kCtlSoundGroup, 0, 2},
      {kCtlSfx, K::kCheckBox, kCtlSoundGroup, 0, 3},
      {kCtlSoundWhenLocked, K::kCheckBox, kCtlSoundGroup, 0, 4},
      {kCtlMiscGroup, K::kGroup, 0, 1, 1},
      {kCtlShowFps, K::kCheckBox, kCtlMiscGroup, 0, 0},
      {kCtlShowTime, K::kCheckBox, kCtlMiscGroup, 0, 1},
      {kCtl12h, K::kRadio, kCtlMiscGroup, 0, 2},
      {kCtl24h, K::kRadio, kCtlMiscGroup, 0, 2},
      {kCtlExitMouseMove, K::kCheckBox, kCtlMiscGroup, 0, 3},
      {kCtlAbout, K::kButton, 0, 0, 0},
      {kCtlRestoreDefaults, K::kButton, 0, 0, 0},
      {kCtlCancel, K::kButton, 0, 0, 0},
      {kCtlOk, K::kButton, 0, 0, 0},
  };
  t.default_button = kCtlOk;
  t.cancel_button = kCtlCancel;
  return t;
}

window::AboutBox AboutBoxOf(const TDialogTexts& texts, const window::Picture& logo,
                            const std::string& version) {
  window::AboutBox box;
  box.title = texts.Get(DialogText::kAboutCaption);
  box.program_name = "Kelvo 3D Saver";
  box.version = version;
  box.comments = texts.Get(DialogText::kAboutCredits);
  box.copyright = "\u00a9 2026 Kelvo developers";
  box.licence = "MIT";
  box.close_label = texts.Get(DialogText::kAboutButton);
  box.credits = texts.credits();
  box.logo = logo;
  return box;
}

// kInit has to come before the other kinds, because Open loads the settings that Command and
// Scroll then change.
void TConfigDialog::Handle(DialogControls& c, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::kInit:
      Open(c);
      break;
    case DialogEventKind::kCommand:
      Command(c, event.id, event.notify);
      break;
    case DialogEventKind::kScroll:
      Scroll(c);
      break;
  }
}

// The order matters: settings are read before any control is filled, and FillVideoLists goes
// before RefreshControls because its select_mode call may change the settings that RefreshControls
// shows.
void TConfigDialog::Open(DialogControls& c) {
  TLog& log = TLog::Instance();
  c.SetPicture(kCtlPicture, picture_);
  c.SetCaption(Text(DialogText::kOptionsCaption));
  config_.ReadStoredSettings(settings());
  if (host_.on_dialog_defaults) host_.on_dialog_defaults();
  if (host_.on_settings_read) host_.on_settings_read();
  log.Write("Read settings from reg complete.");
  FillVideoLists(c);
  log.Write("Video mode controls init complete.");
  if (host_.on_dialog_controls) host_.on_dialog_controls(c);
  log.Write("Dialog controls init complete.");
  RefreshControls(c);
  log.Write("Def Dialog controls init complete.");
  log.Write("Create Config Window complete.");
  SetTexts(c);
}

void TConfigDialog::SetTexts(DialogControls& c) {
  for (const TextOf& t : kControlTexts) c.SetText(t.id, Text(t.text));
  // The gamma and frame-rate labels carry their values and are written with them.
  SetGammaLabel(c);
  SetMaxFpsLabel(c);
}

// Rebuilds both lists and selects the items that match the settings. It runs on opening and again
// after Restore Defaults, so it must work on lists that are already filled.
void TConfigDialog::FillVideoLists(DialogControls& c) {
  TSaverSettings& s = settings();
  // Goes first because it copies the selected mode back into the settings, and the comparisons
  // below look for exactly that mode.
  if (host_.select_mode) host_.select_mode(s);
  const render::TAdapterRecord* adapter = host_.adapter ? host_.adapter() : nullptr;

  c.ListClear(kCtlAntialiasing);
  c.ListClear(kCtlModes);
  // The lists are cleared before this test, so without an adapter they end up empty instead of
  // keeping old items.
  if (adapter == nullptr) return;
  // Counts only the supported entries, so the items are numbered without gaps. Command repeats
  // this count to turn an item back into a sample count; change both together.
  int position = 0;
  for (int k = 0; k < render::TAdapterRecord::kSampleCounts; ++k) {
    if (!adapter->multisample[k]) continue;
    const int samples = render::SampleCountOfIndex(k);
    char text[320];
    if (k == 0) {
      std::snprintf(text, sizeof text, "%s", Text(DialogText::kAaNone).c_str());
    } else {
      std::snprintf(text, sizeof text, "%i %s", samples, Text(DialogText::kAaSamples).c_str());
    }
    c.ListAdd(kCtlAntialiasing, text, position);
    if (samples == s.antialiasing) c.ListSelect(kCtlAntialiasing, position);
    ++position;
  }
  const uint32_t count = std::min<uint32_t>(adapter->mode_count, render::TAdapterRecord::kMaxModes);
  for (uint32_t i = 0; i < count; ++i) {
    const render::TModeEntry& m = adapter->modes[i];
    const uint32_t bits = render::FormatBitCount(m.format);
    char text[320];
    std::snprintf(text, sizeof text, "%ld x %ld %s%s", static_cast<long>(m.width),
                  static_cast<long>(m.height), bits == 32 ? "32 " : "16 ",
                  Text(DialogText::kBits).c_str());
    // The item's data is the index into adapter->modes, which Command uses directly.
    c.ListAdd(kCtlModes, text, static_cast<int>(i));
    if (static_cast<int64_t>(m.width) == s.width && static_cast<int64_t>(m.height) == s.height &&
        static_cast<int>(bits) == s.bit_count) {
      c.ListSelect(kCtlModes, static_cast<int>(i));
    }
  }
}

// Copies settings to controls, never the other way, and leaves the two lists' contents alone. It
// also sets which controls are enabled; Command repeats those rules for single changes, so a new
// dependency between controls belongs in both.
void TConfigDialog::RefreshControls(DialogControls& c) {
  const TSaverSettings& s = settings();
  c.SetCheck(kCtlShowFps, s.show_fps);
  c.SetCheck(kCtlShowTime, s.show_time);
  c.SetCheck(kCtlMusic, s.enable_music);
  c.SetCheck(kCtlSfx, s.enable_effects);
  c.SetCheck(kCtlExitMouseMove, s.exit_on_mouse_move);
  c.SetCheck(kCtlUseDesktop, s.use_desktop_settings);
  // Both radio buttons are set from one flag, so exactly one of them is checked.
  c.SetCheck(kCtl24h, s.clock_24h);
  c.SetCheck(kCtl12h, !s.clock_24h);
  c.Enable(kCtl24h, s.show_time);
  c.Enable(kCtl12h, s.show_time);
  c.TrackbarSetup(kCtlGamma, 10, 200, s.gamma, 1);
  SetGammaLabel(c);
  c.Enable(kCtlModes, !s.use_desktop_settings);
  c.TrackbarSetup(kCtlVolume, 1, 100, s.master_volume, 10);
  EnableVolume(c);
  c.SetCheck(kCtlSoundWhenLocked, s.sound_when_locked);
  // The clamp keeps the thumb on the bar: a stored cap of 240 is shown at 120. The setting itself
  // is not changed here.
  c.TrackbarSetup(kCtlMaxFps, 0, kMaxFpsLimit, std::clamp(s.max_fps, 0, kMaxFpsLimit), 10);
  SetMaxFpsLabel(c);
}

void TConfigDialog::SetGammaLabel(DialogControls& c) {
  char text[320];
  std::snprintf(text, sizeof text, "%s %i%%", Text(DialogText::kGamma).c_str(), settings().gamma);
  c.SetText(kCtlGammaLabel, text);
}

void TConfigDialog::SetMaxFpsLabel(DialogControls& c) {
  char text[800];
  const int cap = settings().max_fps;
  // Zero or less means no cap and is worded as such; 60 gives the limit text, the number and the
  // unit text.
  if (cap > 0) {
    std::snprintf(text, sizeof text, "%s %i %s", Text(DialogText::kFrameRateLimit).c_str(), cap,
                  Text(DialogText::kFramesPerSecond).c_str());
  } else {
    std::snprintf(text, sizeof text, "%s %s", Text(DialogText::kFrameRateLimit).c_str(),
                  Text(DialogText::kNoLimit).c_str());
  }
  c.SetText(kCtlMaxFpsLabel, text);
}

// Volume and sound-when-locked matter only while something can be heard, so either music or
// effects is enough to enable them. Disabling leaves their settings as they are.
void TConfigDialog::EnableVolume(DialogControls& c) {
  const bool on = settings().enable_music || settings().enable_effects;
  c.Enable(kCtlVolume, on);
  c.Enable(kCtlVolumeLabel, on);
  c.Enable(kCtlSoundWhenLocked, on);
}

// Check boxes are not read: the setting is flipped and the box is then set from it. Buttons, check
// boxes and radio buttons return from inside the switch whatever notify says; only ids without a
// case, such as the two lists, get past it.
void TConfigDialog::Command(DialogControls& c, int id, DialogNotify notify) {
  TSaverSettings& s = settings();
  switch (id) {
    // The settings are written before on_settings_written is called, so the hook finds them
    // stored. The log is closed last, after its final message, and then the dialog ends.
    case kCtlOk:
      config_.WriteStoredSettings(s);
      stored_ = true;
      if (host_.on_settings_written) host_.on_settings_written();
      TLog::Instance().Write("Write settings to reg complete.");
      TLog::Instance().Close();
      c.End(kCtlOk);
      return;
    // The changes made so far stay in the settings in memory; they are just not written, and
    // stored_ is not set.
    case kCtlCancel:
      TLog::Instance().Close();
      c.End(kCtlCancel);
      return;
    case kCtlUseDesktop:
      s.use_desktop_settings = !s.use_desktop_settings;
      c.SetCheck(kCtlUseDesktop, s.use_desktop_settings);
      c.Enable(kCtlModes, !s.use_desktop_settings);
      return;
    case kCtlMusic:
    case kCtlSfx: {
      bool& flag = id == kCtlMusic ? s.enable_music : s.enable_effects;
      flag = !flag;
      c.SetCheck(id, flag);
      EnableVolume(c);
      return;
    }
    case kCtlShowTime:
      s.show_time = !s.show_time;
      c.SetCheck(kCtlShowTime, s.show_time);
      c.Enable(kCtl24h, s.show_time);
      c.Enable(kCtl12h, s.show_time);
      return;
    case kCtlShowFps:
      s.show_fps = !s.show_fps;
      c.SetCheck(kCtlShowFps, s.show_fps);
      return;
    case kCtlExitMouseMove:
      s.exit_on_mouse_move = !s.exit_on_mouse_move;
      c.SetCheck(kCtlExitMouseMove, s.exit_on_mouse_move);
      return;
    case kCtlSoundWhenLocked:
      s.sound_when_locked = !s.sound_when_locked;
      c.SetCheck(kCtlSoundWhenLocked, s.sound_when_locked);
      return;
    // Unlike the check boxes, this sets the flag from the id instead of flipping it, so a click on
    // the style already chosen changes nothing.
    case kCtl24h:
    case kCtl12h:
      s.clock_24h = id == kCtl24h;
      c.SetCheck(kCtl24h, s.clock_24h);
      c.SetCheck(kCtl12h, !s.clock_24h);
      return;
    case kCtlAbout:
      if (host_.show_about) host_.show_about();
      return;
    case kCtlRestoreDefaults:
      if (host_.on_dialog_defaults) host_.on_dialog_defaults();
      // FillVideoLists must come after this to look for the default mode, and RefreshControls
      // last, since selecting a mode may change the settings once more.
      config_.RestoreDefaults();
      FillVideoLists(c);
      if (host_.on_dialog_controls) host_.on_dialog_controls(c);
      RefreshControls(c);
      return;
    default:
      break;
  }
  // Only a finished choice in a list goes on from here; its other notifications are ignored.
  if (notify != DialogNotify::kSelectionEnd) return;
  const int data = c.ListCurrentData(id);
  if (data < 0) return;  // a confirmed selection without a current item
  const render::TAdapterRecord* adapter = host_.adapter ? host_.adapter() : nullptr;
  if (adapter == nullptr) return;
  // data is not negative here, so the cast keeps its value. The two bounds are the ones
  // FillVideoLists used for its loop.
  if (id == kCtlModes && static_cast<uint32_t>(data) < adapter->mode_count &&
      static_cast<uint32_t>(data) < render::TAdapterRecord::kMaxModes) {
    const render::TModeEntry& m = adapter->modes[data];
    s.width = static_cast<int32_t>(m.width);
    s.height = static_cast<int32_t>(m.height);
    s.bit_count = static_cast<int32_t>(render::FormatBitCount(m.format));
  } else if (id == kCtlAntialiasing) {
    int n = 0;
    for (int k = 0; k < render::TAdapterRecord::kSampleCounts; ++k) {
      if (!adapter->multisample[k]) continue;
      // n grows only on supported entries. With entries 0, 2 and 3 supported, the items are 0, 1
      // and 2, and data 1 stops at k = 2.
      if (n++ == data) {
        s.antialiasing = render::SampleCountOfIndex(k);
        return;
      }
    }
  }
}

void TConfigDialog::Scroll(DialogControls& c) {
  // Both trackbars are read whichever of them moved.
  settings().master_volume = c.TrackbarPosition(kCtlVolume);
  settings().gamma = c.TrackbarPosition(kCtlGamma);
  SetGammaLabel(c);
  // The lowest position, 0, is the setting for no limit, and SetMaxFpsLabel words it that way.
  settings().max_fps = c.TrackbarPosition(kCtlMaxFps);
  SetMaxFpsLabel(c);
}

}  // namespace kelvo::host

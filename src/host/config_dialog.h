#pragma once
// The configuration dialog's logic, free of any toolkit: its template of numbered controls,
// the opening sequence, FillVideoLists and RefreshControls, and what each command and
// trackbar does to the current settings. OK stores them through the settings store; Cancel
// stores nothing. platform/window shows the template and feeds the events in.

#include <functional>

#include "host/settings.h"
#include "platform/window/dialog.h"
#include "render/render_device.h"

namespace kelvo::host {

// Control identifiers of the dialog.
enum TConfigControl : int {
  kCtlOk = 1,
  kCtlPicture = 2,  // the settings picture
  kCtlModes = 1011,
  kCtlUseDesktop = 1012,
  kCtlVolume = 1020,
  kCtlMusic = 1021,
  kCtlSfx = 1022,
  kCtlSoundWhenLocked = 1023,
  kCtlShowTime = 1043,
  kCtlShowFps = 1044,
  kCtlExitMouseMove = 1045,
  kCtlGamma = 1046,
  kCtlAntialiasing = 1047,
  kCtlMaxFps = 1048,  // the frame-rate cap, 0 (none) to kMaxFpsLimit
  kCtlAbout = 1062,
  kCtlRestoreDefaults = 1063,
  kCtlGammaLabel = 1106,
  kCtl24h = 1110,
  kCtl12h = 1111,
  kCtlVolumeLabel = 1120,
  kCtlCancel = 1125,
  kCtlVideoGroup = 1132,
  kCtlSoundGroup = 1133,
  kCtlGraphicsGroup = 1134,
  kCtlMiscGroup = 1135,
  kCtlAntialiasingLabel = 1137,
  kCtlMaxFpsLabel = 1138,
};

inline constexpr int kMaxFpsLimit = 120;

window::DialogTemplate ConfigDialogTemplate();

// The About box (the toolkit's own): its caption, the credits text under the name, the
// close button's word, the credit sections and the logo; the program's version and
// licence.
window::AboutBox AboutBoxOf(const TDialogTexts& texts, const window::Picture& logo,
                            const std::string& version);

// What the dialog needs of the host and the render device.
struct TConfigDialogHost {
  // The current adapter's modes and multisample support (null: empty lists).
  std::function<const render::TAdapterRecord*()> adapter;
  // Selects the device mode for the settings and copies the selection back into them.
  std::function<void(TSaverSettings&)> select_mode;
  std::function<void()> on_settings_read;
  std::function<void()> on_dialog_defaults;
  std::function<void(window::DialogControls&)> on_dialog_controls;
  std::function<void()> on_settings_written;
  std::function<void()> show_about;
};

class TConfigDialog {
 public:
  TConfigDialog(TSaverConfig& config, TConfigDialogHost host)
      : config_(config), host_(std::move(host)) {}

  void SetPicture(window::Picture picture) { picture_ = std::move(picture); }
  // The dialog's handler.
  void Handle(window::DialogControls& c, const window::DialogEvent& event);
  void FillVideoLists(window::DialogControls& c);
  void RefreshControls(window::DialogControls& c);
  bool stored() const { return stored_; }

 private:
  void Open(window::DialogControls& c);
  void Command(window::DialogControls& c, int id, window::DialogNotify notify);
  void Scroll(window::DialogControls& c);
  void SetTexts(window::DialogControls& c);
  void SetGammaLabel(window::DialogControls& c);
  void SetMaxFpsLabel(window::DialogControls& c);
  void EnableVolume(window::DialogControls& c);
  const std::string& Text(DialogText id) const { return config_.texts().Get(id); }
  TSaverSettings& settings() { return config_.settings(); }

  TSaverConfig& config_;
  TConfigDialogHost host_;
  window::Picture picture_;
  bool stored_ = false;
};

}  // namespace kelvo::host

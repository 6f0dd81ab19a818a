// CSSWrapper: the configuration dialog of the Config mode, and what /c does without a
// display to show it on.

#include <cstdio>
#include <cstdlib>

#include "host/config_dialog.h"
#include "host/saver.h"
#include "media/archive.h"
#include "media/log.h"

namespace kelvo::host {
namespace {

constexpr int kMediaArchiveId = 455;
#ifndef KELVO_VERSION
#define KELVO_VERSION "unknown"
#endif

// Extraction that does not return 1 leaves the TDibPicture as constructed, and that is what gets
// converted, so the caller receives a Picture value either way.
window::Picture LoadPicture(const char* name) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  TDibPicture picture;
  if (ExtractFile(&data, &size, name, LoadArchive(kMediaArchiveId), "") == 1) {
    picture.Load(data, size);
    // ExtractFile hands the unpacked buffer to the caller, so it is released here, on the success
    // path alone.
    std::free(data);
  }
  return picture.ToPicture();
}

}  // namespace

void CSSWrapper::RunConfig() {
  if (windows_->HasDisplay() && window::DialogsAvailable()) {
    ShowConfigDialog();
    return;
  }
  // Run returns from config mode before it reaches its own read of the stored settings, so the
  // text path reads them here; otherwise the description would not show the user's values.
  config_.ReadStoredSettings(settings());
  OnSettingsRead();
  std::fputs(config_.DescribeSettings().c_str(), stdout);
  std::fputs("The settings dialog needs a display: run kelvo-3d-saver /c on the desktop.\n",
             stdout);
}

void CSSWrapper::ShowConfigDialog() {
  const window::Picture logo = LoadPicture("Data/Bitmap/Logo.bmp");
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  TConfigDialogHost host;
  host.adapter = [&device] { return device.adapter(device.current_adapter()); };
  host.select_mode = [&device](TSaverSettings& s) {
    // A negative stored size is raised to 0 first: cast directly, -1 would become 4294967295.
    device.SelectMode(static_cast<uint32_t>(std::max(s.width, 0)),
                      static_cast<uint32_t>(std::max(s.height, 0)),
                      static_cast<uint32_t>(s.bit_count), s.antialiasing);
    const render::TSelectedMode& chosen = device.mode();
    if (chosen.width == 0 || chosen.height == 0) return;  // no mode at all: keep them
    s.width = static_cast<int32_t>(chosen.width);
    s.height = static_cast<int32_t>(chosen.height);
    // The setting ends up as 32 or 16 and nothing else: a format of 24 bits, for example, is
    // stored as 16.
    s.bit_count = render::FormatBitCount(chosen.format) == 32 ? 32 : 16;
    s.antialiasing = device.samples();
  };
  host.on_settings_read = [this] { OnSettingsRead(); };
  host.on_dialog_defaults = [this] { OnDialogDefaults(); };
  host.on_dialog_controls = [this](window::DialogControls& c) { OnDialogControls(&c); };
  host.on_settings_written = [this] { OnSettingsWritten(); };
  // A signal closes whatever is open as Cancel would: nothing is stored.
  const window::EndCheck ended = [this] { return EndRequested(); };
  const window::AboutBox about = AboutBoxOf(config_.texts(), logo, KELVO_VERSION);
  // Both captures are references to locals, so about and ended have to outlive the dialog that
  // receives this callback. They do, being declared before it.
  host.show_about = [&about, &ended] { window::ShowAboutBox(about, ended); };
  TConfigDialog dialog(config_, std::move(host));
  dialog.SetPicture(LoadPicture("Data/Bitmap/screen_settings.bmp"));
  // The modal call comes last in the function, so the locals its callbacks refer to still exist
  // while it runs.
  window::RunModalDialog(
      ConfigDialogTemplate(),
      [&dialog](window::DialogControls& c, const window::DialogEvent& e) { dialog.Handle(c, e); },
      ended);
}

}  // namespace kelvo::host

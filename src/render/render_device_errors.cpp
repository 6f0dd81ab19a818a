// TRenderDevice: the fixed error messages and how they are shown.
#include <cstdio>

#include "media/log.h"
#include "render/render_device.h"

namespace kelvo::render {
namespace {

// Turns result codes into fixed texts and shows them. ReportError looks the code up in a constant
// table, writes the text to the log, hands it to the message box hook and returns the code
// unchanged, so a caller can report and return in one statement. The hook is never empty, because
// setting an empty one puts the stderr writer in its place.
struct ErrorText {
  uint32_t code;
  const char* text;
};

// Searched from the top by exact code. The table also covers two codes outside the device's own
// 0x82 range, for memory and video memory running out.
constexpr ErrorText kErrorTexts[] = {
    {0x82000001u,
     "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
     "DirectX is correctly installed on your\nsystem."},
    {0x82000003u, "Could not find any compatible Direct3D\ndevices."},
    {0x82000004u,
     "This program cannot run in a desktop\nwindow with the current display settings.\n"
     "Please change your desktop settings to a\n16- or 32-bit display mode and re-run this\n"
     "program."},
    {0x82000005u, "No hardware-accelerated Direct3D devices\nwere found."},
    {0x82000006u,
     "This program requires functionality that is\nnot available on your Direct3D hardware\n"
     "accelerator."},
    {0x82000007u, "Your Direct3D hardware accelerator cannot\nrender into a window."},
    {0x82000008u,
     "Your Direct3D hardware accelerator cannot\nrender into a window with the current\n"
     "desktop display settings."},
    {0x82000009u,
     "This program requires functionality that is\nnot available on your Direct3D hardware\n"
     "accelerator with the current desktop display\nsettings."},
    {0x8200000Au,
     "A D3D object has a non-zero reference\ncount (meaning things were not properly\n"
     "cleaned up."},
    {0x8007000Eu, "Not enough memory."},
    {0x8200000Bu, "Could not load required media."},
    {0x8200000Cu, "Could not reset the Direct3D device."},
    {0x8876017Cu, "Not enough video memory."},
};

void StderrMessageBox(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace

const char* ErrorMessage(gfx::Result code) {
  // Compared as unsigned bits, matching how the table spells the codes. A code without an entry,
  // such as 0x82000002, falls through to the generic text.
  const auto key = static_cast<uint32_t>(code);
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == key) return entry.text;
  }
  return "Generic application error.";
}

gfx::Result TRenderDevice::ReportError(gfx::Result code) {
  const char* text = ErrorMessage(code);
  TLog::Instance().Write("%s", text);
  // Runs on the caller's thread before the code is returned, so a hook that blocks holds up the
  // caller.
  message_box_(text, "Error!");
  return code;
}

void TRenderDevice::SetMessageBoxHook(MessageBoxHook hook) {
  message_box_ = hook ? std::move(hook) : MessageBoxHook(StderrMessageBox);
}

}  // namespace kelvo::render

// Window ids as XScreenSaver hands them over ($XSCREENSAVER_WINDOW, -window-id).
#include <cstdint>
#include <cstring>

#include "platform/window/window_system.h"

namespace kelvo::window {
namespace {

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

}  // namespace

bool ParseWindowId(const char* text, uint64_t* out) {
  if (text == nullptr || out == nullptr) return false;
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (*text == '\0') return false;
  // X resource ids are 32 bits; anything longer is not a window.
  uint64_t value = 0;
  for (; *text != '\0'; ++text) {
    const int digit = DigitValue(*text, base);
    if (digit < 0) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > UINT32_MAX) return false;
  }
  *out = value;
  return true;
}

}  // namespace kelvo::window

#include "platform/window/sdl_keys.h"

#include <SDL.h>

namespace kelvo::window {
namespace {

// Keys the saver can meet on a keyboard that have a fixed virtual-key code of their own.
struct KeyPair {
  SDL_Keycode sdl;
  uint32_t vk;
};

constexpr KeyPair kNamedKeys[] = {
    {SDLK_BACKSPACE, 0x08},   {SDLK_TAB, 0x09},      {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D},
    {SDLK_PAUSE, 0x13},       {SDLK_CAPSLOCK, 0x14}, {SDLK_ESCAPE, 0x1B}, {SDLK_SPACE, 0x20},
    {SDLK_PAGEUP, 0x21},      {SDLK_PAGEDOWN, 0x22}, {SDLK_END, 0x23},    {SDLK_HOME, 0x24},
    {SDLK_LEFT, 0x25},        {SDLK_UP, 0x26},       {SDLK_RIGHT, 0x27},  {SDLK_DOWN, 0x28},
    {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D},   {SDLK_DELETE, 0x2E}, {SDLK_LSHIFT, 0x10},
    {SDLK_RSHIFT, 0x10},      {SDLK_LCTRL, 0x11},    {SDLK_RCTRL, 0x11},  {SDLK_LALT, 0x12},
    {SDLK_RALT, 0x12},        {SDLK_LGUI, 0x5B},     {SDLK_RGUI, 0x5C},   {SDLK_APPLICATION, 0x5D},
};

// What the unnamed keys report: VK_OEM_8, a code no key of ours means anything by.
constexpr uint32_t kOtherKey = 0xDF;

}  // namespace

uint32_t VirtualKeyFromSdl(int32_t sdl_keycode) {
  if (sdl_keycode >= SDLK_a && sdl_keycode <= SDLK_z) {
    return static_cast<uint32_t>('A' + (sdl_keycode - SDLK_a));
  }
  if (sdl_keycode >= SDLK_0 && sdl_keycode <= SDLK_9) {
    return static_cast<uint32_t>('0' + (sdl_keycode - SDLK_0));
  }
  if (sdl_keycode >= SDLK_F1 && sdl_keycode <= SDLK_F12) {
    return 0x70 + static_cast<uint32_t>(sdl_keycode - SDLK_F1);
  }
  for (const KeyPair& pair : kNamedKeys) {
    if (pair.sdl == sdl_keycode) return pair.vk;
  }
  return kOtherKey;
}

}  // namespace kelvo::window

#pragma once
// SDL key codes as the virtual-key codes the message table speaks.

#include <cstdint>

namespace kelvo::window {

// Space 0x20, Escape 0x1B, letters 'A'..'Z', digits '0'..'9', the common editing, arrow,
// modifier and function keys by their virtual-key codes; any other key a non-zero code.
uint32_t VirtualKeyFromSdl(int32_t sdl_keycode);

}  // namespace kelvo::window

// Windows console key events turned into keys as a PC keyboard delivers them (keyboard.h):
// the typed character in code page 437, carriage return for Enter, 8 for backspace, NUL and
// the PC scan code for cursor and function keys (up 72, down 80, left 75, right 77, home 71,
// end 79, page up 73, page down 81, insert 82, delete 83, F1..F10 59..68, F11 133, F12 134,
// shift-tab 15), the keypad's digits as digits. A key held down gives one key per repeat; a
// release, a modifier alone or a character the code page does not have gives none.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kv {

std::vector<std::string> console_keys(const KEY_EVENT_RECORD& event);

}  // namespace kv

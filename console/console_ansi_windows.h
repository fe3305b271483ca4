// The ANSI sequences of the terminal painter carried out through the Windows console API, for
// a console without a virtual-terminal mode: cursor position (CUP), colours (SGR 0, 30-37,
// 40-47, 90-97, 100-107), erase display (ED 2) and the cursor-visible mode (?25h, ?25l).
// Rows and columns count from the top left of the console's window. Any other sequence is
// dropped.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace kv {

class ConsoleAnsi {
  public:
    ConsoleAnsi() = default;
    // `attributes`: the console's colours, which SGR 0 brings back.
    ConsoleAnsi(HANDLE console, WORD attributes);

    // Text and sequences; a sequence may be split across calls.
    void write(std::wstring_view text);

  private:
    void flush_text();
    void sequence(wchar_t final_char);

    HANDLE console_ = INVALID_HANDLE_VALUE;
    WORD default_attributes_ = 0x07;
    WORD attributes_ = 0x07;
    SHORT top_ = 0;
    SHORT left_ = 0;
    std::wstring text_;      // plain text not yet written
    std::wstring sequence_;  // the sequence being read, from its ESC
};

}  // namespace kv

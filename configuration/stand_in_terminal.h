// KVCONFIG's own way of showing the in-memory screen on a terminal: ANSI sequences for the
// cells that changed since the last showing, colours as the 16 PC text colours, characters
// of code page 437 in UTF-8 when the terminal takes UTF-8. Kept small on purpose; a shared
// console terminal can take its place behind the same ScreenSink.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace kv {

// The UTF-8 text of one code page 437 character (its picture for the control codes).
std::string_view cp437_utf8(std::uint8_t ch);
std::string cp437_to_utf8(std::string_view text);

class StandInTerminal final : public ScreenSink {
  public:
    // Writes to `fd`; `utf8` when the terminal shows UTF-8, else bytes as they are.
    StandInTerminal(int fd, bool utf8);
    // Leaves the cursor at row 25, column 1 in the terminal's own colours.
    ~StandInTerminal() override;
    StandInTerminal(const StandInTerminal&) = delete;
    StandInTerminal& operator=(const StandInTerminal&) = delete;

    void present(const Screen& screen) override;

    // The bytes that would show `screen` after what was shown last (and notes it as shown).
    std::string update(const Screen& screen);

  private:
    void send(const std::string& bytes) const;

    int fd_;
    bool utf8_;
    std::array<Cell, kScreenRows * kScreenCols> shown_;
};

}  // namespace kv

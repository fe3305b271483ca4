// The real keyboard: bytes from a terminal (or from any input, for scripted runs) turned into
// keys as a PC keyboard delivers them.
//
// One character for an ordinary key; carriage return for Enter (a line feed counts as Enter,
// and the line feed of a CR LF pair is dropped); character 8 for backspace (a terminal's DEL,
// 127, too); two characters, NUL and the PC scan code, for cursor and function keys (up 72,
// down 80, left 75, right 77, home 71, end 79, page up 73, page down 81, insert 82, delete 83,
// F1..F10 59..68, F11 133, F12 134). The keypad's digits arrive as digits, whether the
// terminal sends them plainly or in application-keypad form (ESC O p .. ESC O y). A lone
// Escape is told from the start of a key sequence by a short wait for the next byte.
// Ctrl-C ends the input (the decoder then says it was interrupted), as does the end of the
// input itself. A terminal that sends UTF-8
// delivers a character of code page 437 as that one character (its byte); a character the
// code page does not have gives no key.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/keyboard.h"
#include "console/terminal.h"

namespace kv {

// Where the decoder takes its bytes from.
class KeyBytes {
  public:
    static constexpr int kTimedOut = -1;
    static constexpr int kEnded = -2;
    virtual ~KeyBytes() = default;
    // The next byte (0..255); waits at most `timeout_ms` (without limit when negative) and
    // then gives kTimedOut; kEnded once the input has ended.
    virtual int next(int timeout_ms) = 0;
};

class KeyDecoder {
  public:
    // How long to wait after an Escape for the rest of a key sequence.
    static constexpr int kEscapeWaitMs = 40;

    explicit KeyDecoder(KeyBytes& bytes, int escape_wait_ms = kEscapeWaitMs)
        : bytes_(bytes), escape_wait_ms_(escape_wait_ms) {}

    // The next key; nothing once the input has ended (or Ctrl-C was pressed).
    std::optional<std::string> read_key();

    // How the bytes above 127 come: as code page 437 bytes (the default) or in UTF-8.
    void set_charset(Charset charset) { charset_ = charset; }

    // Whether a Ctrl-C ended the input.
    bool interrupted() const { return interrupted_; }

  private:
    int take(int timeout_ms);
    std::optional<std::string> after_escape();
    std::optional<std::string> control_sequence();
    std::optional<std::string> single_shift();
    std::optional<std::string> utf8_character(int lead);

    KeyBytes& bytes_;
    int escape_wait_ms_;
    Charset charset_ = Charset::kCp437;
    std::optional<int> pending_;
    bool after_cr_ = false;
    bool ended_ = false;
    bool interrupted_ = false;
};

// The keyboard on a file descriptor (standard input unless told). On a terminal it reads the
// typed characters in the locale's character set, switches the terminal to raw input for its
// lifetime and puts it back as it was when destroyed or restored; other input is taken as
// code page 437 bytes. While it exists SIGINT, SIGHUP and SIGTERM are held and taken as the
// end of the input, so the program ends through its ordinary way out and the terminal is
// restored. Waiting for a key blocks in poll(); it never spins.
//
// On Windows a console gives its key events (console_keys_windows.h) with the console's line
// editing, echo and Ctrl-C processing turned off for the keyboard's lifetime; Ctrl-Break and
// closing the window, logging off or shutting down end the input as the signals do (SIGINT,
// SIGTERM). Waiting blocks on the console handle. Redirected input is read as bytes.
// (tty_keyboard_posix.cpp, tty_keyboard_windows.cpp)
class TtyKeyboard final : public Keyboard {
  public:
    explicit TtyKeyboard(int fd = 0);
    ~TtyKeyboard() override;
    TtyKeyboard(const TtyKeyboard&) = delete;
    TtyKeyboard& operator=(const TtyKeyboard&) = delete;

    std::optional<std::string> read_key() override;
    // Ctrl-C typed (from a pipe too: its byte 3); not a signal, which ended_by_signal tells.
    bool interrupted() const override;

    bool is_terminal() const;
    // The signal that ended the input, or 0.
    int ended_by_signal() const;
    // Puts the terminal back as it was (again later does nothing).
    void restore();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kv

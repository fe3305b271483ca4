// The real terminal behind the in-memory screen.
//
// On a terminal of at least 80 x 25 the screen is shown live with ANSI (ECMA-48) sequences:
// cursor positions and the 16 colours as foreground and background. Presents are coalesced
// (at most one repaint per interval, and always one at the end) and each repaint is one write
// of only the cells that changed. Anywhere else (a log file, a pipe, /dev/null, a smaller
// terminal) no escape sequence is written: at the end the final screen is printed as 25 plain
// lines, so the board's event log holds the night's report.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/screen.h"

namespace kv {

// How characters reach the terminal: code page 437 as UTF-8, or the code page's own bytes.
enum class Charset { kUtf8, kCp437 };

// UTF-8 when the character set of the locale in force (LC_CTYPE) is UTF-8. On Windows: when
// the locale variables (LC_ALL, LC_CTYPE, LANG, the first one set) name UTF-8, or the
// console's output code page is UTF-8.
Charset locale_charset();

// Whether `fd` is a terminal (on Windows: a console).
bool is_terminal(int fd);

struct TerminalSize {
    int cols = 0;
    int rows = 0;
};

// The size of the terminal on `fd`, or nothing when it cannot be told.
std::optional<TerminalSize> terminal_size(int fd);

// Whether the two descriptors write to the same file (one terminal, one log).
bool same_output(int a, int b);

// A terminal or log that goes away must not end the program: writes to it fail instead
// (SIGPIPE ignored; nothing to do where no such signal exists).
void ignore_lost_output();

// Appends the text that shows the code page 437 character `ch`. Control bytes never reach
// the terminal as such: in UTF-8 they are their PC glyphs; as raw bytes, NUL is a blank and
// the other controls are "?".
void append_glyph(std::string& out, std::uint8_t ch, Charset charset);

// The screen as 25 lines, each with its trailing blanks cut and ended by "\n".
std::string plain_screen(const Screen& screen, Charset charset);

// Turns the in-memory screen into the ANSI sequences for a terminal that shows it.
class AnsiPainter {
  public:
    explicit AnsiPainter(Charset charset) : charset_(charset) {}

    // The bytes that bring the terminal from what was painted last to `screen`. The first
    // paint resets the colours, hides the cursor, clears the terminal and draws every cell;
    // later paints draw only the cells that changed. Leaves the terminal's cursor at the
    // screen's cursor, shown or hidden as the screen says.
    std::string paint(const Screen& screen);

    // The bytes that hand the terminal back: colours reset, cursor at row 25, column 1 and
    // shown.
    static std::string_view restore();

  private:
    Charset charset_;
    bool painted_ = false;
    std::array<Cell, kScreenRows * kScreenCols> shown_{};
    int fg_ = -1;
    int bg_ = -1;
    int row_ = 0;  // the terminal's cursor; 0 when not known
    int col_ = 0;
    bool cursor_shown_ = false;
};

// The platform's side of a Terminal: where the bytes go and what is handed back at the end.
struct TerminalOutput;

class Terminal final : public ScreenSink {
  public:
    enum class Mode { kLive, kPlain };

    static constexpr std::chrono::milliseconds kPresentInterval{30};

    Terminal(int fd, Mode mode, Charset charset,
             std::chrono::milliseconds interval = kPresentInterval);
    // Hands a live terminal back (without a last repaint) when close() was not called.
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Live: a terminal of at least 80 x 25 (or of unknown size); plain otherwise.
    static Mode mode_for(int fd);

    Mode mode() const { return mode_; }

    void present(const Screen& screen) override;

    // Shows the final screen and hands the terminal back: live, the last repaint and the
    // restore; plain, the 25 lines of the screen. Later calls do nothing.
    //
    // Live, `below` (plain text, each line ended by "\n") is then written on the rows under
    // the last row of the screen that holds anything, in the colours the terminal had, at most
    // 80 columns a row and every byte as its glyph, so the screen stays above it; a plain
    // output is given the screen alone (the program writes such lines to standard error).
    void close(const Screen& screen, std::string_view below = {});

  private:
    // The platform's part (terminal_posix.cpp, terminal_windows.cpp).
    static TerminalOutput* open_output(int fd, Mode mode, Charset charset);
    // A monotonic clock, fine to a few milliseconds and cheap to read: present() reads it at
    // every call, and a busy night calls it for every entry.
    static std::chrono::nanoseconds paint_clock();
    static void close_output(TerminalOutput* output);
    void write_out(std::string_view bytes);
    // Writes the last paint of a live terminal and hands the terminal back.
    void hand_back(std::string last_paint);

    std::unique_ptr<TerminalOutput, void (*)(TerminalOutput*)> output_;
    Mode mode_;
    Charset charset_;
    std::chrono::milliseconds interval_;
    AnsiPainter painter_;
    std::chrono::nanoseconds last_paint_{};
    bool painted_once_ = false;
    bool closed_ = false;
};

// From now on SIGHUP, SIGTERM, SIGINT and SIGQUIT hand the live terminal on standard output
// back (AnsiPainter::restore, written by the handler with one write) before the signal ends
// the program as it would have without the handler. A signal that is ignored (as nohup or a
// script's background job leave SIGHUP, SIGINT and SIGQUIT) stays ignored. On Windows the
// same holds for Ctrl-C, Ctrl-Break, closing the console window, logging off and shutting
// down: the live console gets its colours, cursor and mode back, then the program ends.
void restore_terminal_on_signals();

}  // namespace kv

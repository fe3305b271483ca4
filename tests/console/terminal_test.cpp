#include "console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/cp437.h"

namespace kv {
namespace {

// A terminal of 80 x 25 that understands what the painter may send (cursor position, the
// colour codes, clearing, private modes) and wraps after the last column like xterm. Cells
// hold the text of one character.
class FakeTerminal {
  public:
    struct Shown {
        std::string text = " ";
        int fg = 7;
        int bg = 0;
    };

    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are expected";
                std::size_t j = i + 2;
                std::string params;
                while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e))
                    params += bytes[j++];
                ASSERT_LT(j, bytes.size());
                control(params, bytes[j]);
                i = j + 1;
                continue;
            }
            if (c == '\r' || c == '\n') {
                line_control(static_cast<char>(c));
                ++i;
                continue;
            }
            ASSERT_GE(c, 0x20) << "control byte " << int(c) << " sent to the terminal";
            std::size_t len = 1;
            if (utf8_) len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            put(bytes.substr(i, len));
            i += len;
        }
    }

    const Shown& at(int row, int col) const {
        return cells_[static_cast<std::size_t>((row - 1) * 80 + col - 1)];
    }
    int row() const { return row_; }
    int col() const { return col_; }
    int scrolled() const { return scrolled_; }
    // The text of a row, each cell's text put together, trailing blanks cut.
    std::string row_text(int row) const {
        std::string text;
        for (int col = 1; col <= 80; ++col) text += at(row, col).text;
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    bool cursor_visible() const { return cursor_visible_; }
    void set_utf8(bool utf8) { utf8_ = utf8; }

  private:
    static std::vector<int> numbers(const std::string& params) {
        std::vector<int> out;
        std::string cur;
        for (char ch : params + ";") {
            if (ch == ';') {
                out.push_back(cur.empty() ? 0 : std::stoi(cur));
                cur.clear();
            } else {
                cur += ch;
            }
        }
        return out;
    }

    void control(const std::string& params, char final) {
        if (!params.empty() && params[0] == '?') {
            ASSERT_EQ(params, "?25");
            cursor_visible_ = final == 'h';
            return;
        }
        std::vector<int> n = numbers(params);
        switch (final) {
            case 'H':
                ASSERT_EQ(n.size(), 2u);
                row_ = n[0];
                col_ = n[1];
                break;
            case 'J':
                ASSERT_EQ(n[0], 2);
                for (auto& cell : cells_) cell = Shown{" ", fg_, bg_};
                break;
            case 'm':
                for (int code : n) {
                    if (code == 0) {
                        fg_ = 7;
                        bg_ = 0;
                    } else if (code >= 30 && code <= 37) {
                        fg_ = pc_colour(code - 30);
                    } else if (code >= 90 && code <= 97) {
                        fg_ = pc_colour(code - 90) + 8;
                    } else if (code >= 40 && code <= 47) {
                        bg_ = pc_colour(code - 40);
                    } else if (code >= 100 && code <= 107) {
                        bg_ = pc_colour(code - 100) + 8;
                    } else {
                        ADD_FAILURE() << "colour code " << code;
                    }
                }
                break;
            default:
                ADD_FAILURE() << "sequence ending in " << final;
        }
    }

    // A carriage return goes to column 1; a line feed to the next row, scrolling the screen up
    // at the last one (the cursor's column is kept, as a terminal without onlcr keeps it).
    void line_control(char c) {
        if (c == '\r') {
            col_ = 1;
            return;
        }
        if (col_ > 80) col_ = 80;
        if (row_ < 25) {
            ++row_;
            return;
        }
        cells_.erase(cells_.begin(), cells_.begin() + 80);
        cells_.resize(80 * 25, Shown{" ", fg_, bg_});
        ++scrolled_;
    }

    static int pc_colour(int ansi) {
        static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return kPc[ansi];
    }

    void put(const std::string& text) {
        if (col_ > 80) {
            col_ = 1;
            row_ = row_ < 25 ? row_ + 1 : 25;  // (a scroll would show as a wrong screen)
        }
        ASSERT_TRUE(row_ >= 1 && row_ <= 25 && col_ >= 1);
        cells_[static_cast<std::size_t>((row_ - 1) * 80 + col_ - 1)] = Shown{text, fg_, bg_};
        ++col_;
    }

    std::vector<Shown> cells_ = std::vector<Shown>(80 * 25);
    int row_ = 1;
    int col_ = 1;
    int fg_ = 7;
    int bg_ = 0;
    bool cursor_visible_ = true;
    bool utf8_ = true;
    int scrolled_ = 0;
};

std::string glyph(std::uint8_t ch, Charset charset) {
    std::string out;
    append_glyph(out, ch, charset);
    return out;
}

void expect_shows(const FakeTerminal& term, const Screen& screen, Charset charset) {
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenCols; ++col) {
            const Cell& want = screen.cell(row, col);
            const auto& got = term.at(row, col);
            ASSERT_EQ(got.text, glyph(want.ch, charset)) << "row " << row << " col " << col;
            ASSERT_EQ(got.fg, want.fg) << "row " << row << " col " << col;
            ASSERT_EQ(got.bg, want.bg) << "row " << row << " col " << col;
        }
    }
    EXPECT_EQ(term.row(), screen.row());
    EXPECT_EQ(term.col(), screen.col());
}

// A screen that uses every colour pair on some cell, the box characters and the last cell.
Screen busy_screen() {
    Screen screen;
    for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 16; ++bg) {
            screen.set_colour(fg, bg);
            screen.move(1 + fg, 1 + bg * 5);
            screen.write(std::string{static_cast<char>(201), static_cast<char>(205), 'A',
                                     static_cast<char>(0xE1), static_cast<char>(1)});
        }
    }
    screen.set_colour(14, 9);
    screen.move(25, 78);
    screen.write("end");
    screen.move(20, 10);
    return screen;
}

TEST(Glyphs, Cp437AsUnicodeOrAsItsOwnBytes) {
    EXPECT_EQ(glyph(201, Charset::kUtf8), "\u2554");
    EXPECT_EQ(glyph(205, Charset::kUtf8), "\u2550");
    EXPECT_EQ(glyph(186, Charset::kUtf8), "\u2551");
    EXPECT_EQ(glyph(0xE1, Charset::kUtf8), "\u00DF");
    EXPECT_EQ(glyph(1, Charset::kUtf8), "\u263A");
    EXPECT_EQ(glyph(27, Charset::kUtf8), "\u2190");
    EXPECT_EQ(glyph(127, Charset::kUtf8), "\u2302");
    EXPECT_EQ(glyph(0, Charset::kUtf8), " ");
    EXPECT_EQ(glyph('|', Charset::kUtf8), "|");

    EXPECT_EQ(glyph(201, Charset::kCp437), "\xC9");
    EXPECT_EQ(glyph('a', Charset::kCp437), "a");
    EXPECT_EQ(glyph(0, Charset::kCp437), " ");
    EXPECT_EQ(glyph(27, Charset::kCp437), "?");
    EXPECT_EQ(glyph(127, Charset::kCp437), "?");
    EXPECT_EQ(glyph(255, Charset::kCp437), "\xFF");

    // Every byte has a glyph, and no two bytes above the controls share one.
    std::vector<std::string> seen;
    for (int ch = 32; ch < 256; ++ch) {
        std::string g = glyph(static_cast<std::uint8_t>(ch), Charset::kUtf8);
        for (const auto& other : seen) ASSERT_NE(g, other) << ch;
        seen.push_back(g);
    }
}

TEST(PlainScreen, TwentyFiveLinesWithTrailingBlanksCut) {
    Screen screen;
    screen.move(3, 5);
    screen.write(std::string{static_cast<char>(201), 'O', 'K', ' ', ' '});
    screen.move(25, 80);
    screen.write("z");
    std::string utf8 = plain_screen(screen, Charset::kUtf8);
    std::string expected =
        "\n\n    \u2554OK\n" + std::string(21, '\n') + std::string(79, ' ') + "z\n";
    EXPECT_EQ(utf8, expected);
    std::string raw = plain_screen(screen, Charset::kCp437);
    EXPECT_EQ(raw, "\n\n    \xC9OK\n" + std::string(21, '\n') + std::string(79, ' ') + "z\n");
}

TEST(AnsiPainter, FirstPaintShowsEveryCellInItsColours) {
    for (Charset charset : {Charset::kUtf8, Charset::kCp437}) {
        Screen screen = busy_screen();
        AnsiPainter painter(charset);
        FakeTerminal term;
        term.set_utf8(charset == Charset::kUtf8);
        // What an earlier program left on the terminal is cleared.
        term.feed("\x1b[5;5Hleftover");
        term.feed(painter.paint(screen));
        expect_shows(term, screen, charset);
        EXPECT_FALSE(term.cursor_visible());
    }
}

TEST(AnsiPainter, BrightColoursUseTheirOwnCodes) {
    Screen screen;
    screen.set_colour(14, 9);
    screen.write("Y");
    AnsiPainter painter(Charset::kUtf8);
    std::string out = painter.paint(screen);
    EXPECT_NE(out.find("\x1b[93;104mY"), std::string::npos);
}

TEST(AnsiPainter, LaterPaintsSendOnlyWhatChanged) {
    Screen screen = busy_screen();
    AnsiPainter painter(Charset::kUtf8);
    FakeTerminal term;
    term.feed(painter.paint(screen));

    EXPECT_EQ(painter.paint(screen), "");

    screen.set_colour(12, 1);
    screen.move(4, 42);
    screen.write_line("/");
    std::string out = painter.paint(screen);
    EXPECT_EQ(out, "\x1b[4;42H\x1b[91;44m/\x1b[5;1H");
    term.feed(out);
    expect_shows(term, screen, Charset::kUtf8);

    // Changes across the last column and a whole new screen.
    screen.move(10, 79);
    screen.write("wrap");
    term.feed(painter.paint(screen));
    expect_shows(term, screen, Charset::kUtf8);
    screen.set_colour(7, 0);
    screen.clear();
    screen.write("fresh");
    term.feed(painter.paint(screen));
    expect_shows(term, screen, Charset::kUtf8);
}

// The cursor is hidden until the screen asks for it, then shown at the screen's cursor; the
// change is sent once.
TEST(AnsiPainter, ShowsTheCursorWhileTheScreenSaysSo) {
    Screen screen = busy_screen();
    AnsiPainter painter(Charset::kUtf8);
    FakeTerminal term;
    term.feed(painter.paint(screen));
    EXPECT_FALSE(term.cursor_visible());
    screen.move(23, 20);
    screen.show_cursor(true);
    term.feed(painter.paint(screen));
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(term.row(), 23);
    EXPECT_EQ(term.col(), 20);
    EXPECT_EQ(painter.paint(screen), "");
    screen.write("a");
    EXPECT_EQ(painter.paint(screen).find("?25"), std::string::npos);
    screen.show_cursor(false);
    term.feed(painter.paint(screen));
    EXPECT_FALSE(term.cursor_visible());
}

TEST(AnsiPainter, RestoreResetsColoursAndShowsTheCursorAtTheBottom) {
    FakeTerminal term;
    AnsiPainter painter(Charset::kUtf8);
    term.feed(painter.paint(busy_screen()));
    term.feed(std::string(AnsiPainter::restore()));
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(term.row(), 25);
    EXPECT_EQ(term.col(), 1);
    term.feed("x");
    EXPECT_EQ(term.at(25, 1).fg, 7);
    EXPECT_EQ(term.at(25, 1).bg, 0);
}

// A file standing in for standard output.
class Output {
  public:
    Output() : file_(std::tmpfile()) {}
    ~Output() { std::fclose(file_); }
    int fd() const { return fileno(file_); }
    std::string text() const {
        std::string all;
        char buf[4096];
        ssize_t n;
        off_t at = 0;
        while ((n = ::pread(fd(), buf, sizeof buf, at)) > 0) {
            all.append(buf, static_cast<std::size_t>(n));
            at += n;
        }
        return all;
    }

  private:
    std::FILE* file_;
};

TEST(Terminal, PlainOutputIsTheFinalScreenWithoutEscapes) {
    Output out;
    Screen screen;
    {
        Terminal terminal(out.fd(), Terminal::Mode::kPlain, Charset::kUtf8);
        screen.set_sink(&terminal);
        screen.set_colour(12, 1);
        screen.move(2, 3);
        screen.write(std::string{static_cast<char>(201), 'A'});
        screen.present();
        EXPECT_EQ(out.text(), "");
        terminal.close(screen);
        terminal.close(screen);
    }
    EXPECT_EQ(out.text(), plain_screen(screen, Charset::kUtf8));
    EXPECT_EQ(out.text().find('\x1b'), std::string::npos);
}

TEST(Terminal, LivePresentsAreCoalescedAndTheEndIsAlwaysShown) {
    Output out;
    Screen screen;
    Terminal terminal(out.fd(), Terminal::Mode::kLive, Charset::kUtf8, std::chrono::hours(1));
    screen.set_sink(&terminal);
    screen.write("one");
    screen.present();
    std::size_t after_first = out.text().size();
    EXPECT_GT(after_first, 0u);
    for (int k = 0; k < 50; ++k) {
        screen.write("x");
        screen.present();
    }
    EXPECT_EQ(out.text().size(), after_first);
    terminal.close(screen);

    FakeTerminal term;
    term.feed(out.text());
    for (int col = 1; col <= 53; ++col)
        EXPECT_EQ(term.at(1, col).text, col <= 3 ? std::string(1, "one"[col - 1]) : "x");
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(term.row(), 25);
}

// What the program says after the screen (the file a failed night names) goes under the last
// row that holds anything, in the terminal's own colours, broken at 80 columns, every byte as
// its glyph: the screen stays whole above it, and the cursor ends below it.
TEST(Terminal, LinesBelowTheScreenLeaveItWhole) {
    Screen screen;
    screen.set_colour(15, 1);
    for (int row = 2; row <= 22; ++row) {
        screen.move(row, 3);
        screen.write(std::string{static_cast<char>(186)} + "row " + std::to_string(row));
    }
    screen.move(5, 1);
    const std::string first =
        "KVMAINT: WARNING: Error number  53 ! - If you are unable to "
        "correct this error (KVUSER.DAT not found)";
    ASSERT_GT(first.size(), 80u);
    struct Case {
        std::string below;
        std::vector<std::string> rows;  // from row 23 on
        int scrolled;
    };
    for (const Case& c : {
             Case{"KVMAINT: one line\n", {"KVMAINT: one line"}, 0},
             Case{"no line end", {"no line end"}, 0},
             Case{first + "\nKVMAINT: The night was undone.\n",
                  {first.substr(0, 80), first.substr(80), "KVMAINT: The night was undone."},
                  1},
             Case{"\x1b[2J\x01\n", {"\u2190[2J\u263A"}, 0},
             Case{std::string(80, 'x') + "\n", {std::string(80, 'x')}, 0},
         }) {
        Output out;
        Terminal terminal(out.fd(), Terminal::Mode::kLive, Charset::kUtf8);
        terminal.present(screen);
        terminal.close(screen, c.below);
        FakeTerminal term;
        term.feed(out.text());
        EXPECT_EQ(term.scrolled(), c.scrolled) << c.below;
        for (int row = 2; row <= 22; ++row) {
            EXPECT_EQ(term.row_text(row - term.scrolled()), "  \u2551row " + std::to_string(row))
                << c.below;
        }
        for (std::size_t k = 0; k < c.rows.size(); ++k) {
            const int row = 23 + static_cast<int>(k) - term.scrolled();
            EXPECT_EQ(term.row_text(row), c.rows[k]) << c.below;
            EXPECT_EQ(term.at(row, 1).fg, 7);
            EXPECT_EQ(term.at(row, 1).bg, 0);
        }
        EXPECT_GT(term.row(), 22 + static_cast<int>(c.rows.size()) - term.scrolled());
        EXPECT_TRUE(term.cursor_visible());
    }
    // A plain output is given the screen alone.
    Output plain;
    Terminal terminal(plain.fd(), Terminal::Mode::kPlain, Charset::kUtf8);
    terminal.close(screen, "KVMAINT: not here\n");
    EXPECT_EQ(plain.text(), plain_screen(screen, Charset::kUtf8));
}

TEST(Terminal, LiveWithoutIntervalPaintsEveryPresent) {
    Output out;
    Screen screen;
    Terminal terminal(out.fd(), Terminal::Mode::kLive, Charset::kUtf8,
                      std::chrono::milliseconds(0));
    screen.set_sink(&terminal);
    screen.write("a");
    screen.present();
    std::size_t first = out.text().size();
    screen.write("b");
    screen.present();
    EXPECT_GT(out.text().size(), first);
}

TEST(Terminal, DestructorHandsBackALiveTerminalThatWasNotClosed) {
    Output out;
    {
        Screen screen;
        Terminal terminal(out.fd(), Terminal::Mode::kLive, Charset::kUtf8);
        terminal.present(screen);
    }
    std::string text = out.text();
    EXPECT_EQ(text.substr(text.size() - AnsiPainter::restore().size()), AnsiPainter::restore());
}

TEST(Terminal, ModeFollowsWhatStandardOutputIs) {
    Output file;
    EXPECT_EQ(Terminal::mode_for(file.fd()), Terminal::Mode::kPlain);

    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const char* old_term = std::getenv("TERM");
    std::string saved = old_term ? old_term : "";
    ::setenv("TERM", "xterm", 1);
    struct Size {
        unsigned short cols, rows;
        Terminal::Mode mode;
    };
    for (Size s : {Size{80, 25, Terminal::Mode::kLive}, Size{132, 50, Terminal::Mode::kLive},
                   Size{79, 25, Terminal::Mode::kPlain}, Size{80, 24, Terminal::Mode::kPlain},
                   Size{0, 0, Terminal::Mode::kLive}}) {
        winsize ws{};
        ws.ws_col = s.cols;
        ws.ws_row = s.rows;
        ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &ws), 0);
        EXPECT_EQ(Terminal::mode_for(slave), s.mode) << s.cols << "x" << s.rows;
    }
    ::setenv("TERM", "dumb", 1);
    EXPECT_EQ(Terminal::mode_for(slave), Terminal::Mode::kPlain);
    if (old_term) {
        ::setenv("TERM", saved.c_str(), 1);
    } else {
        ::unsetenv("TERM");
    }
    ::close(slave);
    ::close(master);
}

// What a child process writes to its standard output, and how it ended.
struct ChildRun {
    std::string out;
    int status = 0;
};

// Runs `body` in a child process whose standard output is captured; `body` does not return.
template <typename Body>
ChildRun run_child(Body body) {
    ChildRun run;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return run;
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        body();
    }
    ::close(pipe_fds[1]);
    char buf[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) {
        run.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    if (child > 0) ::waitpid(child, &run.status, 0);
    return run;
}

TEST(Terminal, HangupAndTerminateHandTheTerminalBackAndStillEndTheProgram) {
    for (int sig : {SIGHUP, SIGTERM}) {
        ChildRun run = run_child([sig] {
            restore_terminal_on_signals();
            ::raise(sig);
            ::_exit(0);  // not reached: the signal ends the program
        });
        EXPECT_TRUE(WIFSIGNALED(run.status)) << sig;
        if (WIFSIGNALED(run.status)) {
            EXPECT_EQ(WTERMSIG(run.status), sig);
        }
        EXPECT_EQ(run.out, AnsiPainter::restore());
    }
}

// A night started with a signal ignored (nohup, a background job of the board's script) is not
// ended by that signal once the terminal's handlers are in place.
TEST(Terminal, AnIgnoredSignalStaysIgnored) {
    for (int sig : {SIGHUP, SIGINT}) {
        ChildRun run = run_child([sig] {
            ::signal(sig, SIG_IGN);
            restore_terminal_on_signals();
            ::raise(sig);
            ::_exit(7);
        });
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 7) << sig;
        EXPECT_EQ(run.out, "") << sig;
    }
}

}  // namespace
}  // namespace kv

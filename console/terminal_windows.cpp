// The terminal on Windows: the console, or a file or pipe that standard output was sent to.
//
// A live console shows the screen through its virtual-terminal mode (Windows 10 and later),
// with the same ANSI sequences as elsewhere, written as UTF-16 so that every glyph of code page
// 437 shows whatever the console's code page. Where that mode is missing, the same sequences
// are carried out through the console API (console_ansi_windows.h). The console's mode, colours and
// cursor are saved when the live screen starts and put back at the end, and also from the
// console control handler (Ctrl-C, Ctrl-Break, the window closed, logoff, shutdown).
//
// Plain output (a file, a pipe) is written as bytes: UTF-8 when the locale variables name it,
// otherwise in the console's output code page (437 when there is none).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>

#include "console/console_ansi_windows.h"
#include "console/cp437.h"
#include "console/terminal.h"

namespace kv {

namespace {

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

std::wstring widen_utf8(std::string_view bytes) {
    if (bytes.empty()) return {};
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return text;
}

// Bytes of code page 437 (the ASCII of the escape sequences among them) as UTF-16.
std::wstring widen_cp437(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<std::uint8_t>(c);
        text.push_back(b < 0x80 ? static_cast<wchar_t>(b)
                                : static_cast<wchar_t>(cp437_to_unicode(b)));
    }
    return text;
}

void write_handle(HANDLE h, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
        DWORD n = 0;
        // A lost console or a full log must not stop the night.
        if (!::WriteFile(h, data, chunk, &n, nullptr) || n == 0) return;
        data += n;
        size -= n;
    }
}

void write_console(HANDLE h, const std::wstring& text) {
    const wchar_t* data = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 8192));
        DWORD n = 0;
        if (!::WriteConsoleW(h, data, chunk, &n, nullptr) || n == 0) return;
        data += n;
        size -= n;
    }
}

// What the console was like before the live screen, to put it back.
struct SavedConsole {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    WORD attributes = 0x07;
    CONSOLE_CURSOR_INFO cursor{25, TRUE};
};

// The live console for the control handler; set while a live screen is up.
std::atomic<const SavedConsole*> g_live{nullptr};
std::atomic<bool> g_handed_back{false};

// Colours, cursor and mode as they were, the cursor on the screen's last row. Called once,
// from the ordinary way out or from the control handler, whichever comes first.
void put_back(const SavedConsole& saved) {
    if (g_handed_back.exchange(true)) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(saved.handle, &info)) {
        COORD last{0, static_cast<SHORT>(info.srWindow.Top + kScreenRows - 1)};
        if (last.Y > info.srWindow.Bottom) last.Y = info.srWindow.Bottom;
        ::SetConsoleCursorPosition(saved.handle, last);
    }
    ::SetConsoleTextAttribute(saved.handle, saved.attributes);
    ::SetConsoleCursorInfo(saved.handle, &saved.cursor);
    ::SetConsoleMode(saved.handle, saved.mode);
}

BOOL WINAPI restore_and_end(DWORD) {
    if (const SavedConsole* saved = g_live.load()) put_back(*saved);
    return FALSE;  // the next handler (in the end the system's) ends the program as before
}

bool names_utf8(const char* value) {
    std::string text(value);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
}

}  // namespace

struct TerminalOutput {
    HANDLE handle = INVALID_HANDLE_VALUE;
    Terminal::Mode mode = Terminal::Mode::kPlain;
    Charset charset = Charset::kCp437;
    bool virtual_terminal = false;
    SavedConsole saved;
    ConsoleAnsi api;  // where the console has no virtual-terminal mode
    bool started = false;

    // The first live write saves the console and switches it over.
    void start() {
        started = true;
        saved.handle = handle;
        ::GetConsoleMode(handle, &saved.mode);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (::GetConsoleScreenBufferInfo(handle, &info)) saved.attributes = info.wAttributes;
        ::GetConsoleCursorInfo(handle, &saved.cursor);
        virtual_terminal = ::SetConsoleMode(handle, saved.mode | ENABLE_PROCESSED_OUTPUT |
                                                        ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        // Through the console API the painter places every cell itself: no wrap at the last
        // column, which would scroll the window at its last row.
        if (!virtual_terminal) {
            ::SetConsoleMode(handle, saved.mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
        }
        api = ConsoleAnsi(handle, saved.attributes);
        // The painter hides the cursor with its first paint; the console is told so as well,
        // for the consoles whose virtual-terminal mode passes the sequence by.
        CONSOLE_CURSOR_INFO hidden = saved.cursor;
        hidden.bVisible = FALSE;
        ::SetConsoleCursorInfo(handle, &hidden);
        g_handed_back = false;
        g_live = &saved;
    }
};

namespace {
// The painter's last cursor-visible mode in `bytes`, told through the console API as well, for
// the consoles whose virtual-terminal mode passes the sequence by.
void tell_cursor_shown(const TerminalOutput& out, std::string_view bytes) {
    const std::size_t shown = bytes.rfind("\x1b[?25h");
    const std::size_t hidden = bytes.rfind("\x1b[?25l");
    if (shown == std::string_view::npos && hidden == std::string_view::npos) return;
    CONSOLE_CURSOR_INFO cursor = out.saved.cursor;
    cursor.bVisible =
        shown != std::string_view::npos && (hidden == std::string_view::npos || shown > hidden);
    ::SetConsoleCursorInfo(out.handle, &cursor);
}
}  // namespace

Charset locale_charset() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            if (names_utf8(value)) return Charset::kUtf8;
            break;
        }
    }
    return ::GetConsoleOutputCP() == CP_UTF8 ? Charset::kUtf8 : Charset::kCp437;
}

bool is_terminal(int fd) {
    return is_console(handle_of(fd));
}

std::optional<TerminalSize> terminal_size(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handle_of(fd), &info)) return std::nullopt;
    int cols = info.srWindow.Right - info.srWindow.Left + 1;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (cols <= 0 || rows <= 0) return std::nullopt;
    return TerminalSize{cols, rows};
}

bool same_output(int a, int b) {
    HANDLE ha = handle_of(a);
    HANDLE hb = handle_of(b);
    if (ha == INVALID_HANDLE_VALUE || hb == INVALID_HANDLE_VALUE) return false;
    // Two handles of one console (each its own handle, one screen).
    if (is_console(ha) || is_console(hb)) return is_console(ha) && is_console(hb);
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return ::GetFileInformationByHandle(ha, &ia) && ::GetFileInformationByHandle(hb, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

void ignore_lost_output() {
    // A write to a closed pipe fails with an error here; there is no signal to ignore.
}

std::chrono::nanoseconds Terminal::paint_clock() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

TerminalOutput* Terminal::open_output(int fd, Mode mode, Charset charset) {
    auto* output = new TerminalOutput;
    output->handle = handle_of(fd);
    output->mode = mode == Mode::kLive && is_console(output->handle) ? Mode::kLive : Mode::kPlain;
    output->charset = charset;
    // Plain output goes out byte for byte, without the C library's text-mode translation.
    if (output->mode == Mode::kPlain) ::_setmode(fd, _O_BINARY);
    return output;
}

void Terminal::close_output(TerminalOutput* output) {
    if (output->started && g_live.load() == &output->saved) {
        put_back(output->saved);
        g_live = nullptr;
    }
    delete output;
}

void Terminal::write_out(std::string_view bytes) {
    TerminalOutput& out = *output_;
    if (out.mode == Mode::kPlain) {
        UINT page = ::GetConsoleOutputCP();
        if (out.charset == Charset::kUtf8 || page == 0 || page == 437) {
            write_handle(out.handle, bytes.data(), bytes.size());
            return;
        }
        // Another code page: the characters of code page 437 in that one ('?' where it has
        // none).
        std::wstring wide = widen_cp437(bytes);
        int n = ::WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                      0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(n), '\0');
        ::WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                              nullptr, nullptr);
        write_handle(out.handle, text.data(), text.size());
        return;
    }
    if (!out.started) out.start();
    if (g_handed_back.load()) return;  // the program is being ended: the console is back
    std::wstring text = out.charset == Charset::kUtf8 ? widen_utf8(bytes) : widen_cp437(bytes);
    if (out.virtual_terminal) {
        write_console(out.handle, text);
        tell_cursor_shown(out, bytes);
    } else {
        out.api.write(text);
    }
}

void Terminal::hand_back(std::string last_paint) {
    TerminalOutput& out = *output_;
    if (out.mode != Mode::kLive) return;
    last_paint += AnsiPainter::restore();
    write_out(last_paint);
    if (out.started && g_live.load() == &out.saved) {
        put_back(out.saved);
        g_live = nullptr;
    }
}

void restore_terminal_on_signals() {
    ::SetConsoleCtrlHandler(restore_and_end, TRUE);
}

}  // namespace kv

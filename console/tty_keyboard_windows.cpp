// The keyboard on Windows: the console's key events, or the bytes of redirected input.
#include <windows.h>

#include <io.h>

#include <atomic>
#include <csignal>
#include <deque>

#include "console/console_keys_windows.h"
#include "console/tty_keyboard.h"

namespace kv {

namespace {

// Redirected standard input (a file, a pipe): its bytes, read as they come. Such input holds
// whole key sequences, so a wait for the rest of one is a plain read.
struct HandleBytes final : KeyBytes {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool ended = false;
    unsigned char buffer[256];
    DWORD pos = 0;
    DWORD len = 0;
    int next(int) override {
        if (pos < len) return buffer[pos++];
        if (ended) return kEnded;
        DWORD got = 0;
        if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            ended = true;
            return kEnded;
        }
        pos = 0;
        len = got;
        return buffer[pos++];
    }
};

constexpr char kCtrlC = 3;

// What the control handler needs to end the input.
struct Ending {
    std::atomic<int> signal{0};
    bool console = false;
    HANDLE stop = nullptr;      // set by the control handler: the input has ended
    HANDLE finished = nullptr;  // set when the keyboard is gone: the program may be ended
    HANDLE reader = nullptr;    // the thread that reads, for a read of redirected input
};

std::atomic<Ending*> g_ending{nullptr};

// Ctrl-Break (and Ctrl-C, when the console still processes it) ends the input; so do closing
// the window, logging off and shutting down, for which the system ends the program when the
// handler returns: it waits (a few seconds at most) for the program to hand the console back.
BOOL WINAPI end_input_on_control(DWORD type) {
    Ending* e = g_ending.load();
    if (e == nullptr) return FALSE;
    const bool ends_program =
        type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
    e->signal = ends_program ? SIGTERM : SIGINT;
    ::SetEvent(e->stop);
    if (!e->console) ::CancelSynchronousIo(e->reader);
    if (ends_program) ::WaitForSingleObject(e->finished, 4000);
    return TRUE;
}

}  // namespace

struct TtyKeyboard::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;
    bool raw = false;
    DWORD saved_mode = 0;
    HandleBytes bytes;
    KeyDecoder decoder{bytes};
    std::deque<std::string> keys;  // console keys read but not yet taken
    bool ended = false;
    bool ctrl_c = false;  // a console's Ctrl-C ended the keys
    Ending ending;

    std::optional<std::string> console_key();
};

std::optional<std::string> TtyKeyboard::Impl::console_key() {
    while (!ended) {
        if (!keys.empty()) {
            std::string key = std::move(keys.front());
            keys.pop_front();
            return key;
        }
        HANDLE waits[2] = {ending.stop, handle};
        DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke != WAIT_OBJECT_0 + 1) {
            ended = true;
            break;
        }
        INPUT_RECORD records[64];
        DWORD count = 0;
        if (!::ReadConsoleInputW(handle, records, 64, &count)) {
            ended = true;
            break;
        }
        for (DWORD i = 0; i < count && !ended; ++i) {
            if (records[i].EventType != KEY_EVENT) continue;
            for (std::string& key : console_keys(records[i].Event.KeyEvent)) {
                if (key.size() == 1 && key[0] == kCtrlC) {
                    ended = true;
                    ctrl_c = true;
                    break;
                }
                keys.push_back(std::move(key));
            }
        }
    }
    keys.clear();
    return std::nullopt;
}

TtyKeyboard::TtyKeyboard(int fd) : impl_(std::make_unique<Impl>()) {
    Impl& k = *impl_;
    k.handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    k.bytes.handle = k.handle;
    k.ending.stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    k.ending.finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                      &k.ending.reader, 0, FALSE, DUPLICATE_SAME_ACCESS);
    k.console = ::GetConsoleMode(k.handle, &k.saved_mode) != 0;
    k.ending.console = k.console;
    if (k.console) {
        // Keys one by one, unechoed; Ctrl-C comes as a key and ends the input.
        DWORD raw = k.saved_mode &
                    ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                        ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
        k.raw = ::SetConsoleMode(k.handle, raw) != 0;
    }
    g_ending = &k.ending;
    ::SetConsoleCtrlHandler(end_input_on_control, TRUE);
}

void TtyKeyboard::restore() {
    if (impl_->raw) {
        ::SetConsoleMode(impl_->handle, impl_->saved_mode);
        impl_->raw = false;
    }
}

TtyKeyboard::~TtyKeyboard() {
    restore();
    ::SetConsoleCtrlHandler(end_input_on_control, FALSE);
    g_ending = nullptr;
    // A control handler may still be waiting for this: the event is left open for it.
    ::SetEvent(impl_->ending.finished);
    ::CloseHandle(impl_->ending.stop);
    if (impl_->ending.reader != nullptr) ::CloseHandle(impl_->ending.reader);
}

std::optional<std::string> TtyKeyboard::read_key() {
    Impl& k = *impl_;
    if (k.ending.signal != 0) return std::nullopt;
    if (k.console) return k.console_key();
    std::optional<std::string> key = k.decoder.read_key();
    if (k.ending.signal != 0) return std::nullopt;
    return key;
}

bool TtyKeyboard::interrupted() const {
    return impl_->console ? impl_->ctrl_c : impl_->decoder.interrupted();
}

bool TtyKeyboard::is_terminal() const {
    return impl_->console;
}

int TtyKeyboard::ended_by_signal() const {
    return impl_->ending.signal;
}

}  // namespace kv

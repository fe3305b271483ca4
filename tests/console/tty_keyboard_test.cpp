#include "console/tty_keyboard.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <future>
#include <thread>
#include <vector>

namespace kv {
namespace {

// Bytes given in advance; kTimedOut in the list stands for a pause longer than any wait.
class ScriptedBytes final : public KeyBytes {
  public:
    explicit ScriptedBytes(std::vector<int> bytes) : bytes_(std::move(bytes)) {}
    int next(int timeout_ms) override {
        waits_.push_back(timeout_ms);
        while (pos_ < bytes_.size()) {
            int b = bytes_[pos_++];
            if (b != kTimedOut || timeout_ms >= 0) return b;
        }
        return kEnded;
    }
    std::vector<int> waits_;

  private:
    std::vector<int> bytes_;
    std::size_t pos_ = 0;
};

std::vector<int> bytes_of(std::string_view text) {
    std::vector<int> out;
    for (char c : text) out.push_back(static_cast<unsigned char>(c));
    return out;
}

std::vector<std::string> decode_all(std::vector<int> bytes, Charset charset = Charset::kCp437) {
    ScriptedBytes source(std::move(bytes));
    KeyDecoder decoder(source);
    decoder.set_charset(charset);
    std::vector<std::string> keys;
    while (auto key = decoder.read_key()) keys.push_back(*key);
    EXPECT_FALSE(decoder.read_key());  // stays ended
    return keys;
}

std::string scan(int code) {
    return std::string(1, '\0') + static_cast<char>(code);
}

TEST(KeyDecoder, PlainKeysEnterAndBackspace) {
    EXPECT_EQ(decode_all(bytes_of("a8 \r\x7f\b\n\r\nY")),
              (std::vector<std::string>{"a", "8", " ", "\r", "\b", "\b", "\r", "\r", "Y"}));
}

TEST(KeyDecoder, CursorAndFunctionKeysAsNulAndScanCode) {
    struct Case {
        const char* bytes;
        int code;
    };
    for (const Case& c :
         {Case{"\x1b[A", 72}, {"\x1b[B", 80},   {"\x1b[D", 75},    {"\x1b[C", 77},
          {"\x1b[H", 71},     {"\x1b[F", 79},   {"\x1bOA", 72},    {"\x1bOB", 80},
          {"\x1bOH", 71},     {"\x1b[1~", 71},  {"\x1b[4~", 79},   {"\x1b[5~", 73},
          {"\x1b[6~", 81},    {"\x1b[2~", 82},  {"\x1b[3~", 83},   {"\x1bOP", 59},
          {"\x1bOS", 62},     {"\x1b[15~", 63}, {"\x1b[17~", 64},  {"\x1b[21~", 68},
          {"\x1b[[A", 59},    {"\x1b[[E", 63},  {"\x1b[1;5A", 72}, {"\x1b[3;2~", 83},
          {"\x1b[24~", 134}}) {
        EXPECT_EQ(decode_all(bytes_of(c.bytes)), std::vector<std::string>{scan(c.code)})
            << c.bytes + 1;
    }
}

TEST(KeyDecoder, KeypadDigitsArriveAsDigits) {
    EXPECT_EQ(decode_all(bytes_of("\x1bOx\x1bOr\x1bOp\x1bOy\x1bOM\x1bOk")),
              (std::vector<std::string>{"8", "2", "0", "9", "\r", "+"}));
}

TEST(KeyDecoder, LoneEscapeIsToldFromASequenceByAShortWait) {
    std::vector<int> bytes{27, KeyBytes::kTimedOut, '[', 'A'};
    ScriptedBytes source(bytes);
    KeyDecoder decoder(source);
    EXPECT_EQ(decoder.read_key(), "\x1b");
    EXPECT_EQ(source.waits_.back(), KeyDecoder::kEscapeWaitMs);
    EXPECT_EQ(decoder.read_key(), "[");
    EXPECT_EQ(decoder.read_key(), "A");
    EXPECT_EQ(source.waits_.front(), -1);  // a key itself is waited for without limit

    // Escape and then an ordinary key at once; an Escape at the very end.
    EXPECT_EQ(decode_all({27, 'x', 27, 27, '[', 'B', 27}),
              (std::vector<std::string>{"\x1b", "x", "\x1b", scan(80), "\x1b"}));
}

TEST(KeyDecoder, UnknownOrBrokenSequencesAreDropped) {
    EXPECT_EQ(decode_all(bytes_of("\x1b[99~a\x1b[?1;2cb\x1bOzc")),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(decode_all({27, '[', '1', KeyBytes::kTimedOut, 'q'}), std::vector<std::string>{"q"});
    EXPECT_EQ(decode_all({27, '[', '1'}), std::vector<std::string>{});
}

TEST(KeyDecoder, Utf8CharactersArriveAsTheirCodePageByte) {
    // e-diaeresis, a light shade block, a pound sign; a smiling face (the glyph of byte 1) and
    // a euro sign have no key; a character broken off by an ordinary key gives that key.
    EXPECT_EQ(decode_all(bytes_of("Zo\xC3\xAB\xE2\x96\x91\xC2\xA3\xE2\x98\xBA\xE2\x82\xAC"
                                  "\xC3"
                                  "a\x80\xF0\x9F\x98\x80"
                                  "b\xC3"),
                         Charset::kUtf8),
              (std::vector<std::string>{"Z", "o", "\x89", "\xB0", "\x9C", "a", "b"}));
    // The glyphs of Enter, backspace and Escape stay glyphs: no key.
    EXPECT_EQ(decode_all(bytes_of("\xE2\x99\xAA\xE2\x97\x98\xE2\x86\x90"), Charset::kUtf8),
              std::vector<std::string>{});
    // As code page 437 every byte is a key of its own.
    EXPECT_EQ(decode_all(bytes_of("\xC3\xAB")), (std::vector<std::string>{"\xC3", "\xAB"}));
}

TEST(KeyDecoder, CtrlCEndsTheInput) {
    EXPECT_EQ(decode_all(bytes_of("ab\x03"
                                  "cd")),
              (std::vector<std::string>{"a", "b"}));
    // Told apart from the end of the input.
    for (bool ctrl_c : {true, false}) {
        ScriptedBytes source(bytes_of(ctrl_c ? "a\x03" : "a"));
        KeyDecoder decoder(source);
        EXPECT_EQ(decoder.read_key(), "a");
        EXPECT_FALSE(decoder.interrupted());
        EXPECT_FALSE(decoder.read_key());
        EXPECT_EQ(decoder.interrupted(), ctrl_c);
    }
}

// A pipe as standard input: keys are read from it, and its end ends the input.
TEST(TtyKeyboard, ReadsKeysFromAPipeUntilItEnds) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string input = "2\r\x1b[AName\r\nN";
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    TtyKeyboard keys(fds[0]);
    EXPECT_FALSE(keys.is_terminal());
    std::vector<std::string> got;
    while (auto key = keys.read_key()) got.push_back(*key);
    EXPECT_EQ(got, (std::vector<std::string>{"2", "\r", scan(72), "N", "a", "m", "e", "\r", "N"}));
    EXPECT_EQ(keys.ended_by_signal(), 0);
    EXPECT_FALSE(keys.interrupted());
    ::close(fds[0]);
}

// A lone Escape comes once the decoder's short wait for the rest of a key sequence is over:
// not before it, and not only with the next byte. A guard ends the input after ten seconds,
// so a keyboard that waits for more bytes fails the deadline of seconds rather than hanging.
TEST(TtyKeyboard, LoneEscapeComesAfterTheShortWaitNotWithTheNextByte) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TtyKeyboard keys(fds[0]);
    ASSERT_EQ(::write(fds[1], "\x1b", 1), 1);
    std::promise<void> read;
    std::thread guard([&fds, done = read.get_future()] {
        done.wait_for(std::chrono::seconds(10));
        ::close(fds[1]);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(keys.read_key(), "\x1b");
    auto waited = std::chrono::steady_clock::now() - start;
    read.set_value();
    guard.join();
    EXPECT_GE(waited, std::chrono::milliseconds(KeyDecoder::kEscapeWaitMs));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_FALSE(keys.read_key());
    ::close(fds[0]);
}

// Waiting for a key blocks: over a wait of a second and a half the waiting thread uses a
// small share of the time waited, where a keyboard that polled in a loop would use nearly
// all of it. Load only lengthens the wait, so it cannot raise the share.
TEST(TtyKeyboard, WaitingForAKeyTakesNoProcessorTime) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TtyKeyboard keys(fds[0]);
    // A first key, so that what is measured is the wait alone, not the keyboard's first use.
    ASSERT_EQ(::write(fds[1], "2", 1), 1);
    EXPECT_EQ(keys.read_key(), "2");

    auto cpu_now = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    auto cpu_before = cpu_now();
    auto start = std::chrono::steady_clock::now();
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(::write(fds[1], "8", 1), 1);
    });
    EXPECT_EQ(keys.read_key(), "8");
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    const std::chrono::duration<double> used = cpu_now() - cpu_before;
    typist.join();
    EXPECT_GE(waited.count(), 1.5);
    EXPECT_LT(used.count() / waited.count(), 0.1) << used.count() << " s of " << waited.count();
    ::close(fds[1]);
    ::close(fds[0]);
}

TEST(TtyKeyboard, InterruptHangUpAndTerminationEndTheInput) {
    for (int signal : {SIGINT, SIGHUP, SIGTERM}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        {
            TtyKeyboard keys(fds[0]);
            ASSERT_EQ(::raise(signal), 0);  // held while the keyboard exists
            EXPECT_FALSE(keys.read_key());
            EXPECT_EQ(keys.ended_by_signal(), signal);
            EXPECT_FALSE(keys.interrupted());  // a signal, not Ctrl-C typed
        }
        ::close(fds[1]);
        ::close(fds[0]);
    }
}

TEST(TtyKeyboard, TerminalIsRawWhileInUseAndRestoredAfter) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    {
        TtyKeyboard keys(slave);
        EXPECT_TRUE(keys.is_terminal());
        termios raw{};
        ASSERT_EQ(::tcgetattr(slave, &raw), 0);
        EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(raw.c_iflag & ICRNL);
        // Enter and Ctrl-C arrive as bytes, not as a line end and a signal.
        ASSERT_EQ(::write(master, "\r\x1bOx\x03", 5), 5);
        EXPECT_EQ(keys.read_key(), "\r");
        EXPECT_EQ(keys.read_key(), "8");
        EXPECT_FALSE(keys.interrupted());
        EXPECT_FALSE(keys.read_key());
        EXPECT_TRUE(keys.interrupted());
        EXPECT_EQ(keys.ended_by_signal(), 0);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    ::close(master);
    ::close(slave);
}

// A UTF-8 terminal's characters are read in UTF-8; a pipe's bytes are code page 437 bytes.
TEST(TtyKeyboard, TerminalCharactersInTheLocaleCharacterSet) {
    std::string before = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    {
        TtyKeyboard keys(slave);
        ASSERT_EQ(::write(master, "\xC3\xAB\x03", 3), 3);
        EXPECT_EQ(keys.read_key(), "\x89");
        EXPECT_FALSE(keys.read_key());
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "\xC3\xAB", 2), 2);
    ::close(fds[1]);
    {
        TtyKeyboard keys(fds[0]);
        EXPECT_EQ(keys.read_key(), "\xC3");
        EXPECT_EQ(keys.read_key(), "\xAB");
        EXPECT_FALSE(keys.read_key());
    }
    std::setlocale(LC_CTYPE, before.c_str());
    ::close(fds[0]);
    ::close(master);
    ::close(slave);
}

}  // namespace
}  // namespace kv

// The keyboard decoder on the bytes a terminal sends, with their timing. The first input byte
// chooses the character set (bit 0: UTF-8); then every byte is one the terminal sends, except
// that 0xFF starts a pair: 0xFF 0xFF is the byte 0xFF, 0xFF n a pause of n milliseconds
// before the next byte.
//
// Every key is one character or NUL and a scan code of a key the programs know; the keys end
// and stay ended; no key comes without a byte. Without an Escape the keys are known
// beforehand: Ctrl-C ends them, LF and CR LF are Enter, DEL is backspace, UTF-8 gives the
// code page's character, and a pause breaks a character off.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/tty_keyboard.h"
#include "fuzz/fuzz_support.h"

using namespace kv;

namespace {

struct Event {
    int byte = 0;
    int pause_ms = 0;  // before the byte
};

// The terminal on a clock that moves only while the decoder waits.
class TimedBytes final : public KeyBytes {
  public:
    explicit TimedBytes(std::vector<Event> events) : events_(std::move(events)) {}
    int next(int timeout_ms) override {
        ++calls;
        if (pos_ == events_.size()) return kEnded;
        Event& e = events_[pos_];
        if (timeout_ms >= 0 && e.pause_ms > timeout_ms) {
            e.pause_ms -= timeout_ms;
            return kTimedOut;
        }
        ++pos_;
        return e.byte;
    }
    std::size_t calls = 0;

  private:
    std::vector<Event> events_;
    std::size_t pos_ = 0;
};

std::vector<Event> events_of(std::span<const std::uint8_t> data) {
    std::vector<Event> events;
    int pause = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != 0xFF) {
            events.push_back({data[i], pause});
            pause = 0;
        } else if (i + 1 < data.size() && data[i + 1] == 0xFF) {
            events.push_back({0xFF, pause});
            pause = 0;
            ++i;
        } else if (i + 1 < data.size()) {
            pause += data[++i];
        }
    }
    return events;
}

// The keys of a stream without an Escape.
std::vector<std::string> expected_keys(const std::vector<Event>& events, bool utf8) {
    const int wait = KeyDecoder::kEscapeWaitMs;
    std::vector<std::string> keys;
    bool after_cr = false;
    for (std::size_t i = 0; i < events.size();) {
        const int b = events[i++].byte;
        if (b == 3) break;
        if (after_cr && b == '\n') {
            after_cr = false;
            continue;
        }
        after_cr = b == '\r';
        if (b == 127 || b == 8) {
            keys.emplace_back("\b");
        } else if (b == '\n') {
            keys.emplace_back("\r");
        } else if (b >= 0x80 && utf8) {
            int more = 0;
            char32_t cp = 0;
            if (b >= 0xC2 && b <= 0xDF) {
                more = 1;
                cp = static_cast<char32_t>(b - 0xC0);
            } else if (b >= 0xE0 && b <= 0xEF) {
                more = 2;
                cp = static_cast<char32_t>(b - 0xE0);
            } else if (b >= 0xF0 && b <= 0xF4) {
                more = 3;
                cp = static_cast<char32_t>(b - 0xF0);
            } else {
                continue;  // no character starts here
            }
            bool whole = true;
            for (int k = 0; k < more && whole; ++k) {
                // A byte after a long pause or outside the continuation range is not part of
                // the character but comes on its own.
                whole = i < events.size() && events[i].pause_ms <= wait && events[i].byte >= 0x80 &&
                        events[i].byte <= 0xBF;
                if (whole) cp = cp * 64 + static_cast<char32_t>(events[i++].byte - 0x80);
            }
            if (!whole) continue;
            for (int ch = 0x80; ch <= 0xFF; ++ch) {
                if (cp437_to_unicode(static_cast<std::uint8_t>(ch)) == cp) {
                    keys.emplace_back(1, static_cast<char>(ch));
                }
            }
        } else {
            keys.emplace_back(1, static_cast<char>(b));
        }
    }
    return keys;
}

const std::set<int> kScanCodes = {15, 59, 60, 61, 62, 63, 64, 65, 66, 67,  68, 71,
                                  72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool utf8 = (data[0] & 1) != 0;
    const std::vector<Event> events = events_of({data + 1, size - 1});

    TimedBytes bytes(events);
    KeyDecoder decoder(bytes);
    decoder.set_charset(utf8 ? Charset::kUtf8 : Charset::kCp437);

    std::vector<std::string> keys;
    while (auto key = decoder.read_key()) {
        fuzz::check(keys.size() < events.size(), "more keys than bytes");
        const std::string& k = *key;
        if (k.size() == 2) {
            fuzz::check(k[0] == '\0' && kScanCodes.count(static_cast<unsigned char>(k[1])) == 1,
                        "a two-character key that is no known scan code");
        } else {
            fuzz::check(k.size() == 1, "a key of neither one nor two characters");
            fuzz::check(k[0] != '\n' && k[0] != '\x03' && k[0] != '\x7f',
                        "line feed, Ctrl-C or DEL delivered as a key");
        }
        keys.push_back(k);
    }
    const std::size_t calls = bytes.calls;
    fuzz::check(!decoder.read_key() && !decoder.read_key(), "the keys went on after their end");
    fuzz::check(bytes.calls == calls, "the decoder read on after the input had ended");
    // Every byte is asked for once, plus the waits that time out within a pause.
    std::size_t pauses = 0;
    for (const Event& e : events)
        pauses += static_cast<std::size_t>(e.pause_ms / KeyDecoder::kEscapeWaitMs + 1);
    fuzz::check(calls <= events.size() + pauses + 1, "the decoder asked for bytes without end");

    bool escape = false;
    for (const Event& e : events) escape = escape || e.byte == 27;
    if (!escape) {
        fuzz::check(keys == expected_keys(events, utf8), "keys differ from the bytes typed");
    }
    return 0;
}

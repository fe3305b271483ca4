// Keys as a PC keyboard delivers them: one character, carriage return for Enter, character 8
// for backspace, and two characters (NUL and the PC scan code) for cursor and function keys.
// Ctrl-C is no key: it ends the keys, and the keyboard then says it was interrupted.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The two-character keys the programs act on.
inline constexpr std::string_view kKeyUp{"\0H", 2};
inline constexpr std::string_view kKeyDown{"\0P", 2};
inline constexpr std::string_view kKeyLeft{"\0K", 2};
inline constexpr std::string_view kKeyRight{"\0M", 2};
inline constexpr std::string_view kKeyHome{"\0G", 2};
inline constexpr std::string_view kKeyEnd{"\0O", 2};
inline constexpr std::string_view kKeyDelete{"\0S", 2};

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Waits for the next key (without spinning); nothing when the input has ended.
    virtual std::optional<std::string> read_key() = 0;
    // Whether the keys were ended by Ctrl-C (rather than by the end of the input).
    virtual bool interrupted() const { return false; }
};

// Keys given in advance, for tests and scripted input.
class ScriptedKeyboard final : public Keyboard {
  public:
    ScriptedKeyboard() = default;
    // Each character of `keys` is one key; a Ctrl-C (character 3) ends the keys there, as
    // on a real keyboard.
    explicit ScriptedKeyboard(std::string_view keys) { type(keys); }
    void type(std::string_view keys) {
        for (char c : keys) keys_.emplace_back(1, c);
    }
    void press(std::string key) { keys_.push_back(std::move(key)); }
    std::optional<std::string> read_key() override {
        if (keys_.empty() || interrupted_) return std::nullopt;
        std::string k = std::move(keys_.front());
        keys_.pop_front();
        if (k == "\x03") {
            interrupted_ = true;
            return std::nullopt;
        }
        return k;
    }
    bool interrupted() const override { return interrupted_; }
    std::size_t remaining() const { return keys_.size(); }

  private:
    std::deque<std::string> keys_;
    bool interrupted_ = false;
};

}  // namespace kv

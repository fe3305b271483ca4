// Keys as a PC keyboard delivers them: one character, carriage return for Enter, character 8
// for backspace, and two characters (NUL and the PC scan code) for cursor and function keys.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Waits for the next key (without spinning); nothing when the input has ended.
    virtual std::optional<std::string> read_key() = 0;
};

// Keys given in advance, for tests and scripted input.
class ScriptedKeyboard final : public Keyboard {
  public:
    ScriptedKeyboard() = default;
    // Each character of `keys` is one key.
    explicit ScriptedKeyboard(std::string_view keys) { type(keys); }
    void type(std::string_view keys) {
        for (char c : keys) keys_.emplace_back(1, c);
    }
    void press(std::string key) { keys_.push_back(std::move(key)); }
    std::optional<std::string> read_key() override {
        if (keys_.empty()) return std::nullopt;
        std::string k = std::move(keys_.front());
        keys_.pop_front();
        return k;
    }
    std::size_t remaining() const { return keys_.size(); }

  private:
    std::deque<std::string> keys_;
};

}  // namespace kv

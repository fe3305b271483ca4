// A configuration run on a fresh game directory, the in-memory screen and scripted keys.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/session.h"
#include "support/temp_dir.h"

namespace kv::test {

// Scripted keys that note the prompt row each time a key is asked for, so a test can see
// what the line editor showed while it waited.
class PromptWatchingKeyboard final : public Keyboard {
  public:
    explicit PromptWatchingKeyboard(const Screen& screen) : screen_(screen) {}
    void type(std::string_view keys) { keys_.type(keys); }
    void press(std::string key) { keys_.press(std::move(key)); }
    std::optional<std::string> read_key() override {
        prompts_.push_back(screen_.row_text(23));
        cursor_shown_.push_back(screen_.cursor_shown());
        return keys_.read_key();
    }
    bool interrupted() const override { return keys_.interrupted(); }
    bool saw_prompt(std::string_view text) const {
        for (const auto& row : prompts_) {
            if (row.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::size_t remaining() const { return keys_.remaining(); }
    // Whether the terminal was to show the cursor, each time a key was asked for.
    const std::vector<bool>& cursor_shown() const { return cursor_shown_; }

  private:
    const Screen& screen_;
    ScriptedKeyboard keys_;
    std::vector<std::string> prompts_;
    std::vector<bool> cursor_shown_;
};

class ConfigTest : public ::testing::Test {
  protected:
    TempGameDir tmp;
    Screen screen;
    PromptWatchingKeyboard keys{screen};
    GameRandom random;  // the program's own, unseeded: every save draws the same pool
    FixedClock clock{Date{2024, 3, 5}, 3600};
    ConfigSession session{
        .dir = tmp.dir(), .screen = screen, .keys = keys, .random = random, .clock = clock};

    // The session as start-up leaves it for an empty directory, without drawing.
    void defaults() {
        session.config = GameConfig::defaults();
        session.game.apply_defaults();
    }

    // Foreground and background of a cell.
    std::pair<int, int> colour(int row, int col) const {
        const Cell& c = screen.cell(row, col);
        return {c.fg, c.bg};
    }
    // True when every cell of columns from..to of the row has the colours.
    bool coloured(int row, int from, int to, int fg, int bg) const {
        for (int col = from; col <= to; ++col) {
            if (colour(row, col) != std::pair{fg, bg}) return false;
        }
        return true;
    }
};

}  // namespace kv::test

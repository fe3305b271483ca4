// GAME.CFG as a sysop's editor or an old disk may leave it: the configuration is loaded as
// both programs load it. Two items give the two settings, fewer give error 62, and settings
// that a line can hold come back unchanged from a store and a load.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "gamedata/game_record.h"
#include "gamedata/numbers.h"

using namespace kv;

namespace {

// A setting that one line of GAME.CFG gives back as it stands.
bool fits_a_line(const std::string& value) {
    if (value.empty() || value.find_first_of(",\r\n\x1a") != std::string::npos) return false;
    const char first = value.front();
    const char last = value.back();
    return first != ' ' && first != '"' && last != ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::WorkDir work;
    const std::string text(reinterpret_cast<const char*>(data), size);
    GameDir& dir = work.fill({{kConfigFile, text}});

    const auto readings = fuzz::item_readings(text);
    auto gives = [&](auto&& fits) {
        for (const auto& items : readings) {
            if (fits(items)) return true;
        }
        return false;
    };

    GameConfig config;
    try {
        config = GameConfig::load(dir);
    } catch (const RunError& e) {
        fuzz::check(e.code() == err::kInputPastEnd, "a GAME.CFG that exists fails only with 62");
        fuzz::check(gives([](const auto& items) { return items.size() < 2; }),
                    "error 62 although GAME.CFG holds two items");
        return 0;
    }
    fuzz::check(gives([&](const auto& items) {
                    return items.size() >= 2 && items[0] == config.score_path &&
                           items[1] == config.dorinfo_path;
                }),
                "the settings are not the first two items of GAME.CFG");

    if (fits_a_line(config.score_path) && fits_a_line(config.dorinfo_path)) {
        config.store(dir);
        const GameConfig again = GameConfig::load(dir);
        fuzz::check(
            again.score_path == config.score_path && again.dorinfo_path == config.dorinfo_path,
            "a stored configuration loads back different");
    }
    return 0;
}

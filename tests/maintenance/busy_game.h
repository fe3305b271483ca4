// A small but busy game for the tests that run one night many times over: every family of
// covert operation, two taps, Pick-8 and super-jackpot winners, lotto prizes and a pool
// redrawn, bank profits and a president removed, and the computer empire in slot 1.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/stress_game.h"
#include "support/temp_dir.h"

namespace kv::test {

// The game's files by name, with their bytes.
inline std::map<std::string, std::string> small_busy_game() {
    bench::StressSizes sizes{.queue = 45,
                             .taps = 2,
                             .pick8 = 26,
                             .jackpot = 256,
                             .lotto_per_player = 2,
                             .tap_bytes = 400};
    TempGameDir source;
    bench::make_stress_game(source.dir(), sizes);
    return source.files();
}

// The configuration program's save of a new game into `dir`, with a fixed clock and 33 daily
// turns: whether it saved everything, and the files it names as not written.
inline std::pair<bool, std::vector<std::string>> save_new_game(GameDir& dir) {
    bench::NewGame game = bench::save_new_game(dir, {2024, 3, 11}, 600, 33);
    return {game.saved, std::move(game.failed_files)};
}

}  // namespace kv::test

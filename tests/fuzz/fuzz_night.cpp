// A whole night on a game directory as the playing program, a sysop's editor or a damaged disk
// leaves it, with the game's generator from its fixed start and a clock stopped at one
// moment. The input is a set of files (fuzz_support.h); slashes and backslashes in GAME.CFG
// become underscores, so that the score bulletin stays in the directory, and a day has at
// most 30 turns.
//
// The night completes, or ends with its warning for a run-time error (never for a fault of
// the program). Each record file is left as it was, or whole: its records in full, followed
// by whatever it held beyond them. The night leaves no file but the game's own behind.
#include <algorithm>
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "gamedata/clock.h"
#include "gamedata/game_record.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "gamedata/numbers.h"
#include "gamedata/player_record.h"
#include "gamedata/random.h"
#include "gamedata/score_history.h"
#include "gamedata/treaty_matrix.h"
#include "maintenance/covert_ops.h"
#include "maintenance/driver.h"
#include "maintenance/lottery.h"

using namespace kv;

namespace {

// The most turns of a day: the computer empire orders five operations in each, and a day of
// thousands of turns takes seconds without reaching code that fewer turns do not.
constexpr i16 kMostTurns = 30;

// The error number a failure without a run-time error number of its own is reported with.
constexpr int kInternalError = 51;

struct RecordFile {
    const char* name;
    std::size_t size;
};
constexpr RecordFile kRecordFiles[] = {
    {kPlayerFile, kSlotCount* kPlayerRecordSize},
    {kGameFile, kGameRecordSize},
    {kTreatyFile, kTreatyCount* kTreatyRecordSize},
    {kLottoPoolFile, kLottoPoolSize},
};

void check_whole(const RecordFile& file, const std::optional<std::string>& was,
                 const std::optional<std::string>& now, bool completed) {
    const std::string name = file.name;
    if (completed) fuzz::check(now && now->size() >= file.size, name + " is short after a night");
    if (now == was) return;
    fuzz::check(now.has_value(), name + " vanished");
    const std::string old = was.value_or("");
    fuzz::check(now->size() == std::max(old.size(), file.size), name + " is not whole");
    if (old.size() > file.size) {
        fuzz::check(now->substr(file.size) == old.substr(file.size),
                    name + " lost what it held beyond its records");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::WorkDir work;
    fuzz::FileSet before = fuzz::split_files({data, size});
    for (auto& [name, bytes] : before) {
        if (fuzz::find_file(fuzz::names({kConfigFile}), name)) {
            std::replace(bytes.begin(), bytes.end(), '/', '_');
            std::replace(bytes.begin(), bytes.end(), '\\', '_');
        }
        if (fuzz::find_file(fuzz::names({kGameFile}), name) && bytes.size() >= kGameRecordSize) {
            GameRecord game = GameRecord::decode(fuzz::as_bytes(bytes));
            game.daily_turns = std::min(game.daily_turns, kMostTurns);
            const auto record = game.encode();
            std::copy(record.begin(), record.end(), bytes.begin());
        }
    }
    GameDir& dir = work.fill(before);

    // The files a night may write: the game's files and those of its slots, the score
    // history, and the score bulletin under the name GAME.CFG gives.
    fuzz::FileSet own;
    for (const char* name :
         {kPlayerFile, kGameFile, kTreatyFile, kLottoPoolFile, kConfigFile, kCovertQueueFile,
          kPick8File, kJackpotFile, kTodayNewsAsc, kTodayNewsAns, kYesterdayNewsAsc,
          kYesterdayNewsAns, kHistoryFile, "TEST"}) {
        own.emplace(name, "");
    }
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        for (const char* extension : {".ASC", ".ANS", ".TRT"}) {
            own.emplace(message_file_name(slot, extension), "");
        }
    }
    try {
        const GameConfig config = GameConfig::load(dir);
        own.emplace(config.score_path + ".ASC", "");
        own.emplace(config.score_path + ".ANS", "");
    } catch (const RunError&) {
        // The night cannot begin without its configuration.
    }

    Screen screen;
    GameRandom random;
    const FixedClock clock({2024, 3, 7}, 45296);
    std::string warning;
    const int status = run_maintenance(dir, screen, random, clock, warning);
    fuzz::check(status >= 0 && status <= 255, "an exit status out of range");
    fuzz::check((status == 0) == warning.empty(), "a night's warning does not match its status");
    fuzz::check(status != kInternalError, "the night failed by a fault of its own: " + warning);

    const fuzz::FileSet after = work.contents();
    for (const RecordFile& file : kRecordFiles) {
        check_whole(file, fuzz::find_file(before, file.name), fuzz::find_file(after, file.name),
                    status == 0);
    }
    for (const auto& [name, bytes] : after) {
        fuzz::check(fuzz::find_file(before, name) || fuzz::find_file(own, name),
                    "the night left a file that is none of the game's: " + name);
    }
    return 0;
}

// A game directory that gives one night far more work than usual: twenty occupied slots with
// the computer empire in slot 1, a long covert-operation queue over every code, long Pick-8
// and super-jackpot ticket files, lotto tickets that use the pool up so that it is redrawn,
// and tap targets whose message files hold megabytes. The benchmark uses it at full size, the
// fault tests at a size small enough to fail every file operation of the night once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/game_record.h"
#include "gamedata/numbers.h"
#include "gamedata/player_record.h"

namespace kv::bench {

// What the configuration program's save of a new game left: the records it wrote, whether it
// wrote every file, and the files it names as not written.
struct NewGame {
    bool saved = false;
    std::vector<std::string> failed_files;
    GameRecord game;
    PlayerTable players;
};

// The configuration program's save of a new game with the default settings (the computer
// empire in slot 1) into `dir`, with the clock stopped at `date` and `seconds` since midnight
// and, when given, `daily_turns` in place of the default.
NewGame save_new_game(GameDir& dir, Date date, int seconds,
                      std::optional<i16> daily_turns = std::nullopt);

struct StressSizes {
    long queue = 100000;        // covert operations in SAB.DAT, every code in turn
    long taps = 8;              // of them, taps of a tap target's communications
    long pick8 = 100000;        // Pick-8 tickets
    long jackpot = 10000;       // super-jackpot tickets, every number in turn
    int lotto_per_player = 60;  // lotto tickets of each player empire
    long tap_bytes = 4L << 20;  // the size of each tap target's message files
    // When not 0: the first tap target's ".ASC" file and today's news (TNEWS.ASC) open a
    // double quote that is never closed, followed by this many bytes of message lines, so
    // that each is one text item of the whole file.
    long open_quote_bytes = 0;
};

// The two slots whose communications are tapped; only other slots tap them, so that a tap
// never copies a copy.
inline constexpr int kTapTargets[] = {19, 20};

// Writes the game's files into `dir` (which must exist): first those of a freshly saved game
// (the configuration program's save), then the empires, the bank, the queue, the tickets and
// the message files of a busy day. Deterministic: the same sizes give the same bytes.
void make_stress_game(GameDir& dir, const StressSizes& sizes);

}  // namespace kv::bench

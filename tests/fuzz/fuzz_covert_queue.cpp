// The covert-operation phase on a queue as the playing program, the computer empire or a
// damaged disk leaves it. The input is a set of files (fuzz_support.h): SAB.DAT, optionally
// KVUSER.DAT (otherwise twenty named empires), GAME.DAT, the message files a tap copies, and
// RANDOM, the bytes the success rolls are drawn from.
//
// An entry is carried out only against slots 1..20: a slot that no item of the queue names is
// left alone, record and message files. Message and news files are only appended to, nothing
// else is written, and the queue is left empty.
#include <cstdint>
#include <set>
#include <string>

#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "gamedata/clock.h"
#include "gamedata/message_files.h"
#include "maintenance/covert_ops.h"
#include "maintenance/night.h"
#include "maintenance/phases.h"

using namespace kv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::WorkDir work;
    fuzz::PhaseNight phase(work, {data, size}, {2024, 3, 9}, 0);
    const fuzz::FileSet& before = phase.before;
    Night& night = phase.night;
    const std::string queue = fuzz::find_file(before, kCovertQueueFile).value_or("");
    const PlayerTable players_before = night.players;

    try {
        covert_operations_phase(night);
    } catch (const std::exception& e) {
        if (fuzz::file_limit_reached(e)) return 0;  // taps of taps: a file grew past the limit
        fuzz::fail(std::string("the covert operations failed: ") + e.what());
    }
    const fuzz::FileSet after = work.contents();

    // The slots an item of the queue may name: as attacker or target, or as the instigator of
    // a set-up (its code less 100).
    std::set<long> named;
    for (long n : fuzz::digit_runs(queue)) {
        named.insert(n);
        named.insert(n - 100);
    }
    fuzz::FileSet writable = fuzz::names({kTodayNewsAsc, kTodayNewsAns});
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (named.count(slot)) {
            writable.emplace(message_file_name(slot, ".ASC"), "");
            writable.emplace(message_file_name(slot, ".ANS"), "");
            continue;
        }
        const auto was = players_before[slot].encode();
        fuzz::check(night.players[slot].encode() == was,
                    "slot " + std::to_string(slot) + " changed, though no item names it");
    }

    const auto left = fuzz::find_file(after, kCovertQueueFile);
    fuzz::check(left && left->empty(), "SAB.DAT is not left empty");
    fuzz::check_writes(before, after, fuzz::names({kCovertQueueFile}), writable);
    return 0;
}

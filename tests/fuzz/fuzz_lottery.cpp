// The lottery phase on the ticket files and the lotto pool as the playing program or a
// damaged disk leaves them. The input is a set of files (fuzz_support.h): PICK8.DAT, JACK.DAT,
// GALLOT.DAT, optionally KVUSER.DAT (otherwise twenty empires holding a few lotto tickets
// each) and GAME.DAT, and RANDOM, the bytes the draws are taken from.
//
// Only an empire holding lotto tickets or named by a ticket wins anything; the ticket files
// are left empty; the pool's tickets are only paid out (a prize code becomes 0) unless the
// pool is redrawn, and GALLOT.DAT keeps whatever it held beyond the pool; message and news
// files are only appended to.
#include <cstdint>
#include <set>
#include <string>

#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "gamedata/clock.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "maintenance/lottery.h"
#include "maintenance/night.h"
#include "maintenance/phases.h"

using namespace kv;

namespace {

// `examined`: the tickets the empires holding some had examined, one more than each bought.
void check_pool(const std::optional<std::string>& old_file, const std::optional<std::string>& file,
                long examined) {
    fuzz::check(file.has_value(), "GALLOT.DAT is missing");
    const std::string old = old_file.value_or("");
    fuzz::check(file->size() == std::max(old.size(), kLottoPoolSize),
                "GALLOT.DAT has a wrong length");
    if (old.size() > kLottoPoolSize) {
        fuzz::check(file->substr(kLottoPoolSize) == old.substr(kLottoPoolSize),
                    "GALLOT.DAT lost what it held beyond the pool");
    }
    const LottoPool was = LottoPool::decode(fuzz::as_bytes(old));
    const LottoPool now = LottoPool::decode(fuzz::as_bytes(*file));
    // The next ticket moves on by one for each ticket examined and stays at the top of its
    // range; from the pool's last ticket on, the pool is drawn anew.
    const long next = std::min<long>(was.next_ticket + examined, 32767);
    if (next >= kPoolTickets) {
        fuzz::check(now.next_ticket == 1, "a used-up pool was not drawn anew");
        return;
    }
    fuzz::check(now.next_ticket == next, "the next ticket is not the one after those examined");
    for (std::size_t t = 0; t < was.codes.size(); ++t) {
        const bool paid = now.codes[t] == 0 && was.codes[t] >= 1 && was.codes[t] <= 5;
        fuzz::check(now.codes[t] == was.codes[t] || paid,
                    "ticket " + std::to_string(t + 1) + " changed other than by being paid");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::WorkDir work;
    fuzz::PhaseNight phase(work, {data, size}, {2025, 3, 4}, 45296);
    const fuzz::FileSet& before = phase.before;
    Night& night = phase.night;
    if (phase.named_empires) {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            night.players[slot].lotto_tickets = static_cast<i16>(slot % 5);
        }
    }
    const PlayerTable players_before = night.players;
    long examined = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const PlayerRecord& p = night.players[slot];
        if (p.lotto_tickets > 0 && !p.is_empty()) examined += p.lotto_tickets + 1;
    }
    const i32 jackpot_before = night.game.super_jackpot;

    try {
        lottery_phase(night);
    } catch (const std::exception& e) {
        fuzz::fail(std::string("the lottery phase failed: ") + e.what());
    }
    const fuzz::FileSet after = work.contents();

    std::set<long> named;
    for (const char* file : {kPick8File, kJackpotFile}) {
        for (long n : fuzz::digit_runs(fuzz::find_file(before, file).value_or(""))) named.insert(n);
    }
    fuzz::FileSet writable = fuzz::names({kTodayNewsAsc, kTodayNewsAns});
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const PlayerRecord& was = players_before[slot];
        const bool lotto = was.lotto_tickets > 0 && !was.is_empty();
        if (lotto) {
            fuzz::check(night.players[slot].lotto_tickets == 0,
                        "slot " + std::to_string(slot) + " kept its lotto tickets");
        }
        if (lotto || named.count(slot)) {
            writable.emplace(message_file_name(slot, ".ASC"), "");
            writable.emplace(message_file_name(slot, ".ANS"), "");
            continue;
        }
        fuzz::check(night.players[slot].encode() == was.encode(),
                    "slot " + std::to_string(slot) + " changed, though it held no ticket");
    }
    fuzz::check(
        night.game.super_jackpot == jackpot_before || night.game.super_jackpot == kJackpotRestart,
        "the super-jackpot changed other than by being won");

    for (const char* file : {kPick8File, kJackpotFile}) {
        const auto left = fuzz::find_file(after, file);
        fuzz::check(left && left->empty(), std::string(file) + " is not left empty");
    }
    check_pool(fuzz::find_file(before, kLottoPoolFile), fuzz::find_file(after, kLottoPoolFile),
               examined);

    fuzz::check_writes(before, after, fuzz::names({kPick8File, kJackpotFile, kLottoPoolFile}),
                       writable);
    return 0;
}

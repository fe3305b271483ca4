#include "bench/stress_game.h"

#include <algorithm>
#include <string>
#include <utility>

#include "configuration/save.h"
#include "configuration/session.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "gamedata/numbers.h"
#include "gamedata/random.h"
#include "maintenance/covert_ops.h"
#include "maintenance/lottery.h"

namespace kv::bench {

namespace {

constexpr int kFirstPlayer = 2;
constexpr int kPlayers = kSlotCount - 1;

// The slots 2..20 in turn.
int player_slot(long i) {
    return kFirstPlayer + static_cast<int>(i % kPlayers);
}

bool is_tap_target(int slot) {
    return std::find(std::begin(kTapTargets), std::end(kTapTargets), slot) != std::end(kTapTargets);
}

void player_empire(PlayerRecord& p, const GameRecord& game, int slot) {
    p.name = "Player " + std::to_string(slot);
    p.empire_name = "Empire of Slot " + std::to_string(slot);
    p.ore_planets = game.start_ore_planets + slot;
    p.food_planets = game.start_food_planets + slot / 2;
    p.soldier_planets = game.start_soldier_planets + 1;
    p.population = game.start_population * (1 + slot);
    p.credits = game.start_credits + 25000 * slot;
    p.food = game.start_food;
    p.army_effectiveness = game.start_army_effectiveness;
    p.soldiers = game.start_soldiers + 200 * slot;
    p.fighters = 50 * slot;
    p.defense_platforms = 20 * slot;
    p.heavy_cruisers = 10 * slot;
    p.generals = game.start_generals + slot;
    p.agents = 1000;
    p.transporters = game.start_transporters + slot;
    p.day_count = static_cast<i16>(30 + slot);
    p.bank_shares = static_cast<i16>(slot % 3);
    p.bank_balance = slot % 4 == 0 ? -5000 : 10000;
}

// Four items, one a line, as the playing program queues an operation.
void queue_entry(TextWriter& out, int attacker, int target, int op_code, int difficulty) {
    for (int item : {attacker, target, op_code, difficulty}) out.line(item_text(item));
}

// Every operation code in turn: the codes that do nothing, the espionage family, the six
// bombings and a set-up by every slot. Taps are placed apart, evenly through the queue.
void write_queue(GameDir& dir, const StressSizes& sizes) {
    std::vector<int> codes = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int slot = 1; slot <= kSlotCount; ++slot) codes.push_back(100 + slot);
    const long taps = std::min(sizes.taps, sizes.queue);
    const long tap_every = taps > 0 ? sizes.queue / taps : 0;
    TextWriter out(dir, kCovertQueueFile);
    long tap = 0;
    for (long i = 0; i < sizes.queue; ++i) {
        if (tap < taps && i % tap_every == tap_every / 2) {
            int target = kTapTargets[tap % 2];
            queue_entry(out, kFirstPlayer + static_cast<int>(tap % 8), target, 7, 0);
            ++tap;
            continue;
        }
        int attacker = 1 + static_cast<int>(i % kSlotCount);
        int target = 1 + static_cast<int>((i / kSlotCount + i + 1) % kSlotCount);
        if (target == attacker) target = attacker % kSlotCount + 1;
        int code = codes[static_cast<std::size_t>(i) % codes.size()];
        queue_entry(out, attacker, target, code, static_cast<int>(i % 6));
    }
    out.close();
}

void write_tickets(GameDir& dir, const StressSizes& sizes) {
    // Pick-8: eight picks each, running through 0..200 so that some tickets always win.
    TextWriter pick8(dir, kPick8File);
    for (long i = 0; i < sizes.pick8; ++i) {
        std::string line = bare_text(player_slot(i));
        for (long j = 0; j < 8; ++j) line += "," + bare_text((8 * i + j) % 201);
        pick8.line(line);
    }
    pick8.close();
    // Super-jackpot: the numbers 1111..4444 of the digits 1..4 in turn, so that every 256
    // tickets hold the winning one once.
    TextWriter jackpot(dir, kJackpotFile);
    for (long i = 0; i < sizes.jackpot; ++i) {
        long n = i % 256;
        long number =
            1000 * (n / 64 + 1) + 100 * (n / 16 % 4 + 1) + 10 * (n / 4 % 4 + 1) + n % 4 + 1;
        jackpot.line(bare_text(player_slot(i)) + "," + bare_text(number));
    }
    jackpot.close();
}

// A day's messages in the slot's twins; a tap target's run to `bytes` each.
void write_messages(GameDir& dir, int slot, long bytes) {
    for (const char* ext : {".ASC", ".ANS"}) {
        const std::string colour =
            std::string(ext) == ".ANS" ? std::string(ansi::kBrightGreen) : "";
        TextWriter out(dir, message_file_name(slot, ext));
        long written = 0;
        long n = 0;
        do {
            std::string line = colour + "Message " + std::to_string(++n) +
                               " of an unread day: 1234 soldiers deserted you, sire, and more.";
            out.line("");
            out.line(line);
            written += static_cast<long>(line.size()) + 4;
        } while (written < bytes);
        out.close();
    }
}

// A double quote never closed, then message lines up to `bytes`.
void write_open_quote(GameDir& dir, std::string_view file, long bytes) {
    TextWriter out(dir, file);
    out.write("\"");
    long written = 0;
    for (long n = 1; written < bytes; ++n) {
        const std::string line = "Message " + std::to_string(n) + ", with a comma, of a long day.";
        out.line(line);
        written += static_cast<long>(line.size()) + 2;
    }
    out.close();
}

}  // namespace

NewGame save_new_game(GameDir& dir, Date date, int seconds, std::optional<i16> daily_turns) {
    Screen screen;
    ScriptedKeyboard keys;
    GameRandom random;
    FixedClock clock(date, seconds);
    ConfigSession session{.dir = dir,
                          .screen = screen,
                          .keys = keys,
                          .random = random,
                          .clock = clock,
                          .config = GameConfig::defaults()};
    session.game.apply_defaults();
    if (daily_turns) session.game.daily_turns = *daily_turns;
    const bool saved = save_game(session);
    return {saved, std::move(session.failed_files), session.game, session.players};
}

void make_stress_game(GameDir& dir, const StressSizes& sizes) {
    NewGame fresh = save_new_game(dir, {2024, 3, 9}, 2 * 3600);
    if (!fresh.saved) throw RunError(err::kDeviceIo, "the fresh game was not saved");

    GameRecord& game = fresh.game;
    PlayerTable& players = fresh.players;
    for (int slot = kFirstPlayer; slot <= kSlotCount; ++slot)
        player_empire(players[slot], game, slot);
    // Bank profits for the shareholders and a president below the floor.
    game.bank_fund_1 = 4.0e6;
    game.bank_fund_2 = 1.5e6;
    game.bank_shares_unsold = 40;
    game.bank_president = 5;
    game.bank_president_floor = 1000000000;

    // The lotto: every player holds tickets, more in all than the pool has left.
    const long lotto_total = static_cast<long>(sizes.lotto_per_player + 1) * kPlayers;
    for (int slot = kFirstPlayer; slot <= kSlotCount; ++slot) {
        players[slot].lotto_tickets = static_cast<i16>(sizes.lotto_per_player);
    }
    auto pool_bytes = dir.read_bytes(kLottoPoolFile);
    LottoPool pool = LottoPool::decode(pool_bytes.value_or(std::vector<std::uint8_t>{}));
    pool.next_ticket = static_cast<i16>(std::max<long>(1, kPoolTickets - lotto_total / 2));
    for (i32 t = pool.next_ticket; t <= kPoolTickets; t += 7)
        pool.ticket(t) = static_cast<i16>(1 + t % 5);
    pool.store(dir);

    players.store(dir);
    game.store(dir);

    write_queue(dir, sizes);
    write_tickets(dir, sizes);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        write_messages(dir, slot, is_tap_target(slot) ? sizes.tap_bytes : 200);
    }
    if (sizes.open_quote_bytes > 0) {
        write_open_quote(dir, message_file_name(kTapTargets[0], ".ASC"), sizes.open_quote_bytes);
        write_open_quote(dir, kTodayNewsAsc, sizes.open_quote_bytes);
    }
}

}  // namespace kv::bench

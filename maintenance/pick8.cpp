// The two number lotteries: the Pick-8 draw and the super-jackpot.
#include <array>
#include <optional>
#include <span>
#include <string>

#include "gamedata/message_files.h"
#include "gamedata/text_items.h"
#include "maintenance/lottery.h"

namespace kv {

namespace {

constexpr std::size_t kPicks = 8;

// Settles the tickets of N items in `file` one after the other, in file order, each by
// `settle`, and leaves the file empty. The ticket files are written by the playing program: a
// missing file holds no tickets, and a ticket with an item that is no number or a slot
// outside the player table is passed over.
template <std::size_t N, typename Settle>
void settle_ticket_file(Night& night, TaskProgress& progress, std::string_view file,
                        Settle&& settle) {
    if (night.dir.exists(file)) {
        TextItemReader reader(night.dir, file);
        std::array<std::optional<i16>, N> items;
        // A ticket cut short by the end of the file is not settled.
        while (read_entry_items(reader, items)) {
            progress.tick();
            std::array<i16, N> ticket{};
            bool sound = true;
            for (std::size_t i = 0; i < N; ++i) {
                sound = sound && items[i].has_value();
                ticket[i] = items[i].value_or(0);
            }
            if (sound && PlayerTable::valid_slot(ticket[0])) settle(ticket);
        }
    }
    empty_file(night.dir, file);
}

struct Pick8Prize {
    std::string_view asc_line;
    std::string_view ans_line;
};

// By the number of matches, 1..8.
constexpr Pick8Prize kPick8Prizes[] = {
    {"You matched 1 digit in the Pick-8 lotto, winning 5000 defense stations!",
     "You matched 1 digit in the Pick-8 lotto; winning 5000 defense stations!"},
    {"You matched 2 digits in the Pick-8 lotto, winning 50 000 defense stations!",
     "You matched 2 digits in the Pick-8 lotto; winning 50 000 defense stations!"},
    {"You matched 3 digits in the Pick-8 lotto, winning 100 000 defense stations!",
     "You matched 3 digits in the Pick-8 lotto; winning 100 000 defense stations!"},
    {"You matched 4 digits in the Pick-8 lotto, winning 250 000 defense stations!",
     "You matched 4 digits in the Pick-8 lotto; winning 250 000 defense stations!"},
    {"You matched 5 digits in the Pick-8 lotto, winning 20 000 Mark IV Battle Cruisers",
     "You matched 5 digits in the Pick-8 lotto; winning 20 000 Mark IV Battle Cruisers"},
    {"You matched 6 digits in the Pick-8 lotto; winning 25 Free PROTECTION turns!!",
     "You matched 6 digits in the Pick-8 lotto; winning 25 Free PROTECTION turns!!"},
    {"You matched 7 digits in the Pick-8 lotto; winning 20 free TURNS!",
     "You matched 7 digits in the Pick-8 lotto; winning 20 free TURNS!"},
    {"You matched 8 digits in the Pick-8 lotto, winning 1 Armageddon device & Flagship!",
     "You matched 8 digits in the Pick-8 lotto, winning 1 Armageddon device & Flagship!"},
};

// The number of picks equal to at least one winning number: each pick counts once, and one
// winning number may match several equal picks.
int count_matches(const std::array<i16, kPicks>& winning, std::span<const i16> picks) {
    std::array<bool, kPicks> marked{};
    int matches = 0;
    for (i16 number : winning) {
        for (std::size_t i = 0; i < picks.size(); ++i) {
            if (picks[i] == number && !marked[i]) {
                ++matches;
                marked[i] = true;
            }
        }
    }
    return matches;
}

void pay_pick8_prize(PlayerRecord& player, int matches) {
    switch (matches) {
        case 1:
            add_prize(player.defense_platforms, 5000);
            break;
        case 2:
            add_prize(player.defense_platforms, 50000);
            break;
        case 3:
            add_prize(player.defense_platforms, 100000);
            break;
        case 4:
            add_prize(player.defense_platforms, 250000);
            break;
        case 5:
            add_prize(player.heavy_cruisers, 20000);
            break;
        case 6:
            if (player.protection_turns > 0) add_prize(player.protection_turns, 25);
            if (player.protection_turns < 25) player.protection_turns = 25;
            break;
        case 7:
            add_prize(player.turns_left, 20);
            break;
        case 8:
            player.armageddon_devices = 1;
            player.flagship_level = 7;
            player.flagship_strength = 100;
            break;
        default:
            break;
    }
}

}  // namespace

void pick8_draw(Night& night, TaskProgress& progress) {
    std::array<i16, kPicks> winning{};
    for (i16& number : winning) {
        number = static_cast<i16>(night.random.draw(201, 0));
        progress.tick();
    }

    // "17 - 45 - 3 - ...": the first number bare, every other one after " -" with its blank.
    std::string winning_line = bare_text(winning[0]);
    for (std::size_t i = 1; i < kPicks; ++i) winning_line += " -" + num_text(winning[i]);

    constexpr std::string_view kHeading =
        "The following numbers are the winners for the PICK-8 lottery:";
    append_entry(night.dir, kTodayNewsAsc, {std::string_view(), kHeading, winning_line});
    append_entry(night.dir, kTodayNewsAns,
                 {std::string_view(), std::string(ansi::kBrightWhite) + std::string(kHeading),
                  winning_line});

    static_assert(1 + kPicks == kPick8TicketItems);
    settle_ticket_file<1 + kPicks>(
        night, progress, kPick8File, [&](const std::array<i16, 1 + kPicks>& ticket) {
            const int slot = ticket[0];
            PlayerRecord& player = night.players[slot];
            const int matches = count_matches(winning, std::span(ticket).subspan(1));
            if (matches == 0 || player.is_empty()) return;

            std::string news = terminal_text(player.empire_name.text()) + " matched" +
                               num_text(matches) + " digits!";
            append_entry(night.dir, kTodayNewsAsc, {std::string_view(news)});
            append_entry(night.dir, kTodayNewsAns, {std::string(ansi::kGreenThenOff) + news});

            const Pick8Prize& prize = kPick8Prizes[matches - 1];
            message_block(night.dir, slot, ansi::kBrightWhite, {prize.asc_line}, {prize.ans_line});
            pay_pick8_prize(player, matches);
        });
}

void super_jackpot_draw(Night& night, TaskProgress& progress) {
    // Four digits 1..4 in draw order: 1111 .. 4444. The number is not published.
    i16 jackpot_number = 0;
    for (int digit = 0; digit < 4; ++digit) {
        jackpot_number = static_cast<i16>(jackpot_number * 10 + night.random.draw(4, 1));
        progress.tick();
    }

    static_assert(kJackpotTicketItems == 2);
    settle_ticket_file<2>(night, progress, kJackpotFile, [&](const std::array<i16, 2>& ticket) {
        if (ticket[1] != jackpot_number) return;
        // Paid whether or not the slot is in play, at the jackpot of the moment: a second
        // winner of the same night gets the restarted jackpot.
        const int slot = ticket[0];
        PlayerRecord& player = night.players[slot];
        const std::string amount = num_text(night.game.super_jackpot) + " credits!";

        std::string news =
            terminal_text(player.empire_name.text()) + " won the super-jackpot of" + amount;
        append_entry(night.dir, kTodayNewsAsc, {std::string_view(news)});
        append_entry(night.dir, kTodayNewsAns, {std::string_view(news)});
        message_block(night.dir, slot, ansi::kBrightWhite,
                      {"You won the super-jackpot of" + amount});

        add_prize(player.credits, night.game.super_jackpot);
        night.game.super_jackpot = kJackpotRestart;
    });
}

}  // namespace kv

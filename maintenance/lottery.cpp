// The lottery phase and the galactic lotto.
#include "maintenance/lottery.h"

#include <string>

#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "maintenance/phases.h"

namespace kv {

namespace {

struct LottoPrize {
    std::string_view headline;
    std::string_view asc_line;
    std::string_view ans_line;
};

// By prize code 1..5. The ANSI twin of the first two lines has no exclamation marks, and the
// fifth keeps its trailing blank there: the playing program shows the files as they stand.
constexpr LottoPrize kLottoPrizes[] = {
    {"You won the galactic lotto GRAND prize of:",
     "50000000 credits, and 75,000 defense platforms!!",
     "50000000 credits, and 75,000 defense platforms"},
    {"You won the galactic lotto 'Super' prize of:", "5000000 credits, and 2,500 battle cruisers!!",
     "5000000 credits, and 2,500 battle cruisers"},
    {"You won the galactic lotto 'Large' prize of:", "10,000 defense platforms!!",
     "10,000 defense platforms!!"},
    {"You won the galactic lotto 'Medium' prize of:", "800 transporters!", "800 transporters!"},
    {"You won the galactic lotto 'Semi-Pathetic' prize of:", "500 fighters.", "500 fighters. "},
};

bool is_prize_code(i16 code) {
    return code >= 1 && code <= 5;
}

void award_lotto_prize(Night& night, int slot, i16 code) {
    PlayerRecord& player = night.players[slot];
    const LottoPrize& prize = kLottoPrizes[code - 1];

    std::string news = terminal_text(player.empire_name.text()) + " won in the galactic lotto!";
    append_entry(night.dir, kTodayNewsAsc, {std::string_view(news)});
    append_entry(night.dir, kTodayNewsAns, {std::string(ansi::kBrightWhite) + news});
    message_block(night.dir, slot, ansi::kBrightWhite, {prize.headline, prize.asc_line},
                  {prize.headline, prize.ans_line});

    switch (code) {
        case 1:
            add_prize(player.credits, 50000000);
            add_prize(player.defense_platforms, 75000);
            break;
        case 2:
            add_prize(player.credits, 5000000);
            add_prize(player.heavy_cruisers, 2500);
            break;
        case 3:
            add_prize(player.defense_platforms, 10000);
            break;
        case 4:
            add_prize(player.transporters, 800);
            break;
        case 5:
            add_prize(player.fighters, 500);
            break;
        default:
            break;
    }
}

}  // namespace

void galactic_lotto(Night& night, TaskProgress& progress) {
    LottoPool pool = LottoPool::load(night.dir, ShortFile::kZeros);
    for (int record = 0; record <= kPoolTickets; ++record) progress.tick();

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        progress.tick();
        PlayerRecord& player = night.players[slot];
        if (player.lotto_tickets <= 0 || player.is_empty()) continue;

        // One ticket more than were bought is examined. Ticket numbers run past the pool
        // (and, in a damaged file, below it); those tickets hold nothing.
        const i32 first = pool.next_ticket;
        const i32 last = first + player.lotto_tickets;
        for (i32 t = first; t <= last; ++t) {
            // At the top of its range next_ticket stays there; the pool is redrawn below.
            guarded([&] { pool.next_ticket = add16(pool.next_ticket, 1); });
            if (t < 1 || t > kPoolTickets) continue;
            i16& code = pool.ticket(t);
            if (!is_prize_code(code)) continue;
            award_lotto_prize(night, slot, code);
            code = 0;
        }
        player.lotto_tickets = 0;
    }

    if (pool.next_ticket >= kPoolTickets) {
        draw_new_pool(pool, night.random);
        pool.next_ticket = 1;
        progress.tick();
    }

    pool.store(night.dir);
    for (int record = 0; record <= kPoolTickets; ++record) progress.tick();
}

void lottery_phase(Night& night) {
    night.random.seed(static_cast<std::uint32_t>(night.clock.seconds_since_midnight()));

    TaskProgress progress(night.screen, maint_screen::kLotteryRow, night.background);
    progress.start("Choosing lottery tickets........................");

    galactic_lotto(night, progress);
    pick8_draw(night, progress);
    super_jackpot_draw(night, progress);

    progress.finish();
}

}  // namespace kv

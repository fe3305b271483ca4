// The intergalactic bank's night: its worth and share price, the profits shared out to the
// shareholders, interest on overdrawn accounts, and the removal of a president whose share
// price has fallen below the floor.
//
// Each statement of the rule is guarded on its own: a division by zero (no shares unsold), a
// price too large for its field or a real beyond the 64-bit range (funds or balances near the
// largest real) abandons that statement only, and the night goes on.
#include <cmath>
#include <cstdio>
#include <string>

#include "console/progress.h"
#include "gamedata/message_files.h"
#include "maintenance/phases.h"

namespace kv {

namespace {

constexpr i16 kNoSharesSold = 100;
constexpr i32 kPriceCap = 5000000;
constexpr i16 kSharesLeftToFormerPresident = 15;
constexpr i16 kSharesReturnedByFormerPresident = 36;

// A whole number held in a real, as number text (" 14400", "-3").
std::string whole_number_text(double value) {
    if (std::fabs(value) < 9.0e18) return num_text(static_cast<i64>(value));
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", value);
    return value < 0 ? std::string(digits) : " " + std::string(digits);
}

}  // namespace

void bank_phase(Night& night) {
    TaskProgress progress(night.screen, maint_screen::kBankRow, night.background);
    progress.start("Intergalactic Bank Operations........................");
    GameRecord& game = night.game;
    GameDir& dir = night.dir;

    double worth = 0;
    guarded([&] {
        worth = check_real(game.bank_fund_3 + game.bank_fund_2 + game.bank_fund_1 +
                           game.bank_fund_4 + game.bank_fund_5);
    });
    double dividend = 0;
    progress.tick();

    // Worth per unsold share is the share price; the price shared once more is the dividend.
    if (game.bank_shares_unsold < kNoSharesSold) {
        guarded([&] { worth = floor_real(divide(worth, game.bank_shares_unsold)); });
    }
    if (game.bank_shares_unsold < kNoSharesSold) {
        guarded([&] { dividend = floor_real(divide(worth, game.bank_shares_unsold)); });
    }
    if (game.bank_shares_unsold == kNoSharesSold) dividend = 0;
    progress.tick();

    guarded([&] { game.bank_share_price = nearest32(worth); });
    guarded(
        [&] { game.bank_share_price_capped = worth > kPriceCap ? kPriceCap : nearest32(worth); });
    progress.tick();

    for (double* fund : {&game.bank_fund_3, &game.bank_fund_1, &game.bank_fund_2, &game.bank_fund_4,
                         &game.bank_fund_5}) {
        if (*fund < 0) *fund = 0;
    }
    progress.tick();

    if (dividend > 0) {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            progress.tick();
            PlayerRecord& player = night.players[slot];
            if (player.is_empty() || player.bank_shares <= 0) continue;
            const double profit = player.bank_shares * dividend;
            guarded([&] {
                player.bank_balance = check_real(player.bank_balance + floor_real(profit));
            });
            guarded([&] {
                const std::string text = whole_number_text(check_real(profit));
                message_block(dir, slot, ansi::kWhite,
                              {"You gained" + text + " credits from bank profits."});
            });
        }
    }

    // Interest is charged on every overdrawn account, an empty slot's too.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        progress.tick();
        PlayerRecord& player = night.players[slot];
        if (player.bank_balance < 0) {
            guarded([&] {
                player.bank_balance =
                    check_real(player.bank_balance +
                               floor_real(divide(game.bank_interest, 100) * player.bank_balance));
            });
        }
    }

    // A president whose price, less a fifth, falls below the floor is removed. A president
    // field that names no slot names nobody to remove.
    const i16 president = game.bank_president;
    if (president > 0 && PlayerTable::valid_slot(president) &&
        floor_real(worth - worth * kFactor0_2) < game.bank_president_floor) {
        night.players[president].bank_shares = kSharesLeftToFormerPresident;
        guarded([&] {
            game.bank_shares_unsold =
                add16(game.bank_shares_unsold, kSharesReturnedByFormerPresident);
        });
        message_block(dir, president, ansi::kWhite,
                      {"You were forced to give up your presidency due to low stock prices!"});
        write_news(dir,
                   terminal_text(night.players[president].empire_name.text()) +
                       " was kicked out of his bank presidency!",
                   ansi::kWhite);
        game.bank_notice_1 = "";
        game.bank_notice_2 = "";
        game.bank_notice_3 = "";
        game.bank_president = 0;
    }

    progress.tick();
    progress.finish();
}

}  // namespace kv

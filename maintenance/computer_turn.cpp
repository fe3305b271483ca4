#include "maintenance/computer_turn.h"

#include <string>

#include "gamedata/message_files.h"
#include "maintenance/covert_ops.h"
#include "maintenance/phases.h"

namespace kv {

namespace {

constexpr int kComputerSlot = 1;
constexpr i32 kBudgetCap = 7000000;
constexpr i32 kCovertBudget = 100000;
constexpr int kCovertAttempts = 5;
constexpr i16 kComputerDifficulty = 2;

// One queue entry as the covert-operations phase reads it: four items, one a line.
void append_order(GameDir& dir, i32 target, i32 op_code) {
    std::string bytes;
    for (i64 item : {i64{kComputerSlot}, i64{target}, i64{op_code}, i64{kComputerDifficulty}}) {
        bytes += item_text(item);
        bytes += "\r\n";
    }
    dir.append(kCovertQueueFile, bytes);
}

}  // namespace

namespace computer {

void readiness(PlayerRecord& e) {
    if (e.flagship_strength < 100)
        guarded([&] { e.flagship_strength = add16(e.flagship_strength, 5); });
    if (e.army_effectiveness < 100) {
        guarded([&] { e.army_effectiveness = add16(e.army_effectiveness, 4); });
    }
    if (e.army_effectiveness > 100) e.army_effectiveness = 100;
    if (e.flagship_strength > 100) e.flagship_strength = 100;
    if (e.flagship_strength < 0) e.flagship_strength = 0;
}

void empty_own_files(GameDir& dir) {
    empty_file(dir, message_file_name(kComputerSlot, ".ASC"));
    empty_file(dir, message_file_name(kComputerSlot, ".ANS"));
    empty_file(dir, message_file_name(kComputerSlot, ".TRT"));
}

void growth(PlayerRecord& e) {
    guarded(
        [&] { e.population = nearest32(e.population + floor_real(e.population * kFactor0_1)); });
}

void income_and_upkeep(PlayerRecord& e, ComputerEmpireWork& w) {
    guarded([&] { w.budget = add32(w.budget, mul32(14000, e.ore_planets)); });
    guarded([&] {
        w.budget = sub32(w.budget, mul32(10000, add32(e.soldier_planets, e.food_planets)));
    });
    guarded([&] { w.budget = add32(w.budget, mul32(240, e.population)); });
    // Whole numbers throughout: INT and NEAREST keep the 32-bit sums as they are.
    guarded([&] {
        i32 sum = add32(mul32(50, e.soldiers), mul32(60, e.fighters));
        sum = add32(sum, mul32(300, e.heavy_cruisers));
        w.upkeep = add32(sum, mul32(80, e.defense_platforms));
    });
    guarded([&] { w.upkeep = add32(w.upkeep, mul32(500, e.generals)); });
    guarded([&] { w.budget = sub32(w.budget, w.upkeep); });
    if (w.budget > kBudgetCap) w.budget = kBudgetCap;
}

void recruiting(PlayerRecord& e) {
    guarded([&] { e.soldiers = add32(e.soldiers, mul32(20, e.soldier_planets)); });
}

void insurgency(PlayerRecord& e, ComputerEmpireWork& w) {
    if (e.insurgency <= 0) return;
    // A cost too large to reckon leaves the step undone. Otherwise the payment and the
    // easing of the unrest are statements of their own: a payment that overflows is
    // abandoned alone.
    i32 cost = 0;
    if (!guarded([&] { cost = mul32(mul32(10, e.insurgency), e.population); })) return;
    if (w.budget > cost) {
        guarded([&] { w.budget = sub32(w.budget, cost); });
        e.insurgency = static_cast<i16>(e.insurgency - 1);
    } else if (w.budget < cost) {
        e.insurgency = static_cast<i16>(e.insurgency - 1);
        w.budget = 1;
    }
}

void planet_purchase(PlayerRecord& e, ComputerEmpireWork& w) {
    guarded([&] { w.planet_budget = nearest32(w.budget * kFactor0_35); });
    guarded(
        [&] { w.planets_total = add32(add32(e.ore_planets, e.food_planets), e.soldier_planets); });
    guarded([&] { w.planet_price = nearest32(20000 + mul32(40000, w.planets_total) / 180.0); });
    guarded([&] { w.planet_count = floor32(divide(w.planet_budget, w.planet_price)); });
    guarded([&] { w.planet_cost = mul32(w.planet_price, w.planet_count); });

    // The caps leave the cost alone: the uncapped count is paid for.
    if (w.planets_total > 200 && w.planet_count > 5) w.planet_count = 5;
    if (w.planets_total > 650) w.planet_count = 1;

    if (w.planet_count > 10) {
        // Rounding each share down loses some of the planets bought.
        guarded([&] {
            e.ore_planets = nearest32(e.ore_planets + floor_real(w.planet_count * kFactor0_8));
        });
        guarded([&] {
            e.soldier_planets =
                nearest32(e.soldier_planets + floor_real(w.planet_count * kFactor0_1));
        });
        guarded([&] {
            e.food_planets = nearest32(e.food_planets + floor_real(w.planet_count * kFactor0_1));
        });
    } else {
        guarded([&] { e.ore_planets = add32(e.ore_planets, w.planet_count); });
    }
    guarded([&] { w.budget = sub32(w.budget, w.planet_cost); });
}

void military_buildup(PlayerRecord& e, ComputerEmpireWork& w) {
    guarded([&] { w.military_units = floor32(floor_real(w.budget / 2.0) / 2000.0); });
    const double units = w.military_units;
    guarded([&] { e.fighters = nearest32(e.fighters + floor_real(units / 100.0)); });
    guarded(
        [&] { e.defense_platforms = nearest32(e.defense_platforms + floor_real(units / 130.0)); });
    guarded([&] { e.heavy_cruisers = nearest32(e.heavy_cruisers + floor_real(units / 5000.0)); });
    // Generals and transporters are taken to the nearest whole number, not cut.
    guarded([&] { e.generals = nearest32(e.generals + units / 12000.0); });
    guarded([&] { e.transporters = nearest32(e.transporters + units / 20000.0); });
    if (e.generals > 350) e.generals = 350;
    if (e.transporters > 400) e.transporters = 400;
    guarded(
        [&] { e.plasma_torpedoes = nearest32(e.plasma_torpedoes + floor_real(units / 19000.0)); });
    guarded([&] { e.agents = nearest32(e.agents + floor_real(units / 4500.0)); });
}

void order_covert_operations(Night& night, const ComputerEmpireWork& w) {
    if (w.budget <= kCovertBudget) return;
    for (int attempt = 0; attempt < kCovertAttempts; ++attempt) {
        i32 target = night.random.draw(20, 1);
        if (target == kComputerSlot || night.players[target].is_empty()) continue;
        i32 kind = night.random.draw(7, 1);
        if (kind == 1 || kind == 4) {
            append_order(night.dir, target, 4);  // support dissension
        } else if (kind == 2 || kind == 5) {
            append_order(night.dir, target, 5);  // demoralize the army
        } else {
            append_order(night.dir, target, 10 + night.random.draw(5, 1));  // bombing 11..15
        }
    }
}

void play_turn(Night& night, ComputerEmpireWork& w, TaskProgress& progress) {
    PlayerRecord& e = night.players[kComputerSlot];
    readiness(e);
    empty_own_files(night.dir);
    progress.tick();
    growth(e);
    income_and_upkeep(e, w);
    recruiting(e);
    if (w.budget <= 0) w.budget = 1;
    insurgency(e, w);
    progress.tick();
    planet_purchase(e, w);
    military_buildup(e, w);
    progress.tick();
    order_covert_operations(night, w);
    w.budget = 0;
}

}  // namespace computer

void computer_empire_turn(Night& night, ComputerEmpireWork& work) {
    TaskProgress progress(night.screen, maint_screen::kComputerEmpireRow, night.background);
    progress.start("VAvOvov playing turns........................");
    work.budget = night.players[kComputerSlot].credits;
    for (int turn = 1; turn <= night.game.daily_turns; ++turn) {
        computer::play_turn(night, work, progress);
    }
    progress.finish();
}

void computer_empire_turn(Night& night) {
    ComputerEmpireWork work;
    computer_empire_turn(night, work);
}

}  // namespace kv

// The computer empire's turns: the VAvOvov in slot 1 plays by a fixed economic rule and queues
// covert operations against the other empires for the next night.
//
// The working values below belong to the whole phase, not to one turn: a statement abandoned
// by an overflow leaves its value as an earlier turn (or the phase's start, 0) left it.
#pragma once

#include "console/progress.h"
#include "maintenance/night.h"

namespace kv {

struct ComputerEmpireWork {
    i32 budget = 0;          // the money of one turn; never written to `credits`
    i32 upkeep = 0;          // the turn's military upkeep
    i32 planet_budget = 0;   // what the turn may spend on planets
    i32 planets_total = 0;   // ore + food + soldier planets at the purchase
    i32 planet_price = 0;    // the price of one planet this turn
    i32 planet_count = 0;    // the planets bought this turn (after the caps)
    i32 planet_cost = 0;     // price times the count before the caps: what is paid
    i32 military_units = 0;  // the units of this turn's build-up
};

// The phase with working values the caller holds; the phase proper starts them all at 0.
// Sets `budget` to slot 1's credits, then plays the game's daily turns.
void computer_empire_turn(Night& night, ComputerEmpireWork& work);

namespace computer {

// One turn of slot 1, every step below in order, ending with `budget` at 0.
void play_turn(Night& night, ComputerEmpireWork& work, TaskProgress& progress);

// The steps of a turn, on slot 1's record.
void readiness(PlayerRecord& empire);
void empty_own_files(GameDir& dir);
void growth(PlayerRecord& empire);
void income_and_upkeep(PlayerRecord& empire, ComputerEmpireWork& work);
void recruiting(PlayerRecord& empire);
void insurgency(PlayerRecord& empire, ComputerEmpireWork& work);
void planet_purchase(PlayerRecord& empire, ComputerEmpireWork& work);
void military_buildup(PlayerRecord& empire, ComputerEmpireWork& work);
// The five attempts when the budget is above 100,000; each order is one entry of SAB.DAT.
void order_covert_operations(Night& night, const ComputerEmpireWork& work);

}  // namespace computer

}  // namespace kv

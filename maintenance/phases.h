// The phases of the night, in the order the driver calls them.
#pragma once

#include "maintenance/night.h"

namespace kv {

void news_rollover_phase(Night& night);      // row 5
void new_planets_phase(Night& night);        // row 6, writes TEST
void daily_turns_phase(Night& night);        // row 7
void covert_operations_phase(Night& night);  // row 8, reads and empties SAB.DAT
void bank_phase(Night& night);               // row 9
void lottery_phase(Night& night);            // row 10, seeds the generator
void computer_empire_turn(Night& night);     // row 11, only for the computer empire
void scores_phase(Night& night);             // row 12

}  // namespace kv

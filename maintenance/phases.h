// The phases of the night, in the order the driver calls them.
// Each writes its task line on its own row of the screen (maintenance/screen_layout.h).
#pragma once

#include "maintenance/night.h"
#include "maintenance/screen_layout.h"

namespace kv {

void news_rollover_phase(Night& night);
void new_planets_phase(Night& night);  // writes TEST
void daily_turns_phase(Night& night);
void covert_operations_phase(Night& night);  // reads and empties SAB.DAT
void bank_phase(Night& night);
void lottery_phase(Night& night);         // seeds the generator
void computer_empire_turn(Night& night);  // only for the computer empire
void scores_phase(Night& night);

}  // namespace kv

// The scores of the empires and the score bulletin with the Emperor.
#pragma once

#include <string>

#include "console/progress.h"
#include "gamedata/player_record.h"

namespace kv {

// The fighters' weight: three times the stored 0.002, exactly
// 0.00600000028498470783233642578125. It is not the nearest single-precision value of 0.006,
// and the scores of large fleets depend on the difference.
inline constexpr double kFactor0_006 = 3 * kFactor0_002;

// An empire's score from its record, every step reckoned exactly in 64 bits with the rule's
// roundings (INT of the fielded soldiers' raise, NEAREST after the fighters' term) and the
// result held to 0 .. 2,147,483,647. Every step of an empire whose terms fit in 32 bits gives
// what 32-bit arithmetic gives; one beyond them (a population whose 10 points each pass 2^31)
// is held at the top, never dropped by an abandoned step.
i32 empire_score(const PlayerRecord& p);

// Sets `score` of every occupied slot from its record; an empty slot keeps its score. The
// indicator, when given, advances once for every slot scored.
void compute_scores(PlayerTable& players, TaskProgress* progress = nullptr);

// The Emperor: the occupied slot with the highest score above 0, the lowest slot on equal
// scores; 0 when there is none.
int emperor_slot(const PlayerTable& players);

}  // namespace kv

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

// Sets `score` of every occupied slot from its record; an empty slot keeps its score. A step
// abandoned by an overflow leaves the score, or the fielded soldiers, as they were before it.
// The indicator, when given, advances once for every slot scored.
void compute_scores(PlayerTable& players, TaskProgress* progress = nullptr);

}  // namespace kv

// Not built yet: the phase shows its task line and completes without changing anything.
#include "console/progress.h"
#include "maintenance/phases.h"

namespace kv {

void new_planets_phase(Night& night) {
    TaskProgress progress(night.screen, 6, night.background);
    progress.start("Finding new planets........................");
    progress.finish();
}

void daily_turns_phase(Night& night) {
    TaskProgress progress(night.screen, 7, night.background);
    progress.start("Updating turns........................");
    progress.finish();
}

}  // namespace kv

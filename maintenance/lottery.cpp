// Not built yet: the phase shows its task line and completes without changing anything.
#include "console/progress.h"
#include "maintenance/phases.h"

namespace kv {

void lottery_phase(Night& night) {
    TaskProgress progress(night.screen, 10, night.background);
    progress.start("Choosing lottery tickets........................");
    progress.finish();
}

}  // namespace kv

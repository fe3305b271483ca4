// Not built yet: the phase shows its task line and completes without changing anything.
#include "console/progress.h"
#include "maintenance/phases.h"

namespace kv {

void bank_phase(Night& night) {
    TaskProgress progress(night.screen, 9, night.background);
    progress.start("Intergalactic Bank Operations........................");
    progress.finish();
}

}  // namespace kv

// Not built yet: the phase shows its task line and completes without changing anything.
#include "console/progress.h"
#include "maintenance/phases.h"

namespace kv {

void scores_phase(Night& night) {
    TaskProgress progress(night.screen, 12, night.background);
    progress.start("Updating scores........................");
    progress.finish();
}

}  // namespace kv

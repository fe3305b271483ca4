// Not built yet: the phase shows its task line and completes without changing anything.
#include "console/progress.h"
#include "maintenance/phases.h"

namespace kv {

void news_rollover_phase(Night& night) {
    TaskProgress progress(night.screen, 5, night.background);
    progress.start("Updating Galactic News........................");
    progress.finish();
}

}  // namespace kv

// Not built yet: the phase shows its task line and completes without changing anything.
#include "console/progress.h"
#include "maintenance/phases.h"

namespace kv {

void covert_operations_phase(Night& night) {
    TaskProgress progress(night.screen, 8, night.background);
    progress.start("Carrying out terrorism........................");
    progress.finish();
}

}  // namespace kv

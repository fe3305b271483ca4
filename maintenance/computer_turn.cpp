// Not built yet: the phase shows its task line and completes without changing anything.
#include "console/progress.h"
#include "maintenance/phases.h"

namespace kv {

void computer_empire_turn(Night& night) {
    TaskProgress progress(night.screen, 11, night.background);
    progress.start("VAvOvov playing turns........................");
    progress.finish();
}

}  // namespace kv

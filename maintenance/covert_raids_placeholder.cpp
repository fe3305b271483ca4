// Not built yet: set-ups, bombings and terror strikes do nothing.
#include "maintenance/covert_ops.h"

namespace kv {

void set_up(CovertOps&, const CovertEntry&, i16) {}
void bomb_target(CovertOps&, const CovertEntry&, i16) {}
void terror_strike(CovertOps&, i16, i16) {}

}  // namespace kv

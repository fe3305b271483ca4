// Not built yet: the success roll and the espionage family do nothing.
#include "maintenance/covert_ops.h"

namespace kv {

void support_dissension(CovertOps&, const CovertEntry&) {}
void demoralize_army(CovertOps&, const CovertEntry&) {}
void tap_communications(CovertOps&, const CovertEntry&) {}
void take_hostages(CovertOps&, const CovertEntry&) {}
void bribe_general(CovertOps&, const CovertEntry&) {}
void bribe_agent(CovertOps&, const CovertEntry&) {}
bool roll_success(CovertOps&, i16) { return false; }
void lose_agent(CovertOps&, i16) {}

}  // namespace kv

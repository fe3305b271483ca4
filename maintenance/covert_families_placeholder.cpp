// Not built yet: the operation families below do nothing.
#include "maintenance/covert_ops.h"

namespace kv {

void support_dissension(CovertOps&, const CovertEntry&) {}
void demoralize_army(CovertOps&, const CovertEntry&) {}
void tap_communications(CovertOps&, const CovertEntry&) {}
void take_hostages(CovertOps&, const CovertEntry&) {}
void bribe_general(CovertOps&, const CovertEntry&) {}
void bribe_agent(CovertOps&, const CovertEntry&) {}
void set_up(CovertOps&, const CovertEntry&, i16) {}
void bomb_target(CovertOps&, const CovertEntry&, i16) {}
void terror_strike(CovertOps&, i16, i16) {}
bool roll_success(CovertOps&, i16) { return false; }
void lose_agent(CovertOps& ops, i16 attacker) {
    guarded([&] { ops.night.players[attacker].agents = sub32(ops.night.players[attacker].agents, 1); });
}

}  // namespace kv

// Set-ups, bombing raids and terror strikes once the success roll has been drawn: what each
// outcome changes and the messages it writes. `set_up` and `bomb_target` draw the roll and
// call these; they are declared here so that each outcome can be carried out on its own.
#pragma once

#include "maintenance/covert_ops.h"

namespace kv {

// A successful set-up of the victims `entry.attacker` and `entry.target` by `instigator`:
// the indicator advances, both victims and the instigator are told, and each victim loses a
// quarter of its forces.
void set_up_succeeded(CovertOps& ops, const CovertEntry& entry, i16 instigator);
// A failed set-up: the victims and the instigator are told and the attempt makes the news;
// nothing changes and nobody loses an agent.
void set_up_failed(CovertOps& ops, const CovertEntry& entry, i16 instigator);

// A successful bombing of kind 1..6 (kind 5 is a terror strike); any other kind does nothing.
void bombing_succeeded(CovertOps& ops, const CovertEntry& entry, i16 target_kind);
// The messages and news of a failed bombing of any kind, naming `ops.target_kind_text`; the
// attacker's agent has already been taken.
void bombing_failure_messages(CovertOps& ops, const CovertEntry& entry, i16 target_kind);

}  // namespace kv

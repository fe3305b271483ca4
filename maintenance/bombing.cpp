// Bombing raids: the attacker tries to bomb one installation of the target. Kinds 1..6 name
// an installation (kind 5, a civilian target, succeeds as a terror strike); kinds 7..90 name
// none and always fail. Every failure costs the attacker one agent and makes the news.
#include <array>
#include <string>
#include <string_view>

#include "gamedata/message_files.h"
#include "maintenance/covert_ops.h"
#include "maintenance/covert_raids.h"

namespace kv {

namespace {

constexpr i16 kCivilianTarget = 5;

constexpr std::array<std::string_view, 6> kTargetKindNames = {
    "military headquarters",   "logistics headquarters", "intelligence headquarters",
    "food storage facilities", "civilian target",        "communciations center",
};

bool named_kind(i16 target_kind) {
    return target_kind >= 1 && target_kind <= 6;
}

std::string name_of(const CovertOps& ops, i16 slot) {
    return ops.night.players[slot].empire_name.str();
}

// The target loses the share `factor` of `field`, rounded down; the share is the amount.
void kill_share(CovertOps& ops, i32& field, double factor) {
    guarded([&] { ops.amount = floor32(field * factor); });
    guarded([&] { field = sub32(field, ops.amount); });
}

}  // namespace

void bombing_succeeded(CovertOps& ops, const CovertEntry& entry, i16 target_kind) {
    const GameDir& dir = ops.night.dir;
    PlayerRecord& target = ops.night.players[entry.target];
    const std::string attempt = "Your attempt to bomb " + name_of(ops, entry.target);

    switch (target_kind) {
        case 1: {
            kill_share(ops, target.generals, kFactor0_85);
            const std::string amount = num_text(ops.amount);
            message_block(dir, entry.target, ansi::kBrightGreen,
                          {"Your military headquarters exploded killing" + amount + " generals!"});
            message_block(dir, entry.attacker, ansi::kBrightYellow,
                          {attempt + "'s military headquarters was successful!",
                           "You killed" + amount + " generals in the explosion!!"});
            break;
        }
        case 2:
            target.logistics_center_down = 1;
            message_block(dir, entry.target, ansi::kBrightRed,
                          {"Your logistics center was bombed!",
                           "(Preventing you from distributing materials for one turn)"});
            message_block(dir, entry.attacker, ansi::kBrightYellow,
                          {attempt + "'s logistics center was successful!"});
            break;
        case 3: {
            kill_share(ops, target.agents, kFactor0_87);
            const std::string amount = num_text(ops.amount);
            message_block(
                dir, entry.target, ansi::kBrightGreen,
                {"Your intelligence headquarters exploded killing" + amount + " agents!"});
            message_block(dir, entry.attacker, ansi::kBrightYellow,
                          {attempt + "'s intelligence headquarters was successful!",
                           "You killed" + amount + " agents in the explosion!!"});
            break;
        }
        case 4:
            target.food = 0;
            message_block(dir, entry.target, ansi::kBrightRed,
                          {"Your food storage facilities were bombed!"});
            // The plain twin has always spelt "facilites"; the ANSI twin spells it right.
            message_block(dir, entry.attacker, ansi::kBrightYellow,
                          {attempt + "'s food storage facilites was successful!"},
                          {attempt + "'s food storage facilities was successful!"});
            break;
        case kCivilianTarget:
            terror_strike(ops, entry.target, entry.attacker);
            break;
        case 6:
            target.comms_center_down = 1;
            message_block(dir, entry.target, ansi::kBrightRed,
                          {"Your communications/information center was bombed!",
                           "Repairs will take 1 day...."});
            message_block(dir, entry.attacker, ansi::kBrightYellow,
                          {attempt + "'s communication center facilities was successful!"});
            break;
        default:
            break;
    }
}

void bombing_failure_messages(CovertOps& ops, const CovertEntry& entry, i16 target_kind) {
    const GameDir& dir = ops.night.dir;
    const std::string attacker = name_of(ops, entry.attacker);
    const std::string target = name_of(ops, entry.target);

    if (target_kind == kCivilianTarget) {
        message_block(dir, entry.target, ansi::kBrightGreen,
                      {attacker + " tried to bomb a civilian target!"});
        message_block(
            dir, entry.attacker, ansi::kBrightRed,
            {"You were caught trying to bomb a civilian target in " + target + "'s empire!"});
        write_news(dir, attacker + " tried to bomb a civilian target in " + target + "'s empire!");
        return;
    }
    const std::string& kind = ops.target_kind_text;
    message_block(dir, entry.target, ansi::kBrightGreen,
                  {attacker + " tried to bomb your " + kind + "!"});
    message_block(dir, entry.attacker, ansi::kBrightRed,
                  {"You were caught trying to bomb " + target + "'s " + kind + "!"});
    write_news(dir, attacker + " tried to bomb " + target + "'s " + kind + "!");
}

void bomb_target(CovertOps& ops, const CovertEntry& entry, i16 target_kind) {
    // The queue is written by another program: a slot outside the table is no bombing at all.
    if (!PlayerTable::valid_slot(entry.attacker) || !PlayerTable::valid_slot(entry.target)) {
        return;
    }
    // Kinds without a name keep the previous bombing's text for their failure messages.
    if (named_kind(target_kind)) {
        ops.target_kind_text = kTargetKindNames[static_cast<std::size_t>(target_kind - 1)];
    }
    if (roll_success(ops, entry.difficulty) && named_kind(target_kind)) {
        bombing_succeeded(ops, entry, target_kind);
    } else {
        lose_agent(ops, entry.attacker);
        bombing_failure_messages(ops, entry, target_kind);
    }
}

}  // namespace kv

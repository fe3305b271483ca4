// Bombing raids: the attacker tries to bomb one installation of the target. Kinds 1..6 name
// an installation (kind 5, a civilian target, succeeds as a terror strike); kinds 7..90 name
// none and always fail. Every failure costs the attacker one agent and makes the news.
#include <array>
#include <string>
#include <string_view>

#include "gamedata/message_files.h"
#include "maintenance/covert_ops.h"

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

// Kinds 1 and 3: the headquarters explodes and kills the share `factor` of `staff`, rounded
// down; the share is the amount both reports name ("Your military headquarters exploded
// killing 8 generals!", "You killed 8 generals in the explosion!!").
void headquarters_exploded(CovertOps& ops, const CovertEntry& entry, i32& staff, double factor,
                           std::string_view headquarters, std::string_view staff_word) {
    guarded([&] { ops.amount = floor32(staff * factor); });
    guarded([&] { staff = sub32(staff, ops.amount); });
    const std::string amount = num_text(ops.amount);
    const std::string hq(headquarters);
    const std::string killed = amount + " " + std::string(staff_word);
    GameDir& dir = ops.night.dir;
    message_block(dir, entry.target, ansi::kBrightGreen,
                  {"Your " + hq + " exploded killing" + killed + "!"});
    message_block(dir, entry.attacker, ansi::kBrightYellow,
                  {join({"Your attempt to bomb ", empire_name_of(ops, entry.target), "'s ", hq,
                         " was successful!"}),
                   "You killed" + killed + " in the explosion!!"});
}

void bombing_succeeded(CovertOps& ops, const CovertEntry& entry, i16 target_kind) {
    GameDir& dir = ops.night.dir;
    PlayerRecord& target = ops.night.players[entry.target];
    const std::string attempt = join({"Your attempt to bomb ", empire_name_of(ops, entry.target)});

    switch (target_kind) {
        case 1:
            headquarters_exploded(ops, entry, target.generals, kFactor0_85, "military headquarters",
                                  "generals");
            break;
        case 2:
            target.logistics_center_down = 1;
            message_block(dir, entry.target, ansi::kBrightRed,
                          {"Your logistics center was bombed!",
                           "(Preventing you from distributing materials for one turn)"});
            message_block(dir, entry.attacker, ansi::kBrightYellow,
                          {attempt + "'s logistics center was successful!"});
            break;
        case 3:
            headquarters_exploded(ops, entry, target.agents, kFactor0_87,
                                  "intelligence headquarters", "agents");
            break;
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

// The messages of a failed bombing of any kind. A civilian target has words of its own; every
// other kind names `ops.target_kind_text`.
FailureReport bombing_failure(const CovertOps& ops, const CovertEntry& entry, i16 target_kind) {
    const std::string attacker(empire_name_of(ops, entry.attacker));
    const std::string target(empire_name_of(ops, entry.target));
    if (target_kind == kCivilianTarget) {
        return {
            .target_line = attacker + " tried to bomb a civilian target!",
            .attacker_line =
                "You were caught trying to bomb a civilian target in " + target + "'s empire!",
            .news_line = attacker + " tried to bomb a civilian target in " + target + "'s empire!"};
    }
    const std::string& kind = ops.target_kind_text;
    return {.target_line = attacker + " tried to bomb your " + kind + "!",
            .attacker_line = "You were caught trying to bomb " + target + "'s " + kind + "!",
            .news_line = attacker + " tried to bomb " + target + "'s " + kind + "!"};
}

}  // namespace

void bomb_target(CovertOps& ops, const CovertEntry& entry, i16 target_kind) {
    // Kinds without a name keep the previous bombing's text for their failure messages.
    if (named_kind(target_kind)) {
        ops.target_kind_text = kTargetKindNames[static_cast<std::size_t>(target_kind - 1)];
    }
    if (roll_success(ops, entry.difficulty) && named_kind(target_kind)) {
        bombing_succeeded(ops, entry, target_kind);
    } else {
        report_failure(ops, entry, bombing_failure(ops, entry, target_kind));
    }
}

}  // namespace kv

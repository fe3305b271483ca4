// Terror strikes: a successful bombing of a civilian target becomes one of three events in
// the target's empire, each of which throws it into insurgency "UNDER COUP". Terror events
// make no news.
#include <string>

#include "gamedata/message_files.h"
#include "maintenance/covert_ops.h"

namespace kv {

namespace {

constexpr i16 kUnderCoup = 8;
// The reactor kills 10 million people, but only in an empire of more than 20 million.
constexpr i32 kReactorDeaths = 10;
constexpr i32 kReactorSpares = 20;

void airliner(CovertOps& ops, i16 target, i16 attacker, const std::string& target_name) {
    GameDir& dir = ops.night.dir;
    message_block(dir, target, ansi::kBrightRed,
                  {"Terrorists blew up an airliner, causing insurgencies to reach UNDER COUP!"});
    message_block(dir, attacker, ansi::kBrightYellow,
                  {"Your terrorists blew up an airliner in " + target_name + "'s empire!",
                   "Public outcry raised their insurgencies to UNDER COUP!"});
}

void nuclear_reactor(CovertOps& ops, i16 target, i16 attacker, const std::string& target_name) {
    GameDir& dir = ops.night.dir;
    PlayerRecord& victim = ops.night.players[target];
    if (victim.population > kReactorSpares) {
        victim.population = sub32(victim.population, kReactorDeaths);
        ops.amount = kReactorDeaths;
    } else {
        ops.amount = 0;
    }
    message_block(dir, target, ansi::kBrightRed,
                  {ops.amount == kReactorDeaths
                       ? "Terrorists sabotaged a nuclear reactor killing 10 million people!"
                       : "Terrorists sabotaged a nuclear reactor fortunately killing nobody!",
                   "Press coverage caused insurgencies to rise to UNDER COUP!"});
    // The attacker is told of the same ten million whether or not anybody died.
    message_block(dir, attacker, ansi::kBrightYellow,
                  {"Your terrorists blew up a nuclear reactor in " + target_name +
                       "'s empire killing 10 million people!",
                   "Press coverage raised their insurgencies to UNDER COUP!"});
}

void city_block(CovertOps& ops, i16 target, i16 attacker, const std::string& target_name) {
    GameDir& dir = ops.night.dir;
    PlayerRecord& victim = ops.night.players[target];
    // The damage fraction is drawn as a ransom's is, but without a step of the indicator.
    const double fraction = draw_damage_fraction(ops);
    guarded([&] { ops.amount = floor32(victim.credits * (kFactor0_35 + fraction)); });
    guarded([&] { victim.credits = sub32(victim.credits, ops.amount); });

    const std::string amount = num_text(ops.amount);
    message_block(
        dir, target, ansi::kBrightRed,
        {"Terrorists siezed a whole city block, causing insurgencies to reach UNDER COUP!",
         "They also caused" + amount + " credits worth of damages!"});
    message_block(dir, attacker, ansi::kBrightYellow,
                  {"Your terrorists sized a whole city block, causing " + target_name +
                       "'s insurgencies to reach UNDER COUP!",
                   "They also caused" + amount + " worth of damages!"});
}

}  // namespace

void terror_strike(CovertOps& ops, i16 target, i16 attacker) {
    const std::string target_name(empire_name_of(ops, target));

    const i32 event = ops.night.random.draw(3, 1);
    ops.night.players[target].insurgency = kUnderCoup;
    switch (event) {
        case 1:
            airliner(ops, target, attacker, target_name);
            break;
        case 2:
            nuclear_reactor(ops, target, attacker, target_name);
            break;
        default:
            city_block(ops, target, attacker, target_name);
            break;
    }
}

}  // namespace kv

// Set-ups: the instigator tries to make two empires attack each other. On success both
// victims lose a quarter of their main forces; on failure they learn who tried it and the
// attempt makes the news. Either way the instigator loses nothing.
#include <string>

#include "gamedata/message_files.h"
#include "maintenance/covert_ops.h"

namespace kv {

namespace {

constexpr double kQuarter = 0.25;

// The field loses a quarter of its value, rounded down: 10 becomes 8, 3 stays 3.
void lose_quarter(i32& field) {
    guarded([&] { field = sub32(field, floor32(field * kQuarter)); });
}

void lose_quarter_of_forces(PlayerRecord& victim) {
    lose_quarter(victim.soldiers);
    lose_quarter(victim.fighters);
    lose_quarter(victim.heavy_cruisers);
    lose_quarter(victim.defense_platforms);
}

// The indicator advances, both victims and the instigator are told, and each victim loses a
// quarter of its forces.
void set_up_succeeded(CovertOps& ops, const CovertEntry& entry, i16 instigator) {
    GameDir& dir = ops.night.dir;
    const std::string first = empire_name_of(ops, entry.attacker);
    const std::string second = empire_name_of(ops, entry.target);

    ops.progress.tick();
    message_block(dir, entry.target, ansi::kBlue, {join({first, " attempted to attack you!"})});
    message_block(dir, entry.attacker, ansi::kBlue, {join({second, " attempted to attack you!"})});
    message_block(
        dir, instigator, ansi::kBrightRed,
        {join({"Your set-up attempt with ", first, " and ", second, " was successful!"})});

    lose_quarter_of_forces(ops.night.players[entry.attacker]);
    lose_quarter_of_forces(ops.night.players[entry.target]);
}

// The victims and the instigator are told and the attempt makes the news; nothing changes.
void set_up_failed(CovertOps& ops, const CovertEntry& entry, i16 instigator) {
    GameDir& dir = ops.night.dir;
    const std::string first = empire_name_of(ops, entry.attacker);
    const std::string second = empire_name_of(ops, entry.target);
    const std::string by = empire_name_of(ops, instigator);

    message_block(dir, entry.target, ansi::kBlue,
                  {join({by, " tried to set you up with ", first, "!"})});
    message_block(dir, entry.attacker, ansi::kBlue,
                  {join({by, " tried to set you up with ", second, "!"})});
    message_block(dir, instigator, ansi::kBrightRed,
                  {join({"Your set-up attempt with ", first, " and ", second, " failed!"})});
    write_news(dir, join({by, " tried to set up ", first, " with ", second, "."}));
}

}  // namespace

void set_up(CovertOps& ops, const CovertEntry& entry, i16 instigator) {
    if (roll_success(ops, entry.difficulty)) {
        set_up_succeeded(ops, entry, instigator);
    } else {
        set_up_failed(ops, entry, instigator);
    }
}

}  // namespace kv

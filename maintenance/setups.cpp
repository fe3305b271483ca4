// Set-ups: the instigator tries to make two empires attack each other. On success both
// victims lose a quarter of their main forces; on failure they learn who tried it and the
// attempt makes the news. Either way the instigator loses nothing.
#include <string>

#include "gamedata/message_files.h"
#include "maintenance/covert_ops.h"
#include "maintenance/covert_raids.h"

namespace kv {

namespace {

constexpr double kQuarter = 0.25;

std::string name_of(const CovertOps& ops, i16 slot) {
    return ops.night.players[slot].empire_name.str();
}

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

}  // namespace

void set_up_succeeded(CovertOps& ops, const CovertEntry& entry, i16 instigator) {
    const GameDir& dir = ops.night.dir;
    const std::string first = name_of(ops, entry.attacker);
    const std::string second = name_of(ops, entry.target);

    ops.progress.tick();
    message_block(dir, entry.target, ansi::kBlue, {first + " attempted to attack you!"});
    message_block(dir, entry.attacker, ansi::kBlue, {second + " attempted to attack you!"});
    message_block(dir, instigator, ansi::kBrightRed,
                  {"Your set-up attempt with " + first + " and " + second + " was successful!"});

    lose_quarter_of_forces(ops.night.players[entry.attacker]);
    lose_quarter_of_forces(ops.night.players[entry.target]);
}

void set_up_failed(CovertOps& ops, const CovertEntry& entry, i16 instigator) {
    const GameDir& dir = ops.night.dir;
    const std::string first = name_of(ops, entry.attacker);
    const std::string second = name_of(ops, entry.target);
    const std::string by = name_of(ops, instigator);

    message_block(dir, entry.target, ansi::kBlue,
                  {by + " tried to set you up with " + first + "!"});
    message_block(dir, entry.attacker, ansi::kBlue,
                  {by + " tried to set you up with " + second + "!"});
    message_block(dir, instigator, ansi::kBrightRed,
                  {"Your set-up attempt with " + first + " and " + second + " failed!"});
    write_news(dir, by + " tried to set up " + first + " with " + second + ".");
}

void set_up(CovertOps& ops, const CovertEntry& entry, i16 instigator) {
    // The queue is written by another program: a slot outside the table is no set-up at all.
    if (!PlayerTable::valid_slot(entry.attacker) || !PlayerTable::valid_slot(entry.target) ||
        !PlayerTable::valid_slot(instigator)) {
        return;
    }
    if (roll_success(ops, entry.difficulty)) {
        set_up_succeeded(ops, entry, instigator);
    } else {
        set_up_failed(ops, entry, instigator);
    }
}

}  // namespace kv

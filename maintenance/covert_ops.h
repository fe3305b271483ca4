// Covert operations: the queue entry, the state the phase keeps while it works through the
// queue, the success roll and the operation families it dispatches to.
#pragma once

#include <string>
#include <string_view>

#include "console/progress.h"
#include "gamedata/message_files.h"
#include "gamedata/queue_files.h"
#include "maintenance/night.h"

namespace kv {

struct CovertEntry {
    i16 attacker = 0;
    i16 target = 0;
    i16 op_code = 0;
    i16 difficulty = 0;
};

// What the phase keeps while it runs. The threshold and the bombing's target kind text carry
// over from one entry to the next; the amount and the damage fraction are working values of
// the entry being carried out.
struct CovertOps {
    Night& night;
    TaskProgress& progress;
    i16 threshold = 0;
    std::string target_kind_text;
    i32 amount = 0;
    double damage_fraction = 0;
};

// Advances the indicator, draws the roll and compares it with the difficulty's threshold
// (a difficulty outside 0..5 keeps the threshold in force).
bool roll_success(CovertOps& ops, i16 difficulty);

// The family handlers. Each draws its own roll; the slots of the entry (and a set-up's
// instigator) lie in 1..20, the phase skipping any entry that names another slot.

// Espionage and subversion.
void support_dissension(CovertOps& ops, const CovertEntry& entry);
void demoralize_army(CovertOps& ops, const CovertEntry& entry);
void tap_communications(CovertOps& ops, const CovertEntry& entry);
void take_hostages(CovertOps& ops, const CovertEntry& entry);
void bribe_general(CovertOps& ops, const CovertEntry& entry);
void bribe_agent(CovertOps& ops, const CovertEntry& entry);

// Set-ups: `entry.attacker` and `entry.target` are the two victims.
void set_up(CovertOps& ops, const CovertEntry& entry, i16 instigator);

// Bombing raids, target kind 1..90; kind 5 succeeds as a terror strike.
void bomb_target(CovertOps& ops, const CovertEntry& entry, i16 target_kind);
void terror_strike(CovertOps& ops, i16 target, i16 attacker);

// The attacker of a failed espionage or bombing loses one agent (no lower bound).
void lose_agent(CovertOps& ops, i16 attacker);

// An empire's name as the messages show it: `empire_name` with trailing blanks removed, as
// terminal_text gives it.
std::string empire_name_of(const CovertOps& ops, i16 slot);

// The three messages of a failed espionage or bombing: the target's notice, the attacker's
// report (red, but yellow for a failed bribe) and the news line.
struct FailureReport {
    std::string target_line;
    std::string attacker_line;
    std::string news_line;
    std::string_view target_colour = ansi::kBrightGreen;
    std::string_view attacker_colour = ansi::kBrightRed;
};

// The failure path of the espionage and bombing families: the attacker loses one agent, then
// the target's block, the attacker's block and the news are written, in that order (target
// ASC, target ANS, attacker ASC, attacker ANS, TNEWS.ASC, TNEWS.ANS).
void report_failure(CovertOps& ops, const CovertEntry& entry, const FailureReport& report);

// Draws the damage fraction of a ransom or a city block, k / 100 for k in 0..19, and keeps it
// in `ops.damage_fraction`. The indicator is not advanced here.
double draw_damage_fraction(CovertOps& ops);

// The operation an entry's code stands for, tested in the queue's dispatch order (the first
// match wins): 4, 5, 7, above 100 (a set-up), 8, above 10 (a bombing), 9, 10. Any other code
// is no operation.
enum class CovertFamily {
    kNone,
    kSupportDissension,
    kDemoralizeArmy,
    kTapCommunications,
    kSetUp,
    kTakeHostages,
    kBombTarget,
    kBribeGeneral,
    kBribeAgent,
};
CovertFamily covert_family(i16 op_code);

}  // namespace kv

// Espionage and subversion: dissension, demoralization, tapping communications, hostages and
// the bribes of generals and agents. Each handler rolls for success and then changes the two
// empires' records and writes its messages; every failure costs the attacker an agent and
// makes the news.
#include <string>

#include "gamedata/message_files.h"
#include "gamedata/text_items.h"
#include "maintenance/covert_ops.h"

namespace kv {

namespace {

// The amount as the desertion messages show it: its number text without the first character,
// which drops the blank before a non-negative amount and the minus sign of a negative one.
std::string bare_amount(i32 amount) {
    return num_text(amount).substr(1);
}

// Appends every text item of `from` to `to`, one line each, as one entry. Only what `from`
// held when the copy began is copied, so a copy of a file into itself copies that much and
// stops. The entry is written out as it is read, in blocks: a tapped file of any length takes
// no more memory than a block. A target without the file (an empire that has had no message
// yet) gives nothing to copy. An item of any length (a file that opens a quote and never
// closes it is one item) passes through in pieces.
void copy_items(GameDir& dir, const std::string& from, const std::string& to) {
    if (!dir.exists(from)) return;
    TextItemReader reader(dir, from, ByteSource::Extent::kLengthAtOpen);
    EntryAppender entry(dir, to);
    reader.copy_lines([&](std::string_view lines) { entry.write(lines); });
    entry.commit();
}

// Draws the entry's roll; a failure takes the failure path with the operation's messages.
bool roll_or_report(CovertOps& ops, const CovertEntry& entry, const FailureReport& failure) {
    if (roll_success(ops, entry.difficulty)) return true;
    report_failure(ops, entry, failure);
    return false;
}

void bribe(CovertOps& ops, const CovertEntry& entry, std::string_view whom,
           FixedText<20> PlayerRecord::*flags) {
    const std::string attacker_name(empire_name_of(ops, entry.attacker));
    const std::string target_name(empire_name_of(ops, entry.target));
    const std::string attempt = "Your attempt to bribe " + std::string(whom) + " in " + target_name;
    const FailureReport failure{.target_line = attacker_name + " attempted to bribe " +
                                               std::string(whom) + " in your empire!",
                                .attacker_line = attempt + "'s empire was unsuccesful!",
                                .news_line = attacker_name + " attempted to bribe " +
                                             std::string(whom) + " in " + target_name + "'s empire",
                                .attacker_colour = ansi::kBrightYellow};
    if (!roll_or_report(ops, entry, failure)) return;
    message_block(ops.night.dir, entry.attacker, ansi::kBrightYellow,
                  {attempt + "'s empire was succesful!"});
    PlayerRecord& attacker = ops.night.players[entry.attacker];
    (attacker.*flags).at(static_cast<std::size_t>(entry.target)) = 'O';
}

}  // namespace

void support_dissension(CovertOps& ops, const CovertEntry& entry) {
    const std::string attacker_name(empire_name_of(ops, entry.attacker));
    const std::string target_name(empire_name_of(ops, entry.target));
    const FailureReport failure{
        .target_line = attacker_name + " tried to support dissension in your empire!",
        .attacker_line =
            "You were caught attempting to support dissention in " + target_name + "'s empire!",
        .news_line =
            attacker_name + " tried to support dissension in " + target_name + "'s empire!"};
    if (!roll_or_report(ops, entry, failure)) return;
    PlayerRecord& target = ops.night.players[entry.target];
    guarded([&] { ops.amount = floor32(target.soldiers * kFactor0_2); });
    guarded([&] { target.soldiers = sub32(target.soldiers, ops.amount); });
    GameDir& dir = ops.night.dir;
    message_block(dir, entry.target, ansi::kBrightGreen,
                  {bare_amount(ops.amount) + " soldiers deserted you!"});
    message_block(
        dir, entry.attacker, ansi::kBrightYellow,
        {"Your attempt to support dissention in " + target_name + "'s empire was succesful!",
         bare_amount(ops.amount) + " went AWOL in their empire!"});
}

void demoralize_army(CovertOps& ops, const CovertEntry& entry) {
    const std::string attacker_name(empire_name_of(ops, entry.attacker));
    const std::string target_name(empire_name_of(ops, entry.target));
    const FailureReport failure{
        .target_line = attacker_name + " tried to demoralize your army!",
        .attacker_line = "You were caught attempting to demoralize " + target_name + "'s army!",
        .news_line = attacker_name + " tried to demoralize " + target_name + "'s army!"};
    if (!roll_or_report(ops, entry, failure)) return;
    PlayerRecord& target = ops.night.players[entry.target];
    guarded([&] { ops.amount = floor32(target.army_effectiveness * kFactor0_35); });
    guarded([&] { target.army_effectiveness = sub16(target.army_effectiveness, ops.amount); });
    GameDir& dir = ops.night.dir;
    message_block(dir, entry.target, ansi::kBrightGreen,
                  {"Liquor and prostitution have cause a major decline in your army's "
                   "effectivness!"});
    message_block(dir, entry.attacker, ansi::kBrightYellow,
                  {"Your attempt to demoralize " + target_name + "'s army was succesful!",
                   "Liquor and prostitution caused their effectivness to drop sharply!"});
}

void tap_communications(CovertOps& ops, const CovertEntry& entry) {
    const std::string attacker_name(empire_name_of(ops, entry.attacker));
    const std::string target_name(empire_name_of(ops, entry.target));
    const FailureReport failure{
        .target_line = attacker_name + " tried to tap your communications!",
        .attacker_line = "You were caught attempting to tap " + target_name + "'s communications!",
        .news_line = attacker_name + " tried to tap " + target_name + "'s communications!"};
    if (!roll_or_report(ops, entry, failure)) return;
    GameDir& dir = ops.night.dir;
    message_block(dir, entry.attacker, ansi::kBrightYellow,
                  {"Your attempt to tap " + target_name + "'s communications was succesful!"});
    copy_items(dir, message_file_name(entry.target, ".ASC"),
               message_file_name(entry.attacker, ".ASC"));
    copy_items(dir, message_file_name(entry.target, ".ANS"),
               message_file_name(entry.attacker, ".ANS"));
}

void take_hostages(CovertOps& ops, const CovertEntry& entry) {
    const std::string attacker_name(empire_name_of(ops, entry.attacker));
    const std::string target_name(empire_name_of(ops, entry.target));
    const FailureReport failure{
        .target_line = attacker_name + " tried to take hostages in your empire!",
        .attacker_line =
            "Your attempt to take hostages in " + target_name + "'s empire was unsuccessful!",
        .news_line = attacker_name + " tried to take hostages in " + target_name + "'s empire!"};
    if (!roll_or_report(ops, entry, failure)) return;
    ops.progress.tick();
    const double fraction = draw_damage_fraction(ops);
    PlayerRecord& target = ops.night.players[entry.target];
    PlayerRecord& attacker = ops.night.players[entry.attacker];
    guarded([&] { ops.amount = floor32(target.credits * (kFactor0_35 + fraction)); });
    guarded([&] { target.credits = sub32(target.credits, ops.amount); });
    guarded([&] { attacker.credits = add32(attacker.credits, ops.amount); });
    GameDir& dir = ops.night.dir;
    message_block(dir, entry.target, ansi::kBrightGreen,
                  {"You were forced to pay" + num_text(ops.amount) +
                   " credits to release hostages taken by terrorists!"});
    message_block(dir, entry.attacker, ansi::kBrightYellow,
                  {"Your attempt to take hostages in " + target_name + "'s empire was succesful!",
                   "They were forced to pay you" + num_text(ops.amount) + " credits."});
}

void bribe_general(CovertOps& ops, const CovertEntry& entry) {
    bribe(ops, entry, "a general", &PlayerRecord::bribed_generals);
}

void bribe_agent(CovertOps& ops, const CovertEntry& entry) {
    bribe(ops, entry, "an agent", &PlayerRecord::bribed_agents);
}

}  // namespace kv

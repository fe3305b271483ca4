// The covert-operation queue: SAB.DAT is read entry by entry, each entry is dispatched to its
// operation family and carried out completely before the next one is read, and the queue is
// emptied at the end.
#include "maintenance/covert_ops.h"

#include <array>
#include <optional>

#include "console/progress.h"
#include "gamedata/text_items.h"
#include "maintenance/phases.h"

namespace kv {

namespace {

constexpr std::string_view kTaskLabel = "Carrying out terrorism........................";

// Success thresholds by difficulty 0..5: the roll must lie above the threshold.
constexpr std::array<i16, 6> kThresholds = {2, 3, 5, 7, 8, 9};

struct EntryRead {
    bool cut_short = false;
    // Empty when an item is not a 16-bit number.
    std::optional<CovertEntry> entry = std::nullopt;
};

// Reads the four items of one entry. An entry with an item that is not a 16-bit number is
// still read whole, so that the next entry starts where it should. A file that ends before
// the fourth item leaves the entry cut short.
EntryRead read_entry(TextItemReader& reader) {
    std::array<std::optional<i16>, kCovertEntryItems> items;
    if (!read_entry_items(reader, items)) return {.cut_short = true};
    for (const auto& item : items) {
        if (!item) return {};
    }
    return {.entry = CovertEntry{*items[0], *items[1], *items[2], *items[3]}};
}

// The queue writers only produce slots 1..20; an entry naming any other slot is left alone
// so that nothing outside the player table is touched.
bool names_valid_slots(const CovertEntry& entry) {
    return !covert_entry_stray_slot(entry.attacker, entry.target, entry.op_code);
}

void dispatch(CovertOps& ops, const CovertEntry& entry) {
    switch (covert_family(entry.op_code)) {
        case CovertFamily::kSupportDissension:
            support_dissension(ops, entry);
            break;
        case CovertFamily::kDemoralizeArmy:
            demoralize_army(ops, entry);
            break;
        case CovertFamily::kTapCommunications:
            tap_communications(ops, entry);
            break;
        case CovertFamily::kSetUp:
            set_up(ops, entry, static_cast<i16>(entry.op_code - 100));
            break;
        case CovertFamily::kTakeHostages:
            take_hostages(ops, entry);
            break;
        case CovertFamily::kBombTarget:
            bomb_target(ops, entry, static_cast<i16>(entry.op_code - 10));
            break;
        case CovertFamily::kBribeGeneral:
            bribe_general(ops, entry);
            break;
        case CovertFamily::kBribeAgent:
            bribe_agent(ops, entry);
            break;
        case CovertFamily::kNone:
            break;  // no roll, no change, no message
    }
}

}  // namespace

void covert_operations_phase(Night& night) {
    TaskProgress progress(night.screen, maint_screen::kCovertOperationsRow, night.background);
    progress.start(kTaskLabel);
    CovertOps ops{night, progress, 0, {}, 0, 0};

    // A missing queue is an empty one; it is created empty below.
    if (night.dir.exists(kCovertQueueFile)) {
        TextItemReader reader(night.dir, kCovertQueueFile);
        // Blanks and line ends after the last entry end the queue. A last entry cut short
        // is not carried out; the queue is emptied all the same, so that the entries carried
        // out tonight are not carried out again tomorrow.
        while (!reader.only_blanks_left()) {
            progress.tick();
            const EntryRead read = read_entry(reader);
            if (read.cut_short) break;
            if (read.entry && names_valid_slots(*read.entry) &&
                covert_family(read.entry->op_code) != CovertFamily::kNone) {
                dispatch(ops, *read.entry);
                ++night.covert_operations;
            }
        }
    }

    progress.tick();
    empty_file(night.dir, kCovertQueueFile);
    progress.finish();
}

CovertFamily covert_family(i16 op_code) {
    if (op_code == 4) return CovertFamily::kSupportDissension;
    if (op_code == 5) return CovertFamily::kDemoralizeArmy;
    if (op_code == 7) return CovertFamily::kTapCommunications;
    if (op_code > 100) return CovertFamily::kSetUp;
    if (op_code == 8) return CovertFamily::kTakeHostages;
    if (op_code > 10) return CovertFamily::kBombTarget;
    if (op_code == 9) return CovertFamily::kBribeGeneral;
    if (op_code == 10) return CovertFamily::kBribeAgent;
    return CovertFamily::kNone;
}

bool roll_success(CovertOps& ops, i16 difficulty) {
    ops.progress.tick();
    const double r = ops.night.random.next();
    const i16 roll = nearest16(r * 10 + 0.1);
    if (difficulty >= 0 && difficulty <= 5) {
        ops.threshold = kThresholds[static_cast<std::size_t>(difficulty)];
    }
    return ops.threshold < roll;
}

void lose_agent(CovertOps& ops, i16 attacker) {
    PlayerRecord& player = ops.night.players[attacker];
    guarded([&] { player.agents = sub32(player.agents, 1); });
}

std::string empire_name_of(const CovertOps& ops, i16 slot) {
    return terminal_text(ops.night.players[slot].empire_name.text());
}

void report_failure(CovertOps& ops, const CovertEntry& entry, const FailureReport& report) {
    lose_agent(ops, entry.attacker);
    GameDir& dir = ops.night.dir;
    message_block(dir, entry.target, report.target_colour, {report.target_line});
    message_block(dir, entry.attacker, report.attacker_colour, {report.attacker_line});
    write_news(dir, report.news_line);
}

double draw_damage_fraction(CovertOps& ops) {
    const double r = ops.night.random.next();
    ops.damage_fraction = floor_real(r * 100 / 5) / 100;
    return ops.damage_fraction;
}

}  // namespace kv

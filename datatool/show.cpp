#include "datatool/show.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"
#include "datatool/game_files.h"

namespace kv {

std::string listed_text(std::string_view field) {
    const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
    return std::string(field.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::vector<ShowRow> show_rows(const PlayerTable& players, int held) {
    std::vector<ShowRow> rows;
    for (int slot = 1; slot <= std::min(held, kSlotCount); ++slot) {
        const PlayerRecord& p = players[slot];
        if (p.is_empty()) continue;
        rows.push_back({slot, listed_text(p.name.text()), listed_text(p.empire_name.text()),
                        p.score, i64{p.ore_planets} + p.food_planets + p.soldier_planets,
                        p.population, p.credits, p.turns_left,
                        slot == 1 && players.slot1_is_computer_empire()});
    }
    return rows;
}

std::vector<ShowRow> read_show_rows(const GameDir& dir, std::ostream& warnings) {
    RecordsHeld held;
    const PlayerTable players = PlayerTable::load(dir, ShortFile::kWholeRecords, &held);
    if (!held.found) throw missing_file(dir, kPlayerFile);
    const int whole = static_cast<int>(held.records);
    if (whole < kSlotCount) {
        warnings << "KVDATA: "
                 << holds_text(kPlayerFile, held.bytes, kSlotCount * kPlayerRecordSize) << "; "
                 << (whole + 1 == kSlotCount ? "slot 20 is"
                                             : "slots " + std::to_string(whole + 1) + " to 20 are")
                 << " not listed.\n";
    }
    return show_rows(players, whole);
}

std::string shown_text(std::string_view cp437, Charset charset) {
    std::string out;
    for (char c : cp437) append_glyph(out, static_cast<std::uint8_t>(c), charset);
    return out;
}

std::string show_table(const std::vector<ShowRow>& rows, Charset charset) {
    if (rows.empty()) return "No slot holds an empire.\n";
    constexpr std::size_t kColumns = 8;
    // Each cell as shown and its width in characters (one a byte of the code page).
    struct Entry {
        std::string text;
        std::size_t width;
    };
    constexpr std::array<const char*, kColumns> kHeads = {
        "Slot", "Name", "Empire", "Score", "Planets", "Population", "Credits", "Turns"};
    constexpr std::array<bool, kColumns> kRight = {true, false, false, true,
                                                   true, true,  true,  true};
    std::vector<std::array<Entry, kColumns>> lines;
    std::array<Entry, kColumns> head;
    for (std::size_t c = 0; c < kColumns; ++c) head[c] = {kHeads[c], std::string(kHeads[c]).size()};
    lines.push_back(head);
    for (const ShowRow& r : rows) {
        // The computer empire's name field holds its marker, not a name to show.
        const std::string name = r.computer ? std::string("(computer)") : r.name;
        auto text = [&](const std::string& t) { return Entry{shown_text(t, charset), t.size()}; };
        auto number = [](i64 v) {
            std::string t = std::to_string(v);
            return Entry{t, t.size()};
        };
        lines.push_back({number(r.slot), text(name), text(r.empire_name), number(r.score),
                         number(r.planets), number(r.population), number(r.credits),
                         number(r.turns_left)});
    }
    std::array<std::size_t, kColumns> widths{};
    for (const auto& line : lines) {
        for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], line[c].width);
    }
    std::string out;
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t c = 0; c < kColumns; ++c) {
            const std::string pad(widths[c] - line[c].width, ' ');
            if (c > 0) text += "  ";
            text += kRight[c] ? pad + line[c].text : line[c].text + pad;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += text + "\n";
    }
    return out;
}

nlohmann::ordered_json show_json(const std::vector<ShowRow>& rows) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const ShowRow& r : rows) {
        out.push_back({{"slot", r.slot},
                       {"name", cp437_to_utf8(r.computer ? r.empire_name : r.name)},
                       {"empire_name", cp437_to_utf8(r.empire_name)},
                       {"score", r.score},
                       {"planets", r.planets},
                       {"population", r.population},
                       {"credits", r.credits},
                       {"turns_left", r.turns_left},
                       {"computer", r.computer}});
    }
    return out;
}

}  // namespace kv

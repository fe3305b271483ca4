// Games for the tests of KVDATA's web page: the player file, GAME.CFG, the score bulletin as
// the night writes it, the news and the score history, each made here from literals.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/player_record.h"
#include "support/temp_dir.h"

namespace kv::test {

struct PageEmpire {
    int slot;
    std::string empire;  // code page 437
    i32 score;
    i32 planets;
    i32 population;
};

// Slots A to D; B and C have the same score, so B ranks first. Slot D was taken over by a new
// empire on the last night.
inline const std::vector<PageEmpire> kUsualEmpires = {
    {1, "The VAvOvov", 22050, 91, 372},
    {2, "Quellan Reach", 9664, 12, 700},
    {3, "Orin Combine", 9664, 7, 400},
    {4, "Sable Dominion", 3079, 4, 200},
};

// The history of the usual game: three nights, "Old Guard" in slot D for the first two.
inline const std::vector<std::string> kUsualHistory = {
    "2026-12-22,1,The VAvOvov,20000,88,350,1000", "2026-12-22,2,Quellan Reach,9000,11,650,900",
    "2026-12-22,3,Orin Combine,9700,7,390,800",   "2026-12-22,4,Old Guard,5000,6,300,700",
    "2026-12-23,1,The VAvOvov,21000,90,360,1100", "2026-12-23,2,Quellan Reach,9500,12,690,950",
    "2026-12-23,3,Orin Combine,9800,7,400,820",   "2026-12-23,4,Old Guard,4000,5,250,600",
    "2026-12-24,1,The VAvOvov,22050,91,372,1200", "2026-12-24,2,Quellan Reach,9664,12,700,990",
    "2026-12-24,3,Orin Combine,9664,7,400,830",   "2026-12-24,4,Sable Dominion,3079,4,200,500",
};

// The history file: the header and the lines, each ended by CR LF.
inline std::string history_file(const std::vector<std::string>& lines) {
    std::string text = "night,slot,empire,score,planets,population,credits\r\n";
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// The player file with the empires (every other slot empty) and GAME.CFG naming the bulletin
// SCFILE; the bulletin's twins as the night writes them (the Emperor the first of the highest
// scores); today's and yesterday's news with a coloured line each.
inline void put_page_game(const TempGameDir& t, const std::vector<PageEmpire>& empires) {
    PlayerTable players = PlayerTable::decode({});
    for (int slot = 1; slot <= kSlotCount; ++slot) players[slot].name = "*";
    const PageEmpire* emperor = nullptr;
    std::string asc = "\r\n\r\nList of players/scores...\r\n";
    std::string ans = "\r\n\r\n\x1b[1;31mList of players/scores...\r\n\x1b[0;31m" +
                      std::string(79, '\xCD') + "\r\n";
    for (const PageEmpire& e : empires) {
        PlayerRecord& p = players[e.slot];
        p.name = "Player " + std::to_string(e.slot);
        p.empire_name = e.empire;
        p.score = e.score;
        p.ore_planets = e.planets;
        p.population = e.population;
        if (emperor == nullptr || e.score > emperor->score) emperor = &e;
        const std::string line = std::string(1, static_cast<char>('@' + e.slot)) + "  " + e.empire +
                                 " " + std::to_string(e.score);
        asc += line + "\r\n";
        ans += "\x1b[1;33m" + line + "\r\n";
    }
    if (emperor != nullptr) {
        const std::string line = "The Emperor is currently " + emperor->empire +
                                 " with a score of " + std::to_string(emperor->score) + ".";
        asc += "   " + line + "\r\n";
        ans += "\x1b[1;32m   " + line + "\r\n";
    } else {
        asc += "Sorry.... No one is playing yet! JOIN!!!!\r\n";
        ans += "\x1b[1;32mSorry.... No one is playing yet! JOIN!!!!\r\n";
    }
    players.store(t.dir());
    t.put("GAME.CFG", "SCFILE\r\nDORINFO1.DEF\r\n");
    t.put("SCFILE.ASC", asc);
    t.put("SCFILE.ANS", ans);
    t.put("TNEWS.ANS",
          "\x1b[0;32mRuz Eza Ziriv Ovevi\r\nAs of 12-24-2026\r\n\x1b[1;32m"
          "==================================\r\n \r\n\r\n\x1b[1;31mThe bank was robbed!\r\n");
    t.put("YNEWS.ASC", "Ruz Eza Ziriv Ovevi\r\nAs of 12-23-2026\r\nA quiet night.\r\n");
}

// The date `n` nights after 2017-01-01, as the history writes it.
inline std::string night_after(int n) {
    const std::chrono::year_month_day d{
        std::chrono::sys_days{std::chrono::year(2017) / std::chrono::January / 1} +
        std::chrono::days(n)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return text;
}

// A full game of 20 empires (slot 3's name the 40 characters of its field, without a blank)
// and `nights` nights of history from 2017-01-01, every score between 12,500 and 62,000, in slot
// order; with `outlier`, slot 1 ends far above the rest (5,000,000).
inline void put_full_game(const TempGameDir& t, int nights, bool outlier) {
    std::vector<PageEmpire> empires;
    std::vector<std::string> lines;
    auto name = [](int slot) {
        return slot == 3 ? std::string("Abcdefghijklmnopqrstuvwxyzabcdefghijklmn")
                         : "Empire " + std::to_string(slot);
    };
    auto score = [&](int slot, int night) {
        if (outlier && slot == 1) return 10000 + 4990000 / nights * (night + 1);
        return 10000 + slot * 2500 + (night * (slot + 3) * 7) % 2000;
    };
    for (int slot = 1; slot <= kSlotCount; ++slot)
        empires.push_back({slot, name(slot), score(slot, nights - 1), slot, slot * 100});
    put_page_game(t, empires);
    for (int n = 0; n < nights; ++n) {
        const std::string date = night_after(n);
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            lines.push_back(date + "," + std::to_string(slot) + "," + name(slot) + "," +
                            std::to_string(score(slot, n)) + ",1,1,1");
        }
    }
    t.put("KVHIST.CSV", history_file(lines));
}

}  // namespace kv::test

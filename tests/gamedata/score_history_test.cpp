// Whether the score history holds a night: read from the end of the file only.
#include "gamedata/score_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/temp_dir.h"

namespace kv {
namespace {

const std::string kHeader = "night,slot,empire,score,planets,population,credits\r\n";

TEST(ScoreHistory, HoldsANightWhenARowOfItsEndIsDatedSo) {
    test::TempGameDir t;
    const Date night{2027, 1, 4};
    EXPECT_FALSE(history_has_night(t.dir(), night));  // no history yet

    struct Case {
        const char* what;
        std::string history;
        bool holds;
    };
    const Case cases[] = {
        {"an empty file", "", false},
        {"the header alone", kHeader, false},
        {"only the nights before", kHeader + "2027-01-03,1,A,200,1,0,0\r\n", false},
        {"tonight's rows", kHeader + "2027-01-03,1,A,200,1,0,0\r\n2027-01-04,1,A,400,2,0,0\r\n",
         true},
        {"a last row without its line end", kHeader + "2027-01-04,2,\"B, C\",9", true},
        {"tonight's among damaged lines", kHeader + "x\r\n2027-01-04,1,A\r\n\x01\"\r\n", true},
        {"a row of a later night only", kHeader + "2027-01-05,1,A,200,1,0,0\r\n", false},
        {"a date that is not at a line's start", kHeader + "1,2027-01-04,A\r\n", false},
        {"a longer date", kHeader + "2027-01-041,1,A,0,0,0,0\r\n", false},
        {"the header's case", "NIGHT,slot\r\n", false},
    };
    for (const Case& c : cases) {
        t.put("KVHIST.CSV", c.history);
        EXPECT_EQ(history_has_night(t.dir(), night), c.holds) << c.what;
    }

    // The file's name in any case, as a DOS copy leaves it.
    std::filesystem::remove(t.path() / "KVHIST.CSV");
    t.put("kvhist.csv", kHeader + "2027-01-04,1,A,400,2,0,0\r\n");
    EXPECT_TRUE(history_has_night(t.dir(), night));
}

// Only the end of a long history is read: a row of the night further back than the stretch
// read is not seen, nor one whose line the stretch's start cuts.
TEST(ScoreHistory, OnlyTheEndOfALongHistoryIsRead) {
    test::TempGameDir t;
    const std::string old_row = "2027-01-04,1,A,400,2,0,0\r\n";
    std::string filler;
    while (filler.size() < 2 * kHistoryTail) filler += "2026-12-01,1,Quellan Reach,12345,6,7,8\r\n";
    t.put("KVHIST.CSV", kHeader + old_row + filler);
    EXPECT_FALSE(history_has_night(t.dir(), {2027, 1, 4}));
    EXPECT_TRUE(history_has_night(t.dir(), {2026, 12, 1}));

    // A stretch of two rows (50 bytes) that begins with the date: a row when a line begins
    // there, not when the stretch cuts the line.
    const std::string rows = old_row + "2027-01-03,1,A,0,0,0,0\r\n";
    for (const auto& [before, holds] :
         {std::pair<std::string, bool>{"", true}, {"xx\r\n", true}, {"xx", false}}) {
        t.put("KVHIST.CSV", before + rows);
        EXPECT_EQ(history_has_night(t.dir(), {2027, 1, 4}, rows.size()), holds) << before;
    }
}

}  // namespace
}  // namespace kv

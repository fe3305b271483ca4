// tools/demo.sh, the README's main job: a week of a game, each night on its own date ending
// with tonight's, and the game's web page written beside the game.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The local date `days_ago` days before today, as YYYY-MM-DD (reckoned at noon, so that a
// change of summer time cannot move it across midnight).
std::string local_date(int days_ago) {
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    localtime_r(&now, &day);
    day.tm_mday -= days_ago;
    day.tm_hour = 12;
    day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    const std::time_t noon = std::mktime(&day);
    localtime_r(&noon, &day);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &day);
    return text;
}

TEST(Demo, PlaysAWeekOfNightsOnTheirOwnDatesAndWritesThePage) {
    test::TempGameDir place, logs;
    const fs::path demo = place.path() / "demo";
    const test::Outcome run = test::run_program(
        "/usr/bin/env", place.path(), logs.path(), "",
        {std::string("KV_BUILD=") + KV_TOOLS_BUILD_DIR, "KV_DEMO=" + demo.string(), "sh",
         std::string(KV_SOURCE_DIR) + "/tools/demo.sh"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    // Every night of the history is one of the last seven days, and each of them is there.
    std::set<std::string> nights;
    std::istringstream history(test::file_text(demo / "KVHIST.CSV"));
    std::string line;
    ASSERT_TRUE(std::getline(history, line));
    EXPECT_EQ(line, "night,slot,empire,score,planets,population,credits\r");
    while (std::getline(history, line)) nights.insert(line.substr(0, line.find(',')));
    std::set<std::string> week;
    for (int days_ago = 0; days_ago < 7; ++days_ago) week.insert(local_date(days_ago));
    EXPECT_EQ(nights, week);

    // The screens of the save and of the six nights before tonight's, both in UTF-8: the
    // frame's double lines as U+2550, never the code page's byte 205 alone.
    for (const char* log : {"KVCONFIG.LOG", "NIGHTS.LOG"}) {
        const std::string text = test::file_text(demo / log);
        EXPECT_NE(text.find("\xE2\x95\x90"), std::string::npos) << log;
        EXPECT_EQ(text.find("\xCD\xCD"), std::string::npos) << log;
    }

    const std::string page = test::file_text(demo / "korvane.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 200);
    EXPECT_NE(page.find(local_date(0)), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("Its web page: " + (demo / "korvane.html").string() + "\n"))
        << run.out;
}

}  // namespace
}  // namespace kv

#include "gamedata/message_files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kv {
namespace {

using test::crlf;

TEST(MessageFiles, NamesAreTheBareSlotNumber) {
    EXPECT_EQ(message_file_name(7, ".ASC"), "7.ASC");
    EXPECT_EQ(message_file_name(10, ".ANS"), "10.ANS");
    EXPECT_EQ(message_file_name(1, ".TRT"), "1.TRT");
}

TEST(MessageFiles, BlocksBeginWithAnEmptyLineAndColourTheFirstAnsiLine) {
    test::TempGameDir t;
    message_block(t.dir(), 3, ansi::kBrightGreen, {"first", "second"});
    message_block(t.dir(), 3, ansi::kBrightYellow, {"again"});
    EXPECT_EQ(t.get("3.ASC"), crlf({"", "first", "second", "", "again"}));
    EXPECT_EQ(t.get("3.ANS"), crlf({"", "\x1b[1;32mfirst", "second", "", "\x1b[1;33magain"}));
    EXPECT_FALSE(t.has("03.ASC"));

    message_block(t.dir(), 10, ansi::kBrightYellow, {"plain facilites"}, {"ansi facilities"});
    EXPECT_EQ(t.get("10.ASC"), crlf({"", "plain facilites"}));
    EXPECT_EQ(t.get("10.ANS"), crlf({"", "\x1b[1;33mansi facilities"}));
}

TEST(MessageFiles, NewsBlocksAndPlainEntries) {
    test::TempGameDir t;
    t.put("tnews.asc", crlf({"head"}));
    write_news(t.dir(), "Kor tried to bomb Vel's civilian target!");
    EXPECT_EQ(t.get("tnews.asc"), crlf({"head", "", "Kor tried to bomb Vel's civilian target!"}));
    EXPECT_EQ(t.get("TNEWS.ANS"), crlf({"", "\x1b[1;31mKor tried to bomb Vel's civilian target!"}));
    write_news(t.dir(), "kicked", ansi::kWhite);
    EXPECT_EQ(t.get("TNEWS.ANS").substr(t.get("TNEWS.ANS").size() - 15), "\r\n\x1b[37mkicked\r\n");

    append_entry(t.dir(), "TEST", {"Pl=  5", "game.planets= 1515"});
    EXPECT_EQ(t.get("TEST"), "Pl=  5\r\ngame.planets= 1515\r\n");
    empty_file(t.dir(), "TEST");
    EXPECT_EQ(t.get("TEST"), "");
}

}  // namespace
}  // namespace kv

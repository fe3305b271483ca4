#include "gamedata/text_items.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kv {
namespace {

std::vector<std::string> all_items(const test::TempGameDir& t, std::string_view bytes) {
    t.put("F", bytes);
    TextItemReader reader(t.dir(), "F");
    std::vector<std::string> items;
    while (!reader.only_blanks_left()) items.push_back(reader.read_item());
    return items;
}

TEST(TextItemReader, SplitsAtCommasAndLineEndsSkippingBlanks) {
    test::TempGameDir t;
    using V = std::vector<std::string>;
    struct Case {
        std::string bytes;
        V items;
    };
    for (const Case& c : {
             Case{"Alpha, Beta\r\n", V{"Alpha", "Beta"}},
             Case{"   leading blanks\r\n\r\n \r\nnext\r\n", V{"leading blanks", "next"}},
             Case{"\"quoted, with comma\"\r\nplain\r\n", V{"quoted, with comma", "plain"}},
             Case{"\"q\"tail,after\r\n", V{"q", "after"}},
             Case{"a\"b\"c\r\n", V{"a\"b\"c"}},
             Case{"\x1b[1;37mMessage\r\n", V{"\x1b[1;37mMessage"}},
             Case{" 4 \r\n 2 \r\n-7 \r\n", V{"4", "2", "-7"}},
             Case{"no line end", V{"no line end"}},
             Case{"lf\nonly\n", V{"lf", "only"}},
             Case{"\xcd\xcd\r\n", V{"\xcd\xcd"}},
             Case{"Ruz\r\n \r\n", V{"Ruz"}},
         }) {
        EXPECT_EQ(all_items(t, c.bytes), c.items) << c.bytes;
    }
}

TEST(TextItemReader, ReadingPastTheEndIsError62) {
    test::TempGameDir t;
    t.put("GAME.CFG", "SCFILE\r\n  \r\n");
    TextItemReader reader(t.dir(), "GAME.CFG");
    EXPECT_TRUE(reader.has_data());
    EXPECT_EQ(reader.read_item(), "SCFILE");
    EXPECT_TRUE(reader.has_data());  // blanks are data until skipped
    try {
        reader.read_item();
        ADD_FAILURE();
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), err::kInputPastEnd);
    }
    EXPECT_FALSE(reader.has_data());
}

TEST(TextItemReader, MissingFileIsError53) {
    test::TempGameDir t;
    try {
        TextItemReader reader(t.dir(), "TNEWS.ASC");
        ADD_FAILURE();
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), err::kFileNotFound);
    }
}

TEST(ParseInt16, AcceptsSixteenBitDecimalsOnly) {
    EXPECT_EQ(parse_int16("4"), 4);
    EXPECT_EQ(parse_int16(" -32768 "), -32768);
    EXPECT_EQ(parse_int16("+32767"), 32767);
    for (std::string_view bad :
         {"", "-", "32768", "-32769", "12abc", "1.5", "0x10", "999999999999"}) {
        EXPECT_FALSE(parse_int16(bad)) << bad;
    }
}

}  // namespace
}  // namespace kv

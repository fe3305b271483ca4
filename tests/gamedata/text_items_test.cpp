#include "gamedata/text_items.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gamedata/game_record.h"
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

// The file's items as copy_lines gives them, its blocks joined.
std::string all_lines(const test::TempGameDir& t, std::string_view bytes) {
    t.put("F", bytes);
    TextItemReader reader(t.dir(), "F");
    std::string lines;
    reader.copy_lines([&](std::string_view block) { lines.append(block); });
    return lines;
}

using V = std::vector<std::string>;
struct Case {
    std::string bytes;
    V items;
};

TEST(TextItemReader, SplitsAtCommasAndLineEndsSkippingBlanks) {
    test::TempGameDir t;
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
             // A tab is no blank: it stays at either end of an item, and a line of one is one.
             Case{"\tTabbed\t\r\n \t x \r\n\t\r\n", V{"\tTabbed\t", "\t x", "\t"}},
             Case{"a\t,\tb", V{"a\t", "\tb"}},
         }) {
        EXPECT_EQ(all_items(t, c.bytes), c.items) << c.bytes;
    }
}

// The separator search looks at eight bytes at a time: each separator is found at every place
// in a word, after items of every length up to three words.
TEST(TextItemReader, FindsEachSeparatorAtEveryOffset) {
    test::TempGameDir t;
    for (const char* separator : {",", "\r", "\n", "\r\n"}) {
        for (std::size_t length = 1; length <= 24; ++length) {
            const std::string item(length, 'a');
            const std::string second = std::string(length % 5, 'b') + "z";
            EXPECT_EQ(all_items(t, item + separator + second + separator), (V{item, second}))
                << length << " " << static_cast<int>(separator[0]);
        }
    }
}

// copy_lines gives every item as a line, as reading the items one by one does: blanks and
// empty lines dropped, commas splitting, quotes taken off, a lone CR or LF a line end, items
// across the reader's blocks and a CR LF split by a block's end, a Ctrl-Z ending the text.
TEST(TextItemReader, CopyLinesGivesEachItemAsALine) {
    test::TempGameDir t;
    EXPECT_EQ(all_lines(t, "\r\n a ,b\r\n\r\n\"q, r\" x,c\rd\ne  \r\n"),
              "a\r\nb\r\nq, r\r\nc\r\nd\r\ne\r\n");
    const std::string run(65533, 'A');  // "A...A\r" ends the first block, its LF begins the next
    for (const std::string& bytes : {
             run + "\r\nnext, more\r\n",
             run + "   \r\n  , \"" + std::string(70000, 'q') + "\",x\r\n",
             std::string("x,,y\r\n,\r\n"),
             std::string("one\r\ntwo\x1a three\r\n"),
             std::string("\"open ") + std::string(200000, 'o'),
             std::string("  \r\n \r\n"),
         }) {
        std::string expected;
        for (const std::string& item : all_items(t, bytes)) expected += item + "\r\n";
        EXPECT_EQ(all_lines(t, bytes), expected) << bytes.substr(0, 20);
    }
}

// The tap's copy finds item ends 64 bytes at a time: items of every length up to more than two
// windows, behind every shift of the text, with each separator in turn and blanks around, so
// that item ends fall at every place in a window and items run across windows.
TEST(TextItemReader, CopyLinesFindsItemEndsAtEveryPlaceInAWindow) {
    test::TempGameDir t;
    const char* const separators[] = {",", "\r", "\n", "\r\n"};
    for (std::size_t shift = 0; shift < 64; ++shift) {
        std::string bytes(shift, ' ');
        std::string expected;
        for (std::size_t length = 1; length <= 140; ++length) {
            const std::string item =
                std::string(length - 1, static_cast<char>('a' + length % 26)) + "z";
            const std::string blanks(length % 3, ' ');
            bytes += blanks + item + blanks + separators[(length + shift) % 4];
            expected += item + "\r\n";
        }
        EXPECT_EQ(all_lines(t, bytes), expected) << "shift " << shift;
    }
}

// A Ctrl-Z ends the text wherever it stands, inside an item too; nothing after it is read.
TEST(TextItemReader, CtrlZEndsTheText) {
    test::TempGameDir t;
    for (const Case& c : {
             Case{"Alpha, Beta\r\n\x1a", V{"Alpha", "Beta"}},
             Case{"Alpha\r\n\x1a\r\nBeta\r\n", V{"Alpha"}},
             Case{"Alpha\x1a Beta\r\n", V{"Alpha"}},
             Case{"Alpha  \x1a", V{"Alpha"}},
             Case{"\"quoted, \x1a\", more\"\r\nnext\r\n", V{"quoted, "}},
             Case{"\x1a", V{}},
             Case{"  \r\n\x1a"
                  "Alpha",
                  V{}},
             Case{"Alpha,\x1a", V{"Alpha"}},
         }) {
        EXPECT_EQ(all_items(t, c.bytes), c.items) << c.bytes;
    }
    // Far into the file, after the first blocks have been read.
    std::string many;
    for (int i = 0; i < 40000; ++i) many += "12,";
    t.put("F", many + "\x1a,99\r\n");
    TextItemReader reader(t.dir(), "F");
    int count = 0;
    while (!reader.only_blanks_left()) {
        EXPECT_EQ(reader.read_item_view(), "12");
        ++count;
    }
    EXPECT_EQ(count, 40000);
    EXPECT_FALSE(reader.has_data());
}

// Items that run across the reader's blocks come out whole, the same as a view, a string or
// pieces; a long item comes in several pieces, so it is never held whole.
TEST(TextItemReader, ItemsAcrossBlocksAreTheSameInEveryForm) {
    test::TempGameDir t;
    const std::string a_run(65530, 'A');
    const std::string quoted(300000, 'q');
    const std::string bytes = a_run + "          B  \r\n" +         // blanks across a block end
                              a_run + a_run + "            \r\n" +  // trailing blanks there
                              "\"" + quoted + ",\r\n\" tail,next\r\n" + "\"" + quoted;
    const std::vector<std::string> expected = {a_run + "          B", a_run + a_run,
                                               quoted + ",\r\n", "next", quoted};
    EXPECT_EQ(all_items(t, bytes), expected);

    t.put("F", bytes);
    TextItemReader reader(t.dir(), "F");
    std::vector<std::string> items;
    std::size_t largest_piece = 0;
    int pieces_of_last = 0;
    while (!reader.only_blanks_left()) {
        items.emplace_back();
        pieces_of_last = 0;
        reader.read_item_pieces([&](std::string_view piece) {
            items.back().append(piece);
            largest_piece = std::max(largest_piece, piece.size());
            ++pieces_of_last;
        });
    }
    EXPECT_EQ(items, expected);
    EXPECT_LT(largest_piece, quoted.size() / 2);
    EXPECT_GT(pieces_of_last, 2);
}

TEST(TextItemReader, CtrlZEndsTheConfigurationFile) {
    test::TempGameDir t;
    t.put("GAME.CFG", "SCFILE\r\nDORINFO1.DEF\x1a\r\n");
    const GameConfig cfg = GameConfig::load(t.dir());
    EXPECT_EQ(cfg.score_path, "SCFILE");
    EXPECT_EQ(cfg.dorinfo_path, "DORINFO1.DEF");

    t.put("GAME.CFG", "SCFILE\r\n\x1a\r\nDORINFO1.DEF\r\n");
    try {
        GameConfig::load(t.dir());
        ADD_FAILURE();
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), err::kInputPastEnd);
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
        // The message names the file, as every error of a game file does.
        EXPECT_EQ(std::string(e.what()),
                  (t.path() / "GAME.CFG").string() + ": input past end of file");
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

// The offset after an item is where its separator ends in the file, also far past the first
// block; blanks and line ends before an item are taken with it.
TEST(TextItemReader, OffsetsAreTheItemsEndsInTheFile) {
    test::TempGameDir t;
    std::string text;
    std::vector<std::uint64_t> ends;
    for (int i = 0; i < 30000; ++i) {
        text += i % 3 == 0 ? "\r\n " + std::to_string(i) + " \r\n" : std::to_string(i) + ",";
        ends.push_back(text.size());
    }
    text += "  \r\n";
    t.put("F", text);
    TextItemReader reader(t.dir(), "F");
    EXPECT_EQ(reader.offset(), 0u);
    for (int i = 0; i < 30000; ++i) {
        ASSERT_EQ(reader.read_item_view(), std::to_string(i));
        ASSERT_EQ(reader.offset(), ends[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_TRUE(reader.only_blanks_left());
    EXPECT_EQ(reader.offset(), text.size());
}

// A CR LF that the end of the reader's first block (64 KiB) splits, or that ends just before
// or after it, is one separator: the offset after the item is past its LF.
TEST(TextItemReader, ACrLfAtTheEndOfABlockIsOneSeparator) {
    test::TempGameDir t;
    for (std::size_t cr_at : {65533u, 65534u, 65535u, 65536u}) {
        const std::string run(cr_at, 'x');
        t.put("F", run + "\r\n7\r\n");
        TextItemReader reader(t.dir(), "F");
        EXPECT_EQ(reader.read_item_view(), run);
        EXPECT_EQ(reader.offset(), cr_at + 2) << cr_at;
        EXPECT_EQ(reader.read_item_view(), "7");
        EXPECT_EQ(reader.offset(), cr_at + 5) << cr_at;
    }
}

// A number item read whole is parse_int16 of the item: for the numbers that are read in one
// pass and for every other item, which is read the general way.
TEST(TextItemReader, NumberItemsAreTheirItemsParsed) {
    test::TempGameDir t;
    const std::string padding(20, ' ');  // every case far from the end of the text
    const std::vector<std::pair<std::string, std::optional<i16>>> cases = {
        {" 12 \r\n", 12},
        {"-32768,", -32768},
        {"32767\n", 32767},
        {"32768,", std::nullopt},
        {"-32769,", std::nullopt},
        {"000001\r\n", 1},
        {"+5\r", 5},
        {"-0,", 0},
        {"12 34,", std::nullopt},
        {"12\t\r\n", std::nullopt},
        {"-,", std::nullopt},
        {",", std::nullopt},
        {"\"7\",", 7},
        {"99999,", std::nullopt},
        {"1x,", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // The first item fills the reader's block; the case is then read from the block.
        t.put("F", "1," + text + "9," + padding);
        TextItemReader reader(t.dir(), "F");
        std::optional<i16> value;
        ASSERT_TRUE(reader.read_int16_item(value)) << text;
        EXPECT_EQ(value, 1) << text;
        ASSERT_TRUE(reader.read_int16_item(value)) << text;
        EXPECT_EQ(value, expected) << text;
        ASSERT_TRUE(reader.read_int16_item(value)) << text;  // the next item begins after it
        EXPECT_EQ(value, 9) << text;
        EXPECT_FALSE(reader.read_int16_item(value)) << text;
    }
}

// Number items around the end of the reader's first block, each one place further on: every
// item and every offset after it as the general way gives them.
TEST(TextItemReader, NumberItemsAcrossABlockEndAreReadWhole) {
    test::TempGameDir t;
    for (std::size_t shift = 0; shift < 24; ++shift) {
        std::string text(65520 + shift, ' ');
        for (int i = 0; i < 12; ++i)
            text += (i % 3 == 0 ? "-" : "") + std::to_string(i * 977) + (i % 2 ? "\r\n" : " ,");
        t.put("F", text);
        TextItemReader general(t.dir(), "F");
        TextItemReader numbers(t.dir(), "F");
        std::optional<i16> value;
        while (!general.only_blanks_left()) {
            const std::optional<i16> expected = parse_int16(general.read_item_view());
            ASSERT_TRUE(numbers.read_int16_item(value)) << shift;
            EXPECT_EQ(value, expected) << shift;
            EXPECT_EQ(numbers.offset(), general.offset()) << shift;
        }
        EXPECT_FALSE(numbers.read_int16_item(value)) << shift;
    }
}

TEST(ParseInt16, AcceptsSixteenBitDecimalsOnly) {
    EXPECT_EQ(parse_int16("4"), 4);
    EXPECT_EQ(parse_int16(" -32768 "), -32768);
    EXPECT_EQ(parse_int16("+32767"), 32767);
    for (std::string_view bad :
         {"", "-", "32768", "-32769", "12abc", "1.5", "0x10", "999999999999", "\t4", "4\t"}) {
        EXPECT_FALSE(parse_int16(bad)) << bad;
    }
}

}  // namespace
}  // namespace kv

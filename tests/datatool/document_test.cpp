// The game as a JSON document and back: nothing lost, only what is edited changes, and a bad
// document is refused with its place named before any file is touched.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "data_fixture.h"
#include "datatool/document.h"

namespace kv {
namespace {

using nlohmann::json;
using test::fill_every_kind;
using test::run_tool;
using test::snapshot;
using test::TempGameDir;

const char* const kGameFiles[] = {"KVUSER.DAT", "GAME.DAT", "KVTREAT.DAT", "GALLOT.DAT",
                                  "GAME.CFG"};

TEST(Document, RoundTripOfEveryKindOfFieldIsByteIdentical) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        TempGameDir from, to;
        fill_every_kind(from, seed);
        const test::ToolRun exported = run_tool(from, {"export"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        // Into an empty directory, every file written anew from the document alone.
        const test::ToolRun imported = run_tool(to, {"import", "-"}, exported.out);
        ASSERT_EQ(imported.status, 0) << imported.err;
        for (const char* name : kGameFiles) EXPECT_EQ(to.get(name), from.get(name)) << name;
        // Back into the game it came from: nothing to write.
        const auto before = snapshot(from);
        const test::ToolRun again = run_tool(from, {"import", "-"}, exported.out);
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(snapshot(from), before);
    }
}

// What a record file holds beyond its records comes back whole however long it is: a tail of
// more than two blocks of reading (64 KiB each) after the player records.
TEST(Document, ATailOfManyBlocksBeyondTheRecordsComesBackWhole) {
    TempGameDir from, to;
    fill_every_kind(from);
    std::string tail(150000, '\0');
    for (std::size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<char>(i % 253);
    const std::string players = from.get("KVUSER.DAT").substr(0, 20 * 362) + tail;
    from.put("KVUSER.DAT", players);
    const test::ToolRun exported = run_tool(from, {"export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string hex = json::parse(exported.out)["beyond_records"]["KVUSER.DAT"];
    ASSERT_EQ(hex.size(), 2 * tail.size());
    EXPECT_EQ(hex.substr(0, 8), "00010203");
    EXPECT_EQ(hex.substr(2 * 65536, 4), "090a");  // 65536 = 259 x 253 + 9: bytes 9 and 10
    const test::ToolRun imported = run_tool(to, {"import", "-"}, exported.out);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(to.get("KVUSER.DAT"), players);
}

TEST(Document, TextIsCodePage437WithTrailingBlanksRemoved) {
    TempGameDir t;
    fill_every_kind(t);
    const json doc = json::parse(run_tool(t, {"export"}).out);
    EXPECT_EQ(doc["format"], "korvane-game");
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["players"].size(), 20u);
    EXPECT_EQ(doc["players"][0]["name"], std::string("\u00C4rne \u2554\u2550\u2557\0\0 x", 19));
    EXPECT_EQ(doc["players"][0]["empire_name"], "The \u2591\u2592\u2593 Realm");
    EXPECT_EQ(doc["config"]["score_path"], "C:\\BBS\\SC\u00C4RE");
    EXPECT_EQ(doc["players"][1]["credits"], 2147483647);
    EXPECT_EQ(doc["players"][2]["credits"], -2147483648LL);
    EXPECT_EQ(doc["players"][1]["turns_left"], 32767);
    EXPECT_EQ(doc["players"][2]["turns_left"], -32768);
    EXPECT_EQ(doc["beyond_records"]["KVUSER.DAT"],
              "7461696c206f662074686520706c617965722066696c65");
    EXPECT_EQ(doc["beyond_records"]["GAME.DAT"], "000102");
    EXPECT_EQ(doc["beyond_records"]["KVTREAT.DAT"], "0d0a");
    EXPECT_EQ(doc["players"][3]["reserved_22"].get<std::string>().size(), 20u);
}

// A real that JSON holds is a number that reads back to the same 8 bytes; the others are the
// string of their 8 bytes in file order.
TEST(Document, RealsKeepTheirEightBytes) {
    struct Case {
        std::uint64_t bits;
        const char* as_string;  // nullptr: a number
    };
    const Case cases[] = {
        {0x7FF8000000000001, "010000000000f87f"},
        {0xFFF0000000000000, "000000000000f0ff"},
        {0x7FF0000000000000, "000000000000f07f"},
        {0x8000000000000000, "0000000000000080"},
        {0x7FF4000000000000, "000000000000f47f"},
        {0x0000000000000001, nullptr},
        {0x8000000000000001, nullptr},
        {0x000FFFFFFFFFFFFF, nullptr},
        {0x0010000000000000, nullptr},
        {0x7FEFFFFFFFFFFFFF, nullptr},
        {0xFFEFFFFFFFFFFFFF, nullptr},
        {0x3FB999999999999A, nullptr},
        {0x0000000000000000, nullptr},
        {0x4341C37937E08000, nullptr},
    };
    for (const Case& c : cases) {
        const double value = std::bit_cast<double>(c.bits);
        const auto shown = real_value(value);
        if (c.as_string) {
            EXPECT_EQ(shown, c.as_string) << std::hex << c.bits;
            continue;
        }
        ASSERT_TRUE(shown.is_number_float()) << std::hex << c.bits;
        const double back = json::parse(shown.dump()).get<double>();
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back), c.bits) << shown.dump();
    }
    // The library's number text reads back exactly for any finite double.
    std::mt19937_64 gen(42);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = gen();
        const double value = std::bit_cast<double>(bits);
        if (!std::isfinite(value)) continue;
        const double back = json::parse(json(value).dump()).get<double>();
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), bits) << json(value).dump();
    }
}

TEST(Document, AnEditChangesOnlyTheBytesOfTheFieldsEdited) {
    TempGameDir t;
    fill_every_kind(t);
    const auto before = snapshot(t);
    json doc = json::parse(run_tool(t, {"export"}).out);
    doc["players"][2]["credits"] = 123456789;               // 07 5B CD 15
    doc["players"][4]["empire_name"] = "\u00C9tat \u2560";  // 90 'tat ' CC
    doc["players"][4]["bank_balance"] = -0.5;
    const test::ToolRun run = run_tool(t, {"import", "-"}, doc.dump());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "KVDATA: written: KVUSER.DAT\n");

    std::string expected = before.at("KVUSER.DAT").bytes;
    expected.replace(test::slot_base(3) + 306, 4, "\x15\xCD\x5B\x07");
    expected.replace(test::slot_base(5) + 234, 40, "\x90tat \xCC" + std::string(34, ' '));
    expected.replace(test::slot_base(5) + 278, 8, test::real_bytes(0xBFE0000000000000));
    EXPECT_EQ(t.get("KVUSER.DAT"), expected);
    auto after = snapshot(t);
    after.erase("KVUSER.DAT");
    auto others = before;
    others.erase("KVUSER.DAT");
    EXPECT_EQ(after, others);  // not even rewritten
}

// The document as exported, with one change made to it.
std::string edited(const std::string& exported, const std::function<void(json&)>& edit) {
    json doc = json::parse(exported);
    edit(doc);
    return doc.dump(1);
}

TEST(Document, BadDocumentsAreRefusedWithThePlaceNamedAndNothingWritten) {
    TempGameDir t;
    fill_every_kind(t);
    const std::string good = run_tool(t, {"export"}).out;
    const auto before = snapshot(t);
    struct Case {
        std::string document;
        std::string message;
    };
    auto set = [&](const json::json_pointer& at, json value) {
        return edited(good, [&](json& d) { d[at] = value; });
    };
    using P = json::json_pointer;
    const std::string long_name(21, 'x');
    std::string duplicated = edited(good, [](json&) {});
    duplicated.replace(duplicated.find("\"credits\""), 0, "\"credits\": 5, ");
    // A number beyond the range of a double, which the parser itself cannot take.
    std::string overflowing = good;
    const std::size_t value_at = overflowing.find("\"credits\": ") + 11;
    overflowing.replace(value_at, overflowing.find_first_of(",\n", value_at) - value_at, "1e400");
    const Case cases[] = {
        {set(P("/players/2/credits"), 2147483648LL),
         "players[2].credits: 2147483648 is beyond a 32-bit field"},
        {set(P("/players/0/credits"), -2147483649LL),
         "players[0].credits: -2147483649 is beyond a 32-bit field"},
        {set(P("/players/19/turns_left"), 32768),
         "players[19].turns_left: 32768 is beyond a 16-bit field"},
        {set(P("/game/time_limit"), -32769), "game.time_limit: -32769 is beyond a 16-bit field"},
        {set(P("/lotto_pool/next_ticket"), 1e10),
         "lotto_pool.next_ticket: 10000000000.0 is beyond a 16-bit field"},
        {set(P("/lotto_pool/codes/999"), 40000),
         "lotto_pool.codes[999]: 40000 is beyond a 16-bit field"},
        {set(P("/players/0/credits"), 1.5), "players[0].credits: 1.5 is not a whole number"},
        {set(P("/treaties/3/4/days_left"), "7"),
         "treaties[3][4].days_left: a whole number is expected, not a string"},
        {set(P("/players/0/bank_balance"), true),
         "players[0].bank_balance: a number or the 16 hexadecimal digits of a real's 8 bytes is "
         "expected, not a boolean"},
        {set(P("/players/0/bank_balance"), "00000000000000"),
         "players[0].bank_balance: 16 hexadecimal digits (8 bytes) expected, not 14"},
        {set(P("/players/1/reserved_22"), "0000000000000000000g"),
         "players[1].reserved_22: \"g\" is not a hexadecimal digit"},
        {set(P("/players/0/name"), long_name),
         "players[0].name: 21 characters do not fit a field of 20"},
        {set(P("/players/0/empire_name"), "Euro \u20AC"),
         "players[0].empire_name: the character \"\u20AC\" (U+20AC) is not in code page 437"},
        {set(P("/players/0/empire_name"), "Star \xF0\x9F\x9A\x80"),
         "players[0].empire_name: the character \"\xF0\x9F\x9A\x80\" (U+1F680) is not in code page "
         "437"},
        {set(P("/game/sysop_name"), 7), "game.sysop_name: a string is expected, not a number"},
        {set(P("/config/score_path"), "A\r\nB"),
         "config.score_path: a line end cannot stand in a path"},
        {set(P("/config/dorinfo_path"), "\"D\""),
         "config.dorinfo_path: a double quote cannot stand in a path"},
        {set(P("/config/dorinfo_path"), "D\u001A"),
         "config.dorinfo_path: a Ctrl-Z (end of text) cannot stand in a path"},
        {set(P("/beyond_records/GAME.DAT"), "abc"),
         "beyond_records[\"GAME.DAT\"]: an odd number of hexadecimal digits"},
        {edited(good,
                [](json& d) {
                    d["players"][3]["credit"] = d["players"][3]["credits"];
                    d["players"][3].erase("credits");
                }),
         "players[3].credit: unknown field"},
        {edited(good, [](json& d) { d["players"][6].erase("score"); }),
         "players[6].score: missing"},
        {edited(good, [](json& d) { d["game"]["colour"] = 1; }), "game.colour: unknown field"},
        {edited(good, [](json& d) { d["players"].erase(19); }), "players: 19 players, 20 expected"},
        {edited(good, [](json& d) { d["treaties"][2].erase(0); }),
         "treaties[2]: 19 elements, 20 expected"},
        {edited(good, [](json& d) { d.erase("lotto_pool"); }), "lotto_pool: missing"},
        {set(P("/version"), 2), "version: 2 is not a version this KVDATA reads (1)"},
        {set(P("/format"), "other"),
         "format: \"other\" is not a Korvane game document (\"korvane-game\")"},
        {set(P("/players/4"), json::array()), "players[4]: an object is expected, not an array"},
        {duplicated, "players[0].credits: the field appears twice"},
        {overflowing, "not a JSON document: number overflow parsing '1e400'"},
        {good.substr(0, good.size() / 2), "not a JSON document: parse error at line"},
        {good + "}", "not a JSON document: parse error at line"},
        {"", "the input is empty: no document"},
        {" \r\n", "the input is empty: no document"},
        {"[]", "document: an object is expected, not an array"},
    };
    for (const Case& c : cases) {
        const test::ToolRun run = run_tool(t, {"import", "-"}, c.document);
        EXPECT_EQ(run.status, 1) << c.message;
        const std::string prefix = "KVDATA: standard input: " + c.message;
        EXPECT_EQ(run.err.substr(0, prefix.size()), prefix);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(snapshot(t), before) << c.message;
    }
}

}  // namespace
}  // namespace kv

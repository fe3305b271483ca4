#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <vector>

#include "gamedata/game_record.h"
#include "gamedata/player_record.h"
#include "gamedata/treaty_matrix.h"
#include "support/layout_bytes.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

std::span<const std::uint8_t> span_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Each field table lists every byte of its record once: the fields follow each other without
// gap or overlap from offset 0 to the record's size, each name once.
template <typename Rec>
void expect_table_tiles(std::size_t size, std::size_t fields) {
    Rec rec;
    std::size_t next = 0, count = 0;
    std::set<std::string> names;
    for_each_field(rec, [&](std::string_view name, std::size_t offset, const auto& value) {
        EXPECT_EQ(offset, next) << name;
        EXPECT_TRUE(names.insert(std::string(name)).second) << name;
        next = offset + field_width<decltype(value)>;
        ++count;
    });
    EXPECT_EQ(next, size);
    EXPECT_EQ(count, fields);
}

TEST(FieldTables, CoverEachRecordExactly) {
    expect_table_tiles<PlayerRecord>(362, 34);
    expect_table_tiles<GameRecord>(435, 54);
    expect_table_tiles<TreatyElement>(4, 2);
}

// One field of a record's layout as the file's format gives it: offset, width and kind, with
// the record's member it must reach.
template <typename Rec>
struct LayoutRow {
    enum Kind { kInt, kReal, kText, kRaw };
    const char* name;
    std::size_t offset;
    std::size_t width;
    Kind kind;
    std::function<std::string(const Rec&)> read;
};

#define KV_INT(R, f, off, w)                                                              \
    LayoutRow<R> {                                                                        \
#f, off, w, LayoutRow < R> ::kInt, [](const R& r) { return std::to_string(r.f); } \
    }
#define KV_REAL(R, f, off)                                                                 \
    LayoutRow<R> {                                                                         \
#f, off, 8, LayoutRow < R> ::kReal, [](const R& r) { return std::to_string(r.f); } \
    }
#define KV_TEXT(R, f, off, w)                                                    \
    LayoutRow<R> {                                                               \
#f, off, w, LayoutRow < R> ::kText, [](const R& r) { return r.f.str(); } \
    }
#define KV_RAW(R, f, off, w)                                               \
    LayoutRow<R> {                                                         \
#f, off, w, LayoutRow < R> ::kRaw,                                 \
            [](const R& r) { return std::string(r.f.begin(), r.f.end()); } \
    }

// The player record, 362 bytes.
const std::vector<LayoutRow<PlayerRecord>> kPlayerLayout = {
    KV_INT(PlayerRecord, lotto_tickets, 0, 2),
    KV_TEXT(PlayerRecord, name, 2, 20),
    KV_RAW(PlayerRecord, reserved_22, 22, 10),
    KV_TEXT(PlayerRecord, bribed_generals, 32, 20),
    KV_TEXT(PlayerRecord, bribed_agents, 52, 20),
    KV_INT(PlayerRecord, flagship_level, 72, 2),
    KV_RAW(PlayerRecord, reserved_74, 74, 160),
    KV_TEXT(PlayerRecord, empire_name, 234, 40),
    KV_INT(PlayerRecord, comms_center_down, 274, 2),
    KV_INT(PlayerRecord, logistics_center_down, 276, 2),
    KV_REAL(PlayerRecord, bank_balance, 278),
    KV_INT(PlayerRecord, bank_shares, 286, 2),
    KV_INT(PlayerRecord, ore_planets, 288, 4),
    KV_INT(PlayerRecord, food_planets, 292, 4),
    KV_INT(PlayerRecord, soldier_planets, 296, 4),
    KV_INT(PlayerRecord, insurgency, 300, 2),
    KV_INT(PlayerRecord, population, 302, 4),
    KV_INT(PlayerRecord, credits, 306, 4),
    KV_INT(PlayerRecord, food, 310, 4),
    KV_INT(PlayerRecord, army_effectiveness, 314, 2),
    KV_INT(PlayerRecord, flagship_strength, 316, 2),
    KV_INT(PlayerRecord, soldiers, 318, 4),
    KV_INT(PlayerRecord, fighters, 322, 4),
    KV_INT(PlayerRecord, defense_platforms, 326, 4),
    KV_INT(PlayerRecord, heavy_cruisers, 330, 4),
    KV_INT(PlayerRecord, plasma_torpedoes, 334, 4),
    KV_INT(PlayerRecord, generals, 338, 4),
    KV_INT(PlayerRecord, day_count, 342, 2),
    KV_INT(PlayerRecord, agents, 344, 4),
    KV_INT(PlayerRecord, transporters, 348, 4),
    KV_INT(PlayerRecord, armageddon_devices, 352, 2),
    KV_INT(PlayerRecord, score, 354, 4),
    KV_INT(PlayerRecord, turns_left, 358, 2),
    KV_INT(PlayerRecord, protection_turns, 360, 2),
};

// The game record, 435 bytes.
const std::vector<LayoutRow<GameRecord>> kGameLayout = {
    KV_INT(GameRecord, time_limit, 0, 2),
    KV_TEXT(GameRecord, sysop_name, 2, 25),
    KV_TEXT(GameRecord, bbs_name, 27, 25),
    KV_INT(GameRecord, input_buffer_size, 52, 2),
    KV_INT(GameRecord, output_buffer_size, 54, 2),
    KV_RAW(GameRecord, reserved_56, 56, 2),
    KV_REAL(GameRecord, bank_fund_1, 58),
    KV_REAL(GameRecord, bank_fund_2, 66),
    KV_REAL(GameRecord, bank_fund_3, 74),
    KV_REAL(GameRecord, bank_fund_4, 82),
    KV_REAL(GameRecord, bank_fund_5, 90),
    KV_INT(GameRecord, bank_shares_unsold, 98, 2),
    KV_INT(GameRecord, super_jackpot, 100, 4),
    KV_INT(GameRecord, bank_president, 104, 2),
    KV_INT(GameRecord, bank_share_price_capped, 106, 4),
    KV_INT(GameRecord, bank_share_price, 110, 4),
    KV_INT(GameRecord, bank_president_floor, 114, 4),
    KV_TEXT(GameRecord, bank_notice_1, 118, 79),
    KV_TEXT(GameRecord, bank_notice_2, 197, 79),
    KV_TEXT(GameRecord, bank_notice_3, 276, 79),
    KV_INT(GameRecord, start_protection_turns, 355, 2),
    KV_INT(GameRecord, daily_turns, 357, 2),
    KV_INT(GameRecord, daily_covert_ops, 359, 2),
    KV_INT(GameRecord, bank_tax, 361, 2),
    KV_INT(GameRecord, bank_interest, 363, 2),
    KV_INT(GameRecord, start_ore_planets, 365, 2),
    KV_INT(GameRecord, start_food_planets, 367, 2),
    KV_INT(GameRecord, start_soldier_planets, 369, 2),
    KV_INT(GameRecord, start_agents, 371, 2),
    KV_INT(GameRecord, start_transporters, 373, 2),
    KV_INT(GameRecord, start_food, 375, 4),
    KV_INT(GameRecord, start_credits, 379, 4),
    KV_INT(GameRecord, start_population, 383, 2),
    KV_INT(GameRecord, start_generals, 385, 2),
    KV_INT(GameRecord, start_soldiers, 387, 2),
    KV_INT(GameRecord, start_heavy_cruisers, 389, 2),
    KV_INT(GameRecord, start_fighters, 391, 2),
    KV_INT(GameRecord, start_torpedoes, 393, 2),
    KV_INT(GameRecord, start_defense_platforms, 395, 2),
    KV_INT(GameRecord, start_flagship, 397, 2),
    KV_INT(GameRecord, start_army_effectiveness, 399, 2),
    KV_INT(GameRecord, market_food, 401, 4),
    KV_INT(GameRecord, planets, 405, 4),
    KV_INT(GameRecord, price_soldiers, 409, 2),
    KV_INT(GameRecord, price_fighters, 411, 2),
    KV_INT(GameRecord, price_defense_platforms, 413, 2),
    KV_INT(GameRecord, price_heavy_cruisers, 415, 2),
    KV_INT(GameRecord, price_agents, 417, 2),
    KV_INT(GameRecord, price_torpedoes, 419, 2),
    KV_INT(GameRecord, price_transporters, 421, 2),
    KV_INT(GameRecord, price_generals, 423, 2),
    KV_INT(GameRecord, price_flagship, 425, 4),
    KV_INT(GameRecord, price_planets, 429, 2),
    KV_INT(GameRecord, price_armageddon, 431, 4),
};

#undef KV_INT
#undef KV_REAL
#undef KV_TEXT
#undef KV_RAW

// Every field holds a value of its own (no two alike, none that reads the same at another
// width), written at its offset by hand: decoding must find each in its member, and encoding
// must give the same bytes back. Two fields of one width swapped, a field moved or read at the
// wrong width all show.
template <typename Rec>
void expect_layout(const std::vector<LayoutRow<Rec>>& layout, std::size_t size) {
    test::LayoutBytes bytes(size);
    std::vector<std::string> expected;
    std::size_t next = 0;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const LayoutRow<Rec>& row = layout[i];
        EXPECT_EQ(row.offset, next) << row.name;  // the table itself has no gap or overlap
        next = row.offset + row.width;
        const auto n = static_cast<std::int64_t>(i + 1);
        switch (row.kind) {
            case LayoutRow<Rec>::kInt: {
                const std::int64_t value = row.width == 2 ? n * 0x0101 : n * 0x01010101;
                bytes.integer(row.offset, row.width, value);
                expected.push_back(std::to_string(value));
                break;
            }
            case LayoutRow<Rec>::kReal: {
                const double value = static_cast<double>(n) + 0.25;
                bytes.real(row.offset, value);
                expected.push_back(std::to_string(value));
                break;
            }
            case LayoutRow<Rec>::kText: {
                std::string value(row.width, static_cast<char>('A' + i % 26));
                value[0] = '#';
                bytes.text(row.offset, row.width, value);
                expected.push_back(value);
                break;
            }
            case LayoutRow<Rec>::kRaw: {
                const std::string value(row.width, static_cast<char>(0x80 + i));
                bytes.raw(row.offset, value);
                expected.push_back(value);
                break;
            }
        }
    }
    EXPECT_EQ(next, size);
    const Rec rec = Rec::decode(span_of(bytes.str()));
    for (std::size_t i = 0; i < layout.size(); ++i) {
        EXPECT_EQ(layout[i].read(rec), expected[i]) << layout[i].name << " at " << layout[i].offset;
    }
    const auto encoded = rec.encode();
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), bytes.str());
}

TEST(RecordLayouts, EveryFieldAtItsOffsetAndWidth) {
    {
        SCOPED_TRACE("player record");
        expect_layout(kPlayerLayout, 362);
    }
    {
        SCOPED_TRACE("game record");
        expect_layout(kGameLayout, 435);
    }
}

TEST(PlayerTable, RandomBytesStoreBackIdentically) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        test::TempGameDir t;
        std::string original = random_bytes(kSlotCount * kPlayerRecordSize, seed);
        t.put("KVUSER.DAT", original);
        auto table = PlayerTable::decode(*t.dir().read_bytes(kPlayerFile));
        table.store(t.dir());
        ASSERT_EQ(t.get("KVUSER.DAT"), original) << seed;
    }
}

TEST(PlayerTable, FieldsSitAtTheirOffsets) {
    PlayerTable table;
    PlayerRecord& p = table[2];
    p.lotto_tickets = 0x0102;
    p.name = "Zed";
    p.empire_name = "Zed's Realm";
    p.bank_balance = -1000.0;
    p.credits = 0x0A0B0C0D;
    p.turns_left = -2;
    p.protection_turns = 20;
    auto bytes = table.encode();
    const std::size_t base = kPlayerRecordSize;  // slot 2
    EXPECT_EQ(bytes[base + 0], 0x02);
    EXPECT_EQ(bytes[base + 1], 0x01);
    EXPECT_EQ(std::string(bytes.begin() + base + 2, bytes.begin() + base + 22),
              "Zed                 ");
    EXPECT_EQ(std::string(bytes.begin() + base + 234, bytes.begin() + base + 245), "Zed's Realm");
    EXPECT_EQ(bytes[base + 306], 0x0D);
    EXPECT_EQ(bytes[base + 309], 0x0A);
    EXPECT_EQ(bytes[base + 358], 0xFE);
    EXPECT_EQ(bytes[base + 359], 0xFF);
    EXPECT_EQ(bytes[base + 360], 20);
    double balance;
    std::memcpy(&balance, &bytes[base + 278], 8);
    EXPECT_EQ(balance, -1000.0);
}

TEST(PlayerTable, ShortFileReadsZerosAndStoreKeepsTheTail) {
    test::TempGameDir t;
    PlayerTable table = PlayerTable::decode(span_of(std::string(100, 'A')));
    EXPECT_EQ(table[1].lotto_tickets, 0x4141);
    EXPECT_EQ(table[1].credits, 0);     // beyond the 100 bytes
    EXPECT_FALSE(table[2].is_empty());  // a name of zero bytes is an occupied slot

    std::string longer(kSlotCount * kPlayerRecordSize + 7, 'x');
    t.put("KVUSER.DAT", longer);
    table.store(t.dir());
    std::string stored = t.get("KVUSER.DAT");
    ASSERT_EQ(stored.size(), longer.size());
    EXPECT_EQ(stored.substr(stored.size() - 7), "xxxxxxx");
}

TEST(PlayerRecord, EmptySlotAndComputerEmpireTests) {
    PlayerTable table;
    struct Case {
        std::string_view name;
        bool empty;
    };
    for (Case c : {Case{"*", true},
                   {"*                   ", true},
                   {"**", false},
                   {" *", false},
                   {"", false}}) {
        table[3].name = c.name;
        EXPECT_EQ(table[3].is_empty(), c.empty) << '"' << c.name << '"';
    }
    table[1].name = kComputerMarker;  // cut to the field's 20 characters
    EXPECT_EQ(table[1].name.text(), "COMPUTER_CONTROLLED_");
    EXPECT_TRUE(table.slot1_is_computer_empire());
    table[1].name = "COMPUTER_CONTROLLED_";
    EXPECT_TRUE(table.slot1_is_computer_empire());
    table[1].name = "COMPUTER_CONTROLLED";
    EXPECT_FALSE(table.slot1_is_computer_empire());
    EXPECT_THROW(table[0], std::out_of_range);
    EXPECT_THROW(table[21], std::out_of_range);
}

TEST(GameRecord, RandomBytesStoreBackIdenticallyLeavingWhatFollows) {
    test::TempGameDir t;
    std::string original = random_bytes(kGameRecordSize + 50, 99);
    t.put("GAME.DAT", original);
    auto bytes = *t.dir().read_bytes(kGameFile);
    GameRecord::decode(bytes).store(t.dir());
    EXPECT_EQ(t.get("GAME.DAT"), original);
}

TEST(GameRecord, DefaultsOnTopOfAShortRecord) {
    std::string partial = random_bytes(200, 5);
    GameRecord g = GameRecord::decode(span_of(partial));
    g.apply_defaults();
    EXPECT_EQ(g.sysop_name.text(), "Orrin Talvey");
    EXPECT_EQ(g.bbs_name.raw()[24], ' ');
    EXPECT_EQ(g.time_limit, 30);
    EXPECT_EQ(g.daily_turns, 7);
    EXPECT_EQ(g.planets, 1500);
    EXPECT_EQ(g.price_armageddon, 25000000);
    // Fields without a default keep what was read: the first 200 bytes, zeros after.
    auto raw = g.encode();
    EXPECT_EQ(std::string(raw.begin() + 58, raw.begin() + 98), partial.substr(58, 40));
    EXPECT_EQ(std::string(raw.begin() + 100, raw.begin() + 104), partial.substr(100, 4));
    EXPECT_EQ(g.bank_notice_3.raw()[0], '\0');
    EXPECT_EQ(g.bank_shares_unsold, 100);
    FixedText<25> sysop;
    sysop = std::string(30, 'S');
    EXPECT_EQ(sysop.text().size(), 25u);
}

TEST(GameConfig, ReadsTwoItems) {
    test::TempGameDir t;
    t.put("game.cfg", "C:\\BBS\\SCORES,DOOR\r\nignored\r\n");
    GameConfig cfg = GameConfig::load(t.dir());
    EXPECT_EQ(cfg.score_path, "C:\\BBS\\SCORES");
    EXPECT_EQ(cfg.dorinfo_path, "DOOR");

    t.put("game.cfg", "SCFILE\r\n");
    try {
        GameConfig::load(t.dir());
        ADD_FAILURE();
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), err::kInputPastEnd);
    }
    std::filesystem::remove(t.path() / "game.cfg");
    try {
        GameConfig::load(t.dir());
        ADD_FAILURE();
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), err::kFileNotFound);
    }
    GameConfig::defaults().store(t.dir());
    EXPECT_EQ(t.get("GAME.CFG"), "SCFILE\r\nDORINFO1.DEF\r\n");
}

// GAME.CFG is read no further than its two paths can reach (16384 bytes): what follows two
// items that end within it is never read, however long the file; an item that runs past it
// is refused (error 64) rather than taken cut short as another path.
TEST(GameConfig, IsReadNoFurtherThanItsTwoPathsCanReach) {
    test::TempGameDir t;
    t.put("GAME.CFG", "SCFILE\r\nDORINFO1.DEF\r\n" + std::string(1 << 20, 'x'));
    const GameConfig cfg = GameConfig::load(t.dir());
    EXPECT_EQ(cfg.score_path, "SCFILE");
    EXPECT_EQ(cfg.dorinfo_path, "DORINFO1.DEF");

    for (const std::size_t length : {std::size_t{16384}, std::size_t{1} << 20}) {
        SCOPED_TRACE(length);
        t.put("GAME.CFG", "SCFILE\r\n" + std::string(length, 'y') + "\r\n");
        try {
            GameConfig::load(t.dir());
            ADD_FAILURE();
        } catch (const RunError& e) {
            EXPECT_EQ(e.code(), err::kBadFileName);
            EXPECT_NE(std::string(e.what()).find("GAME.CFG"), std::string::npos) << e.what();
        }
    }
    // Two items that end just within the bound are read whole.
    const std::string longest(16384 - 10 - 2, 'z');
    t.put("GAME.CFG", "SCFILE\r\n" + longest + "\r\n" + std::string(100, 'x'));
    EXPECT_EQ(GameConfig::load(t.dir()).dorinfo_path, longest);
}

// A tab is no blank: a setting that begins or ends with one is read with it, as it stands or
// between double quotes, and written back quoted, as before, so that it is read back whole;
// one that also holds a double quote, which no quoted item can, is written as it stands.
TEST(GameConfig, ASettingWithATabAtAnEndIsReadAndWrittenBackWhole) {
    test::TempGameDir t;
    const std::string quoted = "\"\tTEXT\\SCFILE\"\r\n\"DORINFO1.DEF\t\"\r\n";
    const std::string with_quotes = "\t\"A:\\B\r\nD\"\t\r\n";
    struct Case {
        std::string file, score_path, dorinfo_path, stored;
    };
    for (const Case& c :
         {Case{"\tTEXT\\SCFILE\r\nDORINFO1.DEF\t\r\n", "\tTEXT\\SCFILE", "DORINFO1.DEF\t", quoted},
          Case{quoted, "\tTEXT\\SCFILE", "DORINFO1.DEF\t", quoted},
          Case{with_quotes, "\t\"A:\\B", "D\"\t", with_quotes}}) {
        SCOPED_TRACE(c.file);
        t.put("GAME.CFG", c.file);
        const GameConfig cfg = GameConfig::load(t.dir());
        EXPECT_EQ(cfg.score_path, c.score_path);
        EXPECT_EQ(cfg.dorinfo_path, c.dorinfo_path);
        cfg.store(t.dir());
        EXPECT_EQ(t.get("GAME.CFG"), c.stored);
    }
}

// Each setting is read back as it was saved: one with a comma (or blanks at an end, or none
// at all) between double quotes, every other as it stands.
TEST(GameConfig, SettingsAreReadBackAsTheyWereSaved) {
    test::TempGameDir t;
    struct Case {
        std::string score_path, dorinfo_path, file;
    };
    for (const Case& c : {
             Case{"C:\\BBS\\SCORES", "D:\\DOOR\\DORINFO1.DEF",
                  "C:\\BBS\\SCORES\r\nD:\\DOOR\\DORINFO1.DEF\r\n"},
             Case{"C:\\KV,SCORES", "DORINFO1.DEF", "\"C:\\KV,SCORES\"\r\nDORINFO1.DEF\r\n"},
             Case{"SCFILE", "/srv/bbs/node 1,2/DORINFO1.DEF",
                  "SCFILE\r\n\"/srv/bbs/node 1,2/DORINFO1.DEF\"\r\n"},
             Case{" SCFILE", "DORINFO1.DEF\t", "\" SCFILE\"\r\n\"DORINFO1.DEF\t\"\r\n"},
             Case{"", "DORINFO1.DEF", "\"\"\r\nDORINFO1.DEF\r\n"},
             Case{"text/SC FILE", "DOOR", "text/SC FILE\r\nDOOR\r\n"},
         }) {
        SCOPED_TRACE(c.file);
        GameConfig{c.score_path, c.dorinfo_path}.store(t.dir());
        EXPECT_EQ(t.get("GAME.CFG"), c.file);
        GameConfig back = GameConfig::load(t.dir());
        EXPECT_EQ(back.score_path, c.score_path);
        EXPECT_EQ(back.dorinfo_path, c.dorinfo_path);
    }
}

TEST(TreatyMatrix, AgesDaysAndKeepsTheReservedHalf) {
    struct Case {
        i16 before, after;
    };
    for (Case c : {Case{0, 0}, {1, 0}, {5, 4}, {30, 29}, {-5, 0}, {-32768, 0}}) {
        TreatyElement e{c.before, {0xAB, 0xCD}};
        age_one_day(e);
        EXPECT_EQ(e.days_left, c.after) << c.before;
        EXPECT_EQ(e.reserved[0], 0xAB);
        EXPECT_EQ(e.reserved[1], 0xCD);
    }
    EXPECT_EQ(TreatyMatrix::record_number(3, 7), 47u);
    EXPECT_EQ(TreatyMatrix::record_number(7, 3), 123u);
}

TEST(TreatyMatrix, RandomBytesStoreBackIdentically) {
    test::TempGameDir t;
    std::string original = random_bytes(kTreatyCount * kTreatyRecordSize, 7);
    t.put("KVTREAT.DAT", original);
    auto m = TreatyMatrix::decode(*t.dir().read_bytes(kTreatyFile));
    std::memcpy(&m.at(3, 7).days_left, "\x10\x00", 2);
    m.store(t.dir());
    std::string stored = t.get("KVTREAT.DAT");
    EXPECT_EQ(stored.substr(46 * 4, 2), std::string("\x10\x00", 2));
    std::string expected = original;
    expected.replace(46 * 4, 2, std::string("\x10\x00", 2));
    EXPECT_EQ(stored, expected);
}

TEST(TreatyMatrix, MissingFileStoresAllFourHundredRecords) {
    test::TempGameDir t;
    auto m = TreatyMatrix::decode({});
    m.store(t.dir());
    EXPECT_EQ(t.get("KVTREAT.DAT"), std::string(1600, '\0'));
}

}  // namespace
}  // namespace kv

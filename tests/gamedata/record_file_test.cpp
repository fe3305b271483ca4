#include "gamedata/record_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gamedata/lotto_pool.h"
#include "gamedata/player_record.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::TempGameDir;

struct Read {
    std::vector<std::string> records;  // what each record was handed, by index
    RecordsHeld held;
};

Read read_all(const GameDir& dir, std::size_t record_size, std::size_t count, ShortFile rule) {
    Read r;
    r.records.assign(count, "(not handed)");
    r.held = read_records(dir, "REC.DAT", record_size, count, rule,
                          [&](std::size_t i, std::span<const std::uint8_t> bytes) {
                              r.records.at(i) = std::string(bytes.begin(), bytes.end());
                          });
    return r;
}

// Three records of four bytes from files of every length that matters, under each rule: what
// each record is handed, what the reader says the file held, and the night's errors.
TEST(RecordFile, EachRuleTakesAShortOrMissingFileAsItSays) {
    const std::string full = "ABCDEFGHIJKLMNOPQRST";  // three records, then a tail
    struct Case {
        const char* what;
        std::optional<std::size_t> length;  // nothing: no file
        ShortFile rule;
        std::vector<std::string> records;
        RecordsHeld held;
        std::string error;  // kStop's, else empty
    };
    const std::vector<std::string> none = {"", "", ""};
    const std::vector<std::string> whole = {"ABCD", "EFGH", "IJKL"};
    const Case cases[] = {
        {"missing, zeros", std::nullopt, ShortFile::kZeros, none, {false, 0, 0}, ""},
        {"missing, whole records", std::nullopt, ShortFile::kWholeRecords, none, {false, 0, 0}, ""},
        {"missing, stop", std::nullopt, ShortFile::kStop, {}, {}, "REC.DAT not found"},
        {"empty, zeros", 0, ShortFile::kZeros, none, {true, 0, 0}, ""},
        {"empty, stop", 0, ShortFile::kStop, {}, {}, "REC.DAT holds 0 bytes, not 12"},
        {"cut in record 2, zeros", 6, ShortFile::kZeros, {"ABCD", "EF", ""}, {true, 6, 1}, ""},
        {"cut in record 2, whole records",
         6,
         ShortFile::kWholeRecords,
         {"ABCD", "", ""},
         {true, 6, 1},
         ""},
        {"cut in record 2, stop", 6, ShortFile::kStop, {}, {}, "REC.DAT holds 6 bytes, not 12"},
        {"one byte short, whole records",
         11,
         ShortFile::kWholeRecords,
         {"ABCD", "EFGH", ""},
         {true, 11, 2},
         ""},
        {"exact, stop", 12, ShortFile::kStop, whole, {true, 12, 3}, ""},
        {"exact, whole records", 12, ShortFile::kWholeRecords, whole, {true, 12, 3}, ""},
        {"a tail, zeros", 20, ShortFile::kZeros, whole, {true, 12, 3}, ""},
        {"a tail, stop", 20, ShortFile::kStop, whole, {true, 12, 3}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempGameDir t;
        if (c.length) t.put("REC.DAT", full.substr(0, *c.length));
        if (!c.error.empty()) {
            try {
                read_all(t.dir(), 4, 3, c.rule);
                ADD_FAILURE() << "no error";
            } catch (const RunError& e) {
                EXPECT_EQ(e.code(), c.length ? err::kInputPastEnd : err::kFileNotFound);
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            continue;
        }
        const Read r = read_all(t.dir(), 4, 3, c.rule);
        EXPECT_EQ(r.records, c.records);
        EXPECT_EQ(r.held.found, c.held.found);
        EXPECT_EQ(r.held.bytes, c.held.bytes);
        EXPECT_EQ(r.held.records, c.held.records);
    }
}

// Records whose bytes take more than one block of the reader's: every record is handed whole,
// in order, across the blocks' bounds, and one cut short by the file's end in a later block is
// handed as far as it goes.
TEST(RecordFile, RecordsOfManyBlocksAreHandedWholeAcrossTheBlocks) {
    constexpr std::size_t kSize = 5000, kCount = 30;  // 150,000 bytes: three blocks of 64 KiB
    std::string bytes(kSize * kCount, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    TempGameDir t;
    t.put("REC.DAT", bytes + "TAIL");
    Read r = read_all(t.dir(), kSize, kCount, ShortFile::kStop);
    for (std::size_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(r.records[i], bytes.substr(i * kSize, kSize)) << "record " << i;
    }

    const std::size_t cut = 27 * kSize + 123;  // in record 28, in the third block
    t.put("REC.DAT", bytes.substr(0, cut));
    r = read_all(t.dir(), kSize, kCount, ShortFile::kZeros);
    EXPECT_EQ(r.held.bytes, cut);
    EXPECT_EQ(r.held.records, 27u);
    EXPECT_EQ(r.records[26], bytes.substr(26 * kSize, kSize));
    EXPECT_EQ(r.records[27], bytes.substr(27 * kSize, 123));
    EXPECT_EQ(r.records[28], "");
    EXPECT_EQ(r.records[29], "");
}

// Counts the bytes read from game files.
struct ReadCount final : FileOpObserver {
    void opened(int, const std::filesystem::path&, int) override {}
    void read(int, std::size_t asked, std::size_t got) override {
        most_asked = std::max(most_asked, asked);
        total += got;
    }
    void wrote(int, std::string_view) override {}
    void synced(int) override {}
    void closed(int) override {}
    void renamed(const std::filesystem::path&, const std::filesystem::path&) override {}
    std::size_t most_asked = 0, total = 0;
};

// A damaged player file of any length costs no more than its records: none of the bytes
// beyond them is read, or even asked for.
TEST(RecordFile, APlayerFileIsNeverReadPastItsRecords) {
    constexpr std::size_t kRecords = kSlotCount * kPlayerRecordSize;
    std::string bytes(kRecords, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    TempGameDir t;
    t.put(kPlayerFile, bytes + std::string(4 << 20, 'X'));
    ReadCount count;
    FaultPlan plan{.observer = &count};
    const GameDir dir(t.path(), &plan);
    const PlayerTable table = PlayerTable::load(dir, ShortFile::kStop);
    EXPECT_EQ(count.total, kRecords);
    EXPECT_LE(count.most_asked, kRecords);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(table.encode(), std::vector<std::uint8_t>(raw, raw + kRecords));
}

// The record types' own loads: a record cut short reads its bytes under kZeros and zeros under
// kWholeRecords (the lotto pool's records are its 16-bit numbers).
TEST(RecordFile, EachRecordTypeLoadsACutRecordAsTheRuleSays) {
    TempGameDir t;
    t.put(kLottoPoolFile, std::string("\x05\x00\x03\x01\x02", 5));
    RecordsHeld held;
    const LottoPool zeros = LottoPool::load(t.dir(), ShortFile::kZeros, &held);
    EXPECT_EQ(zeros.next_ticket, 5);
    EXPECT_EQ(zeros.codes[0], 0x103);
    EXPECT_EQ(zeros.codes[1], 2);  // its low byte alone
    EXPECT_EQ(zeros.codes[2], 0);
    EXPECT_EQ(held.bytes, 5u);
    EXPECT_EQ(held.records, 2u);
    EXPECT_EQ(LottoPool::load(t.dir(), ShortFile::kWholeRecords).codes[1], 0);

    std::string players(2 * kPlayerRecordSize + 30, 'a');  // slot 3 cut after 30 bytes
    players[2 * kPlayerRecordSize] = 4;                    // its lotto tickets: 4
    players[2 * kPlayerRecordSize + 1] = 0;
    t.put(kPlayerFile, players);
    EXPECT_EQ(PlayerTable::load(t.dir(), ShortFile::kZeros)[3].lotto_tickets, 4);
    const PlayerTable whole = PlayerTable::load(t.dir(), ShortFile::kWholeRecords, &held);
    EXPECT_EQ(whole[2].name.text(), std::string(20, 'a'));
    EXPECT_EQ(whole[3].lotto_tickets, 0);
    EXPECT_EQ(whole[3].name.raw(), PlayerRecord::decode({}).name.raw());
    EXPECT_EQ(held.records, 2u);
}

}  // namespace
}  // namespace kv

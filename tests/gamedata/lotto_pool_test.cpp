#include "gamedata/lotto_pool.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kv::test {
namespace {

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(DrawNewPool, FreshPoolHoldsTheDrawnCodesOnTickets1To999) {
    for (std::uint32_t seed : {0u, 1u, 86399u, 45296u}) {
        SCOPED_TRACE(seed);
        GameRandom random;
        random.seed(seed);
        LottoPool pool;
        draw_new_pool(pool, random);
        std::map<i16, int> counts;
        for (i16 code : pool.codes) ++counts[code];
        EXPECT_EQ(counts[1], 1);
        EXPECT_LE(counts[2], 2);
        EXPECT_LE(counts[3], 5);
        EXPECT_LE(counts[4], 25);
        EXPECT_LE(counts[5], 50);
        EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3] + counts[4] + counts[5], 1000);
        EXPECT_GE(counts[0], 1000 - 83);
        EXPECT_EQ(pool.ticket(1000), 0);
    }
}

TEST(DrawNewPool, DrawsInOrderOverwritingEarlierCodesButNotClearingOldOnes) {
    ScriptedRandom random;
    // 50 code-5 draws on ticket 1, 25 code-4 draws on 999, 5 code-3 on 2, 2 code-2 on 2, then
    // the code-1 draw on 999.
    for (int i = 0; i < 50; ++i) random.push(0.0);
    for (int i = 0; i < 25; ++i) random.push(0.9999999);
    for (int i = 0; i < 7; ++i) random.push(1.5 / 999);
    random.push(998.5 / 999);
    LottoPool pool;
    pool.ticket(500) = 3;
    pool.ticket(1000) = 4;
    draw_new_pool(pool, random);

    EXPECT_EQ(random.remaining(), 0u);
    EXPECT_EQ(pool.ticket(1), 5);
    EXPECT_EQ(pool.ticket(2), 2);
    EXPECT_EQ(pool.ticket(999), 1);
    EXPECT_EQ(pool.ticket(500), 3);
    EXPECT_EQ(pool.ticket(1000), 4);
}

TEST(LottoPoolFile, RecordsAreLittleEndianWithTicketKInRecordKPlusOne) {
    LottoPool pool;
    pool.next_ticket = 0x1234;
    pool.ticket(1) = 5;
    pool.ticket(1000) = -2;
    std::vector<std::uint8_t> bytes = pool.encode();
    ASSERT_EQ(bytes.size(), 2002u);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    EXPECT_EQ(bytes[2], 5);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(bytes[2000], 0xFE);
    EXPECT_EQ(bytes[2001], 0xFF);

    LottoPool back = LottoPool::decode(bytes);
    EXPECT_EQ(back.next_ticket, 0x1234);
    EXPECT_EQ(back.codes, pool.codes);
}

TEST(LottoPoolFile, ShortFileReadsZeroBeyondItsEnd) {
    LottoPool pool = LottoPool::decode(as_bytes(std::string("\x07\x00\x03\x00\x04", 5)));
    EXPECT_EQ(pool.next_ticket, 7);
    EXPECT_EQ(pool.ticket(1), 3);
    EXPECT_EQ(pool.ticket(2), 4);
    for (int t = 3; t <= 1000; ++t) ASSERT_EQ(pool.ticket(t), 0);
    EXPECT_EQ(LottoPool::decode({}).next_ticket, 0);
}

TEST(LottoPoolFile, StoreWritesEveryRecordAndKeepsALongerFilesTail) {
    TempGameDir tmp;
    LottoPool pool;
    pool.next_ticket = 1;
    pool.store(tmp.dir());
    std::string written = tmp.get(kLottoPoolFile);
    ASSERT_EQ(written.size(), 2002u);
    EXPECT_EQ(written, std::string("\x01") + std::string(2001, '\0'));

    TempGameDir older;
    older.put("gallot.dat", std::string(2002, '\x09') + "TAIL");
    pool.store(older.dir());
    EXPECT_TRUE(older.get("gallot.dat") == written + "TAIL");
}

}  // namespace
}  // namespace kv::test

// KVDATA remove takes the empire out of every queue: its covert operations, as the one who
// ordered them and as their target, and its lottery tickets leave SAB.DAT, PICK8.DAT and
// JACK.DAT, every other byte staying; its bank shares go back to the bank.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "gamedata/game_record.h"
#include "gamedata/player_record.h"
#include "gamedata/treaty_matrix.h"
#include "maintenance/busy_game.h"
#include "maintenance/driver.h"

namespace kv {
namespace {

using Files = std::map<std::string, std::string>;

constexpr int kSlot = 5;  // the stress game's bank president, with two bank shares

// One entry of a queue or ticket file as the playing program or a hand wrote it, and whether
// it is one of slot 5's.
struct Entry {
    std::string text;
    bool slots = false;
};

const std::vector<Entry> kQueue = {
    {" 5 \r\n 3 \r\n 5 \r\n 0 \r\n", true},    // ordered by 5
    {"4,2,4,0\r\n"},                           // two others
    {"2,5,11,1\r\n", true},                    // aimed at 5
    {"\"2\",\"3\",\"14\",\"0\"\r\n"},          // quoted items
    {" 3 \r\n 4 \r\n 105 \r\n 2 \r\n", true},  // a set-up 5 instigated
    {" 6 , 8 , 8 , 1 \r\n"},                   // blanks around the items
    {"6,5,103,1\r\n", true},                   // a set-up with 5 a victim
    {"\r\n  3\r\n2\r\n12\r\n4\r\n"},           // an empty line before it
    {"5,5,9,3\r\n", true},                     // 5 against itself
    {"3,2,115,0\r\n"},                         // a set-up of slot 15
    {"7,3,13,2\r\n"},                          // the last whole entry
};
const std::string kQueueTail = " 9 \r\n 5 \r\n";  // an entry cut short: never carried out

const std::vector<Entry> kPick8 = {
    {"2,5,17,33,64,99,120,150,199\r\n"},  // 5 picked, not the buyer
    {"5,1,2,3,4,5,6,7,8\r\n", true},     {" 3 , 5 , 5 , 5 , 5 , 5 , 5 , 5 , 5 \r\n"},
    {"5,0,0,0,0,0,0,0,0\r\n", true},     {"\r\n4,9,9,9,9,9,9,9,9\r\n"},  // an empty line before it
};

const std::vector<Entry> kJackpot = {
    {"4,1234\r\n"}, {"5,4444\r\n", true}, {"2,5\r\n"}, {"5,1111\r\n", true}, {"3,2222\r\n"},
};
const std::string kJackpotTail =
    "\x1a"
    "5,4444\r\n";  // after a Ctrl-Z: not read, kept as it is

// The file of the entries (only those that are not slot 5's when `without`), then `tail`.
std::string file_of(const std::vector<Entry>& entries, bool without, const std::string& tail = "") {
    std::string text;
    for (const Entry& e : entries) {
        if (!(without && e.slots)) text += e.text;
    }
    return text + tail;
}

Files busy_game_with_queues(bool without) {
    Files files = test::small_busy_game();
    files["SAB.DAT"] = file_of(kQueue, without, kQueueTail);
    files["PICK8.DAT"] = file_of(kPick8, without);
    files["JACK.DAT"] = file_of(kJackpot, without, kJackpotTail);
    return files;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Slot 5 taken out by hand, as a new game's empty slot, from what the records mean: the empire
// gone, its treaties cleared, its presidency ended and its shares back with the bank.
void remove_by_hand(Files& files) {
    PlayerTable players = PlayerTable::decode(bytes_of(files.at("KVUSER.DAT")));
    GameRecord game = GameRecord::decode(bytes_of(files.at("GAME.DAT")));
    TreatyMatrix treaties = TreatyMatrix::decode(bytes_of(files.at("KVTREAT.DAT")));
    ASSERT_EQ(players[kSlot].bank_shares, 2);
    ASSERT_EQ(game.bank_president, kSlot);
    game.bank_shares_unsold = static_cast<i16>(game.bank_shares_unsold + 2);
    game.bank_president = 0;
    game.bank_notice_1 = game.bank_notice_2 = game.bank_notice_3 = "";
    players[kSlot] = PlayerRecord::decode({});
    players[kSlot].name = "*";
    for (int other = 1; other <= kSlotCount; ++other) {
        treaties.at(kSlot, other) = TreatyElement{};
        treaties.at(other, kSlot) = TreatyElement{};
    }
    const auto with_tail = [&](const std::string& old, const std::vector<std::uint8_t>& records) {
        return std::string(records.begin(), records.end()) + old.substr(records.size());
    };
    const auto game_bytes = game.encode();
    files["KVUSER.DAT"] = with_tail(files.at("KVUSER.DAT"), players.encode());
    files["GAME.DAT"] = with_tail(files.at("GAME.DAT"),
                                  std::vector<std::uint8_t>(game_bytes.begin(), game_bytes.end()));
    files["KVTREAT.DAT"] = with_tail(files.at("KVTREAT.DAT"), treaties.encode());
    for (const char* name : {"5.ASC", "5.ANS", "5.TRT"}) {
        if (files.count(name)) files[name] = "";
    }
}

int pinned_night(const test::TempGameDir& t) {
    Screen screen;
    GameRandom random;
    FixedClock clock({2024, 3, 10}, 3 * 3600 + 17);
    std::string warning;
    return run_maintenance(t.dir(), screen, random, clock, warning);
}

TEST(RemoveFromQueues, TheSlotsEntriesGoAndEveryOtherByteStays) {
    test::TempGameDir removed;
    removed.put_files(busy_game_with_queues(false));
    const test::ToolRun run = test::run_tool(removed, {"remove", "5"});
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(removed.get("SAB.DAT"), file_of(kQueue, true, kQueueTail));
    EXPECT_EQ(removed.get("PICK8.DAT"), file_of(kPick8, true));
    EXPECT_EQ(removed.get("JACK.DAT"), file_of(kJackpot, true, kJackpotTail));
    // Spelt out once, so that the builder above cannot hide a fault.
    EXPECT_EQ(removed.get("JACK.DAT"),
              "4,1234\r\n2,5\r\n3,2222\r\n\x1a"
              "5,4444\r\n");

    // The whole game as one built without slot 5's entries and with slot 5 taken out by hand.
    Files expected = busy_game_with_queues(true);
    remove_by_hand(expected);
    EXPECT_EQ(removed.files(), expected);

    // The next night on both is the same night.
    test::TempGameDir built;
    built.put_files(expected);
    ASSERT_EQ(pinned_night(removed), 0);
    ASSERT_EQ(pinned_night(built), 0);
    EXPECT_EQ(removed.files(), built.files());
    // No operation was carried out against the empty slot, nor a ticket of it paid.
    EXPECT_EQ(removed.get("5.ASC"), "");
}

TEST(RemoveFromQueues, QueuesWithoutTheSlotsEntriesOrMissingAreNotWritten) {
    test::TempGameDir t;
    Files files = busy_game_with_queues(true);
    files.erase("JACK.DAT");
    t.put_files(files);
    const auto sab_id = t.dir().files().file_id(t.path() / "SAB.DAT");
    ASSERT_EQ(test::run_tool(t, {"remove", "5"}).status, 0);
    EXPECT_EQ(t.dir().files().file_id(t.path() / "SAB.DAT"), sab_id);  // not replaced at all
    EXPECT_EQ(t.get("PICK8.DAT"), files.at("PICK8.DAT"));
    EXPECT_FALSE(t.has("JACK.DAT"));
}

// The shares go back to the bank; a sum beyond the 16-bit field is refused like any value out
// of range, and nothing is written.
TEST(RemoveFromQueues, TheSlotsBankSharesGoBackToTheBank) {
    struct Case {
        i16 unsold;
        i16 shares;
        int status;
        i16 unsold_after;
    };
    const Case cases[] = {
        {40, 2, 0, 42},          {32765, 2, 0, 32767}, {32767, 1, 1, 32767},
        {-32768, -1, 1, -32768}, {100, -7, 0, 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.unsold) + " + " + std::to_string(c.shares));
        test::TempGameDir t;
        Files files = busy_game_with_queues(false);
        PlayerTable players = PlayerTable::decode(bytes_of(files.at("KVUSER.DAT")));
        GameRecord game = GameRecord::decode(bytes_of(files.at("GAME.DAT")));
        players[kSlot].bank_shares = c.shares;
        game.bank_shares_unsold = c.unsold;
        const auto p = players.encode();
        const auto g = game.encode();
        files["KVUSER.DAT"].replace(0, p.size(), std::string(p.begin(), p.end()));
        files["GAME.DAT"].replace(0, g.size(), std::string(g.begin(), g.end()));
        t.put_files(files);

        const test::ToolRun run = test::run_tool(t, {"remove", "5"});
        EXPECT_EQ(run.status, c.status) << run.err;
        const GameRecord after = GameRecord::decode(bytes_of(t.get("GAME.DAT")));
        EXPECT_EQ(after.bank_shares_unsold, c.unsold_after);
        if (c.status != 0) {
            EXPECT_EQ(run.err, "KVDATA: slot 5 keeps its empire: its bank_shares " +
                                   std::to_string(c.shares) +
                                   " returned to the game's bank_shares_unsold " +
                                   std::to_string(c.unsold) + " make " +
                                   std::to_string(c.unsold + c.shares) +
                                   ", beyond a 16-bit field; nothing was written.\n");
            EXPECT_EQ(t.files(), files);
        }
    }
}

}  // namespace
}  // namespace kv

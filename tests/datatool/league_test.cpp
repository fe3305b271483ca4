// KVDATA league: a hub and two members over plain folders, as a mailer would carry the packets:
// the table every board ends with, a sync run twice, replays, forgeries and the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "data_fixture.h"
#include "datatool/league.h"
#include "html_fixture.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::run_tool;

// Each key is given to both sides, to the hub's add and to the member's join, since a packet's
// HMAC verifies only when both hold the same key. They are 25 and 26 characters long, within the
// 16 to 256 that the tool takes, and differ so that a packet made with one cannot pass for the
// other member's.
constexpr const char* kKey2 = "member-two-key-0000000002";
constexpr const char* kKey3 = "member-three-key-000000003";

// One board: its game, with a night of history, and its mailer's folders.
struct Board {
    // The folder is temporary and belongs to the board, so the paths from in() and out() are good
    // only while the Board lives.
    test::TempGameDir game;
    fs::path in() const { return game.path() / "in"; }
    fs::path out() const { return game.path() / "out"; }
};

// Replaces the board's game and its whole history with one night, so a second call with a later
// date stands for the next night played. Each empire becomes one row, such as 2027-01-04,1,Orin
// Combine,9664,7,400,0. Names go in unquoted and so must hold no comma.
void put_game(const Board& b, const std::vector<test::PageEmpire>& empires,
              const std::string& night) {
    test::put_page_game(b.game, empires);
    std::vector<std::string> lines;
    for (const test::PageEmpire& e : empires) {
        lines.push_back(night + "," + std::to_string(e.slot) + "," + e.empire + "," +
                        std::to_string(e.score) + "," + std::to_string(e.planets) + "," +
                        std::to_string(e.population) + ",0");
    }
    b.game.put("KVHIST.CSV", test::history_file(lines));
    // Does nothing when the folders are already there, so a second call leaves packets still
    // waiting in them alone.
    fs::create_directories(b.in());
    fs::create_directories(b.out());
}

// Every file of `from` moved into `to`, as a mailer's session does.
int carry(const fs::path& from, const fs::path& to) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(from)) {
        // The file keeps its name, and a file of that name already in `to` would be replaced on
        // POSIX. Packets of members 2 and 3 can share the hub's folder because the name begins
        // with the sender's node number.
        fs::rename(e.path(), to / e.path().filename());
        ++n;
    }
    return n;
}

// A star of three boards: node 1 is the hub and nodes 2 and 3 are members that exchange packets
// with it alone. SetUp only writes the settings; no packet exists until a test syncs. The tests
// play the mailer themselves with carry(), so they decide what arrives, when and how often.
class League : public ::testing::Test {
  protected:
    void SetUp() override {
        // Quellan Reach and Orin Combine tie at 9664, so the table also has to settle the order of
        // equal scores. Board Three's night is a day older than the others', which shows that each
        // board keeps its own date.
        put_game(hub, {{1, "The VAvOvov", 22050, 91, 372}, {2, "Quellan Reach", 9664, 12, 700}},
                 "2027-01-04");
        put_game(two, {{1, "Orin Combine", 9664, 7, 400}}, "2027-01-04");
        put_game(three, {{3, "Sable Dominion", 3079, 4, 200}}, "2027-01-03");
        // One outbound folder for each member, so that a test can deliver, inspect or break one
        // member's mail without touching the other's.
        fs::create_directories(hub.game.path() / "to2");
        fs::create_directories(hub.game.path() / "to3");
        // The hub must be hosted before members can be added to it. The folder names are relative
        // to the game folder.
        ASSERT_EQ(run_tool(hub.game, {"league", "host", "ORION", "--node", "1", "--board",
                                      "Orion Hub", "--inbound", "in"})
                      .status,
                  0);
        // Member 2's key comes on standard input, member 3's from a file, and the members' own in
        // the argument, so the three ways to give a key are all used here.
        ASSERT_EQ(run_tool(hub.game, {"league", "add", "2", "--key", "-", "--outbound", "to2"},
                           std::string(kKey2) + "\n")
                      .status,
                  0);
        // The file ends in CR LF on purpose. Were the CR kept as part of the key, the hub's key
        // would differ from member 3's and none of that member's packets would verify.
        hub.game.put("key3", std::string(kKey3) + "\r\n");
        ASSERT_EQ(
            run_tool(hub.game, {"league", "add", "3", "--key-file", "key3", "--outbound", "to3"})
                .status,
            0);
        // Byte 82 hex is é in code page 437, but alone it is not valid UTF-8. The refusal must
        // also leave no settings behind, or the proper join that follows would be turned down
        // because the game is already in a league.
        ASSERT_EQ(run_tool(two.game,
                           {"league", "join", "ORION", "--node", "2", "--board", "Board \x82",
                            "--hub", "1", "--key", kKey2, "--inbound", "in", "--outbound", "out"})
                      .status,
                  1)
            << "the board's name is UTF-8 on the command line";
        // The same é as the UTF-8 bytes C3 A9. The table test later looks for it as the single
        // byte 82 in the bulletin.
        ASSERT_EQ(run_tool(two.game, {"league", "join", "ORION", "--node", "2", "--board",
                                      "Board Two \xC3\xA9", "--hub", "1", "--key", kKey2,
                                      "--inbound", "in", "--outbound", "out"})
                      .status,
                  0);
        ASSERT_EQ(run_tool(three.game,
                           {"league", "join", "ORION", "--node", "3", "--board", "Board Three",
                            "--hub", "1", "--key", kKey3, "--inbound", "in", "--outbound", "out"})
                      .status,
                  0);
    }

    // The members sync, their packets reach the hub, the hub syncs, its tables reach the
    // members, and they sync again.
    void round() {
        // The members go first because their sync writes the packets that the hub needs; a hub
        // synced earlier would send tables without their newest scores.
        EXPECT_EQ(run_tool(two.game, {"league", "sync"}).status, 0);
        EXPECT_EQ(run_tool(three.game, {"league", "sync"}).status, 0);
        carry(two.out(), hub.in());
        carry(three.out(), hub.in());
        const test::ToolRun h = run_tool(hub.game, {"league", "sync"});
        EXPECT_EQ(h.status, 0) << h.err;
        carry(hub.game.path() / "to2", two.in());
        carry(hub.game.path() / "to3", three.in());
        // The second sync takes the hub's table from the inbound folder. Without it the members
        // would still show what they held before the round.
        EXPECT_EQ(run_tool(two.game, {"league", "sync"}).status, 0);
        EXPECT_EQ(run_tool(three.game, {"league", "sync"}).status, 0);
    }

    Json shown(const Board& b) {
        const test::ToolRun r = run_tool(b.game, {"league", "show", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Output that is not JSON makes parse throw, which fails the test at once, so callers may
        // index the result without a check of their own.
        return Json::parse(r.out);
    }

    // GoogleTest builds a new fixture for each test, so packet numbers, settings and tables start
    // afresh every time.
    Board hub, two, three;
};

// One round is enough for the three boards to hold the same table: ranks run across all boards,
// and each empire carries the node and board it came from.
TEST_F(League, EveryBoardEndsWithTheWholeTable) {
    round();
    const Json expected = Json::parse(R"({"league": "ORION",
      "boards": [{"node": 1, "board": "Orion Hub", "night": "2027-01-04"},
                 {"node": 2, "board": "Board Two é", "night": "2027-01-04"},
                 {"node": 3, "board": "Board Three", "night": "2027-01-03"}],
      "empires": [
        {"rank": 1, "node": 1, "board": "Orion Hub", "slot": 1, "empire": "The VAvOvov",
         "score": 22050, "planets": 91, "population": 372},
        {"rank": 2, "node": 1, "board": "Orion Hub", "slot": 2, "empire": "Quellan Reach",
         "score": 9664, "planets": 12, "population": 700},
        {"rank": 3, "node": 2, "board": "Board Two é", "slot": 1, "empire": "Orin Combine",
         "score": 9664, "planets": 7, "population": 400},
        {"rank": 4, "node": 3, "board": "Board Three", "slot": 3, "empire": "Sable Dominion",
         "score": 3079, "planets": 4, "population": 200}]})");
    for (Board* b : {&hub, &two, &three}) {
        Json j = shown(*b);
        // The moment of receipt comes from the clock and cannot be foretold. Only its closing Z,
        // for UTC, is checked; then it is taken out so that the rest can be compared exactly. The
        // loop must use references, or the erase would change a copy.
        for (Json& board : j["boards"]) {
            EXPECT_TRUE(board["received"].get<std::string>().ends_with("Z"));
            board.erase("received");
        }
        EXPECT_EQ(j, expected) << b->game.path();
    }
    // The bulletin, in the score bulletin's look.
    const std::string asc = two.game.get("LEAGUE.ASC");
    EXPECT_NE(asc.find("League ORION: the empires of 3 boards...\r\n"), std::string::npos) << asc;
    // Rank to column 4, the empire from 7 (27 wide), the board from 35 (24 wide), the planets to
    // column 67 and the score to 79.
    EXPECT_NE(asc.find("   1  The VAvOvov" + std::string(17, ' ') + "Orion Hub" +
                       std::string(22, ' ') + "91" + std::string(7, ' ') + "22050\r\n"),
              std::string::npos)
        << asc;
    // The plain bulletin must hold no escape byte at all; colour belongs to the .ANS file only.
    EXPECT_EQ(asc.find('\x1b'), std::string::npos);
    const std::string ans = two.game.get("LEAGUE.ANS");
    // The bulletin is member 2's, so Orin Combine, third in the league, is the line in bright
    // green.
    EXPECT_NE(ans.find("\x1b[1;32m   3  Orin Combine"), std::string::npos) << "its own in green";
    EXPECT_NE(ans.find("Board Two \x82"), std::string::npos) << "code page 437";
    // Lines stop at 79 columns because many 80-column terminals wrap after a character in the last
    // one, which would put a blank line after each full row.
    for (const std::string& text : {asc, ans}) {
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            std::string line = text.substr(start, end - start);
            // A colour sequence at the start takes no room on the screen, so it is cut off up to
            // its closing m before counting. A sequence further on in the line would still count
            // towards the 79.
            if (line.starts_with("\x1b[")) line = line.substr(line.find('m') + 1);
            EXPECT_LE(line.size(), 79u) << line;
        }
    }
}

TEST_F(League, ASyncRunTwiceChangesAndSendsNothing) {
    round();
    // The snapshot covers every file of the hub's game folder, state and outbound folders
    // included, so even a rewritten time or a spare packet would show.
    const auto before = hub.game.all_files();
    const test::ToolRun again = run_tool(hub.game, {"league", "sync"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("0 packets taken, 0 refused, 0 written"), std::string::npos)
        << again.out;
    EXPECT_EQ(hub.game.all_files(), before);
    const test::ToolRun member = run_tool(two.game, {"league", "sync"});
    EXPECT_NE(member.out.find("0 written"), std::string::npos) << member.out;
    EXPECT_TRUE(fs::is_empty(two.out()));

    // A new night on a member: only then a new packet, and the hub's table follows.
    put_game(two, {{1, "Orin Combine", 12000, 8, 410}}, "2027-01-05");
    round();
    // Index 1 is rank 2: 12000 falls between the hub's 22050 and 9664, so Orin Combine moves up
    // from rank 3.
    EXPECT_EQ(shown(hub)["empires"][1]["score"], 12000);
    EXPECT_EQ(shown(three)["empires"][1]["score"], 12000);
    EXPECT_EQ(shown(three)["boards"][1]["night"], "2027-01-05");
}

TEST_F(League, APacketTakenAgainChangesNothingAndAReplayIsRefused) {
    EXPECT_EQ(run_tool(two.game, {"league", "sync"}).status, 0);
    // The folder holds just the one packet of the first sync. Its name and bytes are kept now
    // because carry() moves the file away and the hub's sync then takes it.
    const fs::path first = fs::directory_iterator(two.out())->path();
    const std::string first_bytes = test::file_text(first);
    carry(two.out(), hub.in());
    EXPECT_EQ(run_tool(hub.game, {"league", "sync"}).status, 0);
    const Json table = shown(hub);

    // The mailer delivers the same packet a second time: taken quietly, nothing changes.
    test::write_file(hub.in() / first.filename(), first_bytes);
    // A packet with the same number as the last one taken is a repeated delivery, not a replay:
    // status 0 and the file is cleared away. The tables are compared whole, so the time of receipt
    // must not be renewed either.
    const test::ToolRun twice = run_tool(hub.game, {"league", "sync"});
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_TRUE(fs::is_empty(hub.in()));
    EXPECT_EQ(shown(hub), table);

    // A newer packet, then the old one again: the old one is a replay.
    put_game(two, {{1, "Orin Combine", 12000, 8, 410}}, "2027-01-05");
    // This packet is number 2, so the hub's last taken number from node 2 goes from 1 to 2, and
    // number 1 now lies behind it.
    EXPECT_EQ(run_tool(two.game, {"league", "sync"}).status, 0);
    carry(two.out(), hub.in());
    EXPECT_EQ(run_tool(hub.game, {"league", "sync"}).status, 0);
    const Json newer = shown(hub);
    test::write_file(hub.in() / first.filename(), first_bytes);
    const test::ToolRun replay = run_tool(hub.game, {"league", "sync"});
    EXPECT_EQ(replay.status, 1);
    EXPECT_NE(replay.err.find("is not newer than 2, the last taken from node 2 (a replay)"),
              std::string::npos)
        << replay.err;
    EXPECT_EQ(shown(hub), newer);
    // A refused packet is kept byte for byte under its own name, with the reason beside it in a
    // file of that name plus .TXT.
    const fs::path refused = hub.game.path() / "KVLEAGUE" / "REFUSED";
    EXPECT_EQ(test::file_text(refused / first.filename()), first_bytes);
    EXPECT_NE(test::file_text(refused / (first.filename().string() + ".TXT")).find("(a replay)"),
              std::string::npos);
    // Refused again under a name of its own.
    test::write_file(hub.in() / first.filename(), first_bytes);
    EXPECT_EQ(run_tool(hub.game, {"league", "sync"}).status, 1);
    EXPECT_EQ(test::file_text(refused / (first.filename().stem().string() + "-2.KVL")),
              first_bytes);
}

// A packet counts as sent only once it is written. Were it recorded before the write, the failed
// sync would lose that night's scores, as the next one would find nothing new to send.
TEST_F(League, APacketThatCouldNotBeWrittenIsSentByTheNextSync) {
    fs::remove_all(two.out());
    const test::ToolRun failed = run_tool(two.game, {"league", "sync"});
    EXPECT_EQ(failed.status, 3);
    EXPECT_NE(failed.err.find("out"), std::string::npos) << failed.err;
    fs::create_directories(two.out());
    const test::ToolRun again = run_tool(two.game, {"league", "sync"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("1 written"), std::string::npos) << again.out;
    EXPECT_FALSE(fs::is_empty(two.out()));

    // The hub's tables, when node 3's folder fails: the next sync sends each member the
    // table it has not been sent, and none twice.
    const fs::path to2 = hub.game.path() / "to2", to3 = hub.game.path() / "to3";
    // Only one of the two outbound folders is broken, so the hub has to remember for each member
    // what it was sent. A single mark for all would either skip node 3 or send node 2 its table
    // twice.
    fs::remove_all(to3);
    const test::ToolRun hub_failed = run_tool(hub.game, {"league", "sync"});
    EXPECT_EQ(hub_failed.status, 3);
    EXPECT_NE(hub_failed.err.find("to3"), std::string::npos) << hub_failed.err;
    fs::create_directories(to3);
    const test::ToolRun hub_again = run_tool(hub.game, {"league", "sync"});
    EXPECT_EQ(hub_again.status, 0) << hub_again.err;
    const test::ToolRun hub_third = run_tool(hub.game, {"league", "sync"});
    EXPECT_NE(hub_third.out.find("0 packets taken, 0 refused, 0 written"), std::string::npos)
        << hub_third.out;
    // Everything in the folder is counted, so one entry with a packet's name proves both that no
    // second packet was sent and that the failed run left no partial file behind.
    for (const fs::path& folder : {to2, to3}) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        ASSERT_EQ(names.size(), 1u) << folder;
        EXPECT_TRUE(is_packet_name(names[0])) << names[0];
    }
}

// The hub checks a packet with the key of the sender it names, so holding one member's key gives
// no voice for another.
TEST_F(League, AMemberCannotSpeakForAnotherAndRefusedPacketsChangeNothing) {
    round();
    const Json table = shown(hub);
    // Member 2 writes scores claiming to be member 3, with its own key.
    Packet forged;
    forged.league = "ORION";
    forged.sender = 3;
    forged.receiver = 1;
    // Far above any number member 3 has used, so the packet cannot be turned down as a replay and
    // the HMAC is the only thing left to stop it.
    forged.sequence = 99;
    forged.made = "2027-01-05T03:00:00Z";
    forged.board = "Board Three";
    forged.night = "2027-01-05";
    // The score is the largest signed 32-bit value and would lead the table if it were taken. The
    // last field, the rank, stays 0, as in a packet the table has yet to be ranked.
    forged.empires = {{3, 3, "Sable Dominion", 2147483647, 4, 200, 0}};
    test::write_file(hub.in() / packet_name(3, 99), packet_text(forged, kKey2));
    // The lower-case extension still counts as a packet's, so this file is refused rather than
    // passed over. OTHER.PKT has another extension and must be left to the mailer.
    test::write_file(hub.in() / "0003FFFF.kvl", "not json");
    test::write_file(hub.in() / "OTHER.PKT", "the mailer's other mail");
    const test::ToolRun r = run_tool(hub.game, {"league", "sync"});
    EXPECT_EQ(r.status, 1);
    // The name is the sender and the number, each as four hexadecimal digits: 3 gives 0003 and 99
    // gives 0063.
    EXPECT_NE(r.err.find("00030063.KVL refused: its HMAC does not verify"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("0003FFFF.kvl refused: it is not JSON"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("0 packets taken, 2 refused"), std::string::npos) << r.out;
    EXPECT_EQ(shown(hub), table);
    EXPECT_EQ(test::file_text(hub.in() / "OTHER.PKT"), "the mailer's other mail");
    // Only OTHER.PKT is left: both refused packets were moved out, so the next sync does not meet
    // them again.
    EXPECT_EQ(std::distance(fs::directory_iterator(hub.in()), fs::directory_iterator()), 1);
}

TEST_F(League, ASilentBoardIsShownSoAndARemovedOneLeavesTheTable) {
    round();
    // Member 2's new night leaves Board Three's last one, 2027-01-03, eight days behind the newest
    // in the table, and the board must then be marked as silent.
    put_game(two, {{1, "Orin Combine", 12000, 8, 410}}, "2027-01-11");
    round();
    const test::ToolRun text = run_tool(hub.game, {"league", "show"});
    // The node number is right-aligned in five columns, room enough for 65535, and the board's
    // name starts in column 8: its 11 letters and 21 spaces fill 32 columns before the date.
    EXPECT_NE(text.out.find("    3  Board Three" + std::string(21, ' ') + "2027-01-03  "),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("silent"), std::string::npos);
    std::size_t start = 0;
    for (std::size_t end; (end = text.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << text.out.substr(start, end - start);
    EXPECT_NE(hub.game.get("LEAGUE.ASC").find("Silent since the night of 2027-01-03: Board Three"),
              std::string::npos);
    const test::ToolRun page = run_tool(hub.game, {"html"});
    EXPECT_NE(page.out.find("<section id=\"league\">"), std::string::npos);
    EXPECT_NE(page.out.find("2027-01-03</time> <strong>silent</strong>"), std::string::npos);

    EXPECT_EQ(run_tool(hub.game, {"league", "remove", "3"}).status, 0);
    // The sync after the removal rebuilds the table from the boards that remain, so the removed
    // board's empires go along with its entry.
    EXPECT_EQ(run_tool(hub.game, {"league", "sync"}).status, 0);
    const Json j = shown(hub);
    EXPECT_EQ(j["boards"].size(), 2u);
    for (const Json& e : j["empires"]) EXPECT_NE(e["node"], 3);
}

TEST_F(League, NamesReachThePageEscapedAndTheBulletinWithoutControlBytes) {
    // The name holds both HTML tags and an escape sequence for blinking text. Each output has to
    // disarm what matters to it: the page the tags, the bulletin the escape byte.
    put_game(two, {{1, "<b>Orin\x1b[5m</b>", 9664, 7, 400}}, "2027-01-04");
    round();
    const test::ToolRun page = run_tool(two.game, {"html"});
    EXPECT_EQ(page.out.find("<b>Orin"), std::string::npos);
    // The escape byte 1B hex appears on the page as the left arrow, the sign code page 437 has at
    // that place.
    EXPECT_NE(page.out.find("&lt;b&gt;Orin\u2190[5m&lt;/b&gt;"), std::string::npos);
    // In the bulletin the escape byte becomes a space, which keeps the columns in line. The tags
    // stay, since they mean nothing on a terminal.
    EXPECT_NE(two.game.get("LEAGUE.ANS").find("<b>Orin [5m</b>"), std::string::npos);
    EXPECT_NE(run_tool(two.game, {"league", "show", "--json"}).out.find("\\u001b[5m"),
              std::string::npos);
}

// The state is a file of the game folder, which the door's user can write: a night or moment
// there that is not a date and a UTC time makes the state damaged, never markup on the page.
TEST_F(League, AStateEditedByHandNeverPutsMarkupOnThePage) {
    round();
    for (const char* member : {"night", "received"}) {
        Json state = Json::parse(two.game.get("KVLEAGUE/STATE.JSN"));
        // Without this check an empty list would pass unseen: indexing it at 0 adds a new entry
        // instead of changing a real one.
        ASSERT_FALSE(state["table_boards"].empty());
        state["table_boards"][0][member] = "<script>x</script>";
        two.game.put("KVLEAGUE/STATE.JSN", state.dump());
        const test::ToolRun page = run_tool(two.game, {"html"});
        // A damaged state costs the page only its league section, with a message on standard
        // error. The show command has nothing else to give, so there the same damage is a failure.
        EXPECT_EQ(page.status, 0) << member;
        EXPECT_EQ(page.out.find("<script>"), std::string::npos) << member;
        EXPECT_EQ(page.out.find("id=\"league\""), std::string::npos) << member;
        EXPECT_NE(page.err.find("STATE.JSN"), std::string::npos) << member << ": " << page.err;
        EXPECT_NE(run_tool(two.game, {"league", "show"}).status, 0) << member;
    }
}

TEST_F(League, TheKeysStayInTheSettings) {
    for (Board* b : {&hub, &two}) {
        const test::ToolRun shown_text = run_tool(b->game, {"league", "show"});
        const test::ToolRun synced = run_tool(b->game, {"league", "sync"});
        // Standard error is searched as well as standard output, since a message about a setting
        // could repeat a key as easily as the listing could.
        for (const std::string& said : {shown_text.out, shown_text.err, synced.out, synced.err}) {
            EXPECT_EQ(said.find(kKey2), std::string::npos);
            EXPECT_EQ(said.find(kKey3), std::string::npos);
        }
    }
    // The settings have to hold the keys as they are: an HMAC is computed from the key itself, so
    // a stored digest would not do.
    const std::string settings = hub.game.get("KVLEAGUE/LEAGUE.CFG");
    EXPECT_NE(settings.find(kKey2), std::string::npos);
    EXPECT_NE(settings.find(kKey3), std::string::npos) << "the key file's line end left out";
    EXPECT_EQ(settings.find(std::string(kKey3) + "\r"), std::string::npos);
}

// The cases share one game folder and run in order. Each must leave it without settings, as the
// proper host command after the loop needs a game that is in no league.
TEST(LeagueCommands, SayWhatIsWrongAndChangeNothing) {
    test::TempGameDir t;
    test::put_page_game(t, {{1, "Orin", 5, 1, 1}});
    fs::create_directories(t.path() / "in");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    // Each case is the arguments, the exit status and a part of the message. The arguments must
    // not be empty, because the loop names a failed case by its last one.
    const std::vector<Case> cases = {
        {{"league"}, 2, "league needs host, add, remove, join, sync or show"},
        {{"league", "sync"}, 1, "this game is in no league"},
        {{"league", "show"}, 1, "this game is in no league"},
        {{"league", "host"}, 2, "league host needs the league's name"},
        {{"league", "host", "ORION", "--node", "1", "--board", "B"}, 2, "needs --inbound"},
        {{"league", "host", "OR ION", "--node", "1", "--board", "B", "--inbound", "in"},
         1,
         "a league's name is 1 to 40 letters"},
        {{"league", "host", "ORION", "--node", "0", "--board", "B", "--inbound", "in"},
         1,
         "--node needs a node number from 1 to 65535"},
        {{"league", "host", "ORION", "--node", "1", "--board", "B", "--inbound", "nowhere"},
         1,
         "no folder nowhere"},
        {{"league", "host", "ORION", "--node", "1", "--board", "B", "--inbound", "in", "--x", "1"},
         2,
         "unknown option for league: --x"},
        {{"league", "join", "ORION", "--node", "2", "--board", "B", "--hub", "1", "--key", "short",
          "--inbound", "in", "--outbound", "in"},
         2,
         "a key is 16 to 256 printable ASCII characters"},
        {{"league", "join", "ORION", "--node", "2", "--board", "B", "--hub", "1", "--inbound", "in",
          "--outbound", "in"},
         2,
         "give the key by one of --key KEY, --key - or --key-file FILE"},
    };
    for (const Case& c : cases) {
        const test::ToolRun r = run_tool(t, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(t.has("KVLEAGUE/LEAGUE.CFG")) << c.args.back();
    }
    ASSERT_EQ(
        run_tool(t, {"league", "host", "ORION", "--node", "1", "--board", "B", "--inbound", "in"})
            .status,
        0);
    // A game belongs to one league at a time, so even a well-formed join to a different league is
    // refused while the hub's settings exist.
    const test::ToolRun again =
        run_tool(t, {"league", "join", "VEGA", "--node", "2", "--board", "B", "--hub", "1", "--key",
                     kKey2, "--inbound", "in", "--outbound", "in"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already the hub of the league ORION"), std::string::npos);
    // Node 1 is the hub here, and a member with the same number could not be told from it in
    // packets or in the table.
    EXPECT_NE(run_tool(t, {"league", "add", "1", "--key", kKey2, "--outbound", "in"})
                  .err.find("not the hub's own"),
              std::string::npos);
    EXPECT_EQ(run_tool(t, {"league", "remove", "5"}).status, 1);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(LeagueTable, ABoardShowsTheLeadingHundredAndItsOwn) {
    // 150 empires of boards 1 to 10 in rank order, board 7's at ranks 7, 17, ... 147.
    std::vector<LeagueEmpire> ranked;
    // For i = 106 this gives node 7, slot 11, score 44 and rank 107, so scores fall as ranks rise
    // and each of the ten boards has 15 empires.
    for (int i = 0; i < 150; ++i)
        ranked.push_back({i % 10 + 1, i / 10 + 1, "E", 150 - i, 0, 0, i + 1});
    const std::vector<LeagueEmpire> shown = leading_and_own(ranked, 7);
    // Board 7 has 15 empires, of which ranks 7 to 97 are already among the first hundred. Only the
    // other five are added, which makes 105; a count of 115 would mean that the ten were listed
    // twice.
    ASSERT_EQ(shown.size(), 105u);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(shown[i].rank, static_cast<i64>(i + 1));
    // The board's own empires follow the hundred in rank order and keep their league rank, 107 and
    // not 101.
    const std::vector<i64> own = {107, 117, 127, 137, 147};
    for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(shown[100 + i].rank, own[i]);
}

}  // namespace
}  // namespace kv

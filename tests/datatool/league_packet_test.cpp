// The league's packets: the HMAC against independent values, the canonical bytes it covers,
// and every refusal with its reason.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "datatool/league_hmac.h"
#include "datatool/league_packet.h"

namespace kv {
namespace {

using Json = nlohmann::json;

// Each byte gives two lower-case digits, so the 32 bytes of a code become 64 characters. The tests
// compare against this form and also put it in a packet's "hmac", where capitals are refused.
std::string hex(const Mac& mac) {
    std::string out;
    // Room for two digits and the terminating zero that snprintf adds.
    char digits[3];
    for (std::uint8_t b : mac) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

TEST(LeagueHmac, GivesTheCodesOfRfc4231) {
    // RFC 4231, test cases 1, 2 and 6 (a key longer than SHA-256's block).
    EXPECT_EQ(hex(hmac_sha256(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // HMAC first hashes a key longer than SHA-256's 64-byte block, so these 131 bytes take a
    // different path from the 20 and 4 bytes of the keys above.
    EXPECT_EQ(hex(hmac_sha256(std::string(131, '\xaa'),
                              "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    const Mac a = hmac_sha256("k", "m");
    Mac b = a;
    EXPECT_TRUE(same_mac(a, b));
    // Flips one bit of the last byte: a comparison that stopped short of all 32 bytes would still
    // call the two equal.
    b[31] ^= 1;
    EXPECT_FALSE(same_mac(a, b));
}

// Both the signing and the hub's reader use this key. kCanonicalMac is a fixed result for it, so a
// change of the key or of kCanonical means computing that code again.
constexpr const char* kKey = "quellan-orion-key-2027";

// The packet without its "hmac", as the man page defines the bytes the code covers, and the
// code of those bytes computed with `openssl dgst -sha256 -hmac quellan-orion-key-2027`.
constexpr const char* kCanonical =
    "{\"board\":\"Quellan BBS\",\"empires\":[{\"empire\":\"Quellan R\xC3\xA9"
    "ach\",\"planets\":12,\"population\":700,\"score\":9664,\"slot\":2}],\"format\":1,\"kind\":"
    "\"scores\",\"league\":\"ORION\",\"made\":\"2027-01-04T03:10:00Z\",\"night\":\"2027-01-04\","
    "\"receiver\":1,\"sender\":7,\"sequence\":12}";
constexpr const char* kCanonicalMac =
    "8cabf994e51121ed1004f83d26e94bf78a04c154020c2e57b3ba2d4823b79fe9";

// The contents of kCanonical as a struct; the two must change together, because a test below
// demands that packet_text turn one into the other byte for byte. The name holds the code page 437
// byte 82 where the JSON holds the UTF-8 pair C3 A9.
Packet usual_packet() {
    Packet p;
    p.league = "ORION";
    p.sender = 7;
    p.receiver = 1;
    p.sequence = 12;
    p.made = "2027-01-04T03:10:00Z";
    p.kind = PacketKind::kScores;
    p.board = "Quellan BBS";
    p.night = "2027-01-04";
    // Node 7, slot 2, then the name, score, planets, population and rank. The JSON of a scores
    // packet carries neither an empire's node nor its rank. The name is split after \x82 because
    // the compiler would otherwise read the "ac" of "ach" as more hexadecimal digits.
    p.empires = {{7, 2,
                  "Quellan R\x82"
                  "ach",
                  9664, 12, 700, 0}};
    return p;
}

// Reads as node 1, taking only scores. It has a key for node 7 alone; the empty answer for other
// senders leads to the "is not a board" refusal.
PacketReader hub_reader() {
    PacketReader r;
    r.league = "ORION";
    r.node = 1;
    r.accepts = PacketKind::kScores;
    r.key_of = [](int sender) -> std::optional<std::string> {
        if (sender == 7) return std::string(kKey);
        return std::nullopt;
    };
    return r;
}

TEST(LeaguePacket, TheHmacCoversTheCanonicalTextAndVerifiesAnIndependentCode) {
    // Written by another program, spaced and ordered its own way: read all the same.
    Json j = Json::parse(kCanonical);
    j["hmac"] = kCanonicalMac;
    // Indented by four, these are not the bytes that were signed, so the code verifies only if the
    // reader rebuilds the canonical text from the parsed values.
    const std::string spaced = j.dump(4);
    const PacketRead read = read_packet(spaced, hub_reader());
    ASSERT_TRUE(read.packet) << read.refusal;
    EXPECT_EQ(read.packet->empires.at(0).empire,
              "Quellan R\x82"
              "ach");
    // The empire's JSON names no node; the reader fills in the packet's sender.
    EXPECT_EQ(read.packet->empires.at(0).node, 7);
    EXPECT_EQ(hex(read.mac), kCanonicalMac);

    // And this program writes exactly that packet.
    const Json written = Json::parse(packet_text(usual_packet(), kKey));
    EXPECT_EQ(written.at("hmac"), kCanonicalMac);
    // The code cannot cover itself, so it is taken out before the comparison. Json keeps its keys
    // sorted and dump() adds no spaces, which gives the canonical form whatever order packet_text
    // wrote.
    Json rest = written;
    rest.erase("hmac");
    EXPECT_EQ(rest.dump(), kCanonical);
}

TEST(LeaguePacket, NamesAreEightHexadecimalDigitsOfNodeAndSequence) {
    EXPECT_EQ(packet_name(7, 12), "0007000C.KVL");
    // Only the low 16 bits of the sequence fit in four digits: 65541 is 10005 in hexadecimal and
    // gives 0005, so a sender's names repeat after 65536 packets.
    EXPECT_EQ(packet_name(65535, 65536 + 5), "FFFF0005.KVL");
    EXPECT_TRUE(is_packet_name("0007000c.kvl"));
    EXPECT_FALSE(is_packet_name("0007000C.KVL.new"));
    EXPECT_FALSE(is_packet_name(".0007000C.KVL"));
    EXPECT_FALSE(is_packet_name("0007000G.KVL"));
}

// A change to the usual packet; `sign` says whether it is signed again after the change.
struct Refusal {
    const char* what;
    std::function<void(Json&)> change;
    // A fresh code leaves the changed value as the only ground for refusal. It is false where a
    // stale, missing or malformed code is itself the case.
    bool sign;
    const char* reason;  // a part of the refusal
};

TEST(LeaguePacket, RefusesEachKindOfBadPacketWithItsReason) {
    // Returns a reference, so that a case changes the packet itself and not a copy.
    auto empire = [](Json& j) -> Json& { return j["empires"][0]; };
    // Several cases take the first value past a limit, such as slot 21, 41 characters or
    // 2147483648, so a limit that slips by one shows up here.
    const std::vector<Refusal> cases = {
        {"format 2", [](Json& j) { j["format"] = 2; }, true, "format version 2, not 1"},
        {"another league", [](Json& j) { j["league"] = "VEGA"; }, true,
         "of the league \"VEGA\", not this board's ORION"},
        {"another receiver", [](Json& j) { j["receiver"] = 3; }, true, "is for node 3"},
        {"an unknown sender", [](Json& j) { j["sender"] = 8; }, true,
         "its sender, node 8, is not a board"},
        {"a changed score", [&](Json& j) { empire(j)["score"] = 99999; }, false,
         "HMAC does not verify"},
        {"no hmac", [](Json& j) { j.erase("hmac"); }, false, "it has no \"hmac\""},
        {"an hmac in capitals", [](Json& j) { j["hmac"] = std::string(64, 'A'); }, false,
         "64 lower-case hexadecimal"},
        {"a table sent to the hub", [](Json& j) { j["kind"] = "table"; }, true,
         "a table packet, which only a member takes"},
        {"a score below 0", [&](Json& j) { empire(j)["score"] = -1; }, true,
         "\"score\" is -1, out of its range 0 to 2147483647"},
        {"a score of 2^31", [&](Json& j) { empire(j)["score"] = 2147483648LL; }, true,
         "out of its range 0 to 2147483647"},
        {"a score as a real", [&](Json& j) { empire(j)["score"] = 1.5; }, true,
         "\"score\" is not a whole number"},
        {"slot 21", [&](Json& j) { empire(j)["slot"] = 21; }, true, "\"slot\" is 21"},
        {"one slot twice", [&](Json& j) { j["empires"].push_back(empire(j)); }, true,
         "one slot twice"},
        {"21 empires",
         [&](Json& j) {
             // Copied before the loop, whose first pass replaces the array that holds it.
             const Json first = empire(j);
             for (int slot = 1; slot <= 21; ++slot) {
                 Json e = first;
                 e["slot"] = slot;
                 // Drops the original entry, so the array ends with 21 empires and not 22. Their
                 // slots differ, which keeps the "one slot twice" rule out of it; slot 21 is
                 // itself out of range, so the count has to be reported ahead of it.
                 if (slot == 1) j["empires"] = Json::array();
                 j["empires"].push_back(e);
             }
         },
         true, "\"empires\" holds 21, more than 20"},
        {"a name of 41 characters", [&](Json& j) { empire(j)["empire"] = std::string(41, 'x'); },
         true, "longer than 40 characters"},
        {"a name code page 437 lacks", [&](Json& j) { empire(j)["empire"] = "Euro \u20AC"; }, true,
         "U+20AC, which code page 437 does not hold"},
        {"a board name of 41 characters", [](Json& j) { j["board"] = std::string(41, 'b'); }, true,
         "\"board\" is longer than 40"},
        {"a board name with a control character", [](Json& j) { j["board"] = "Zeta\u0007"; }, true,
         "\"board\" is empty or holds a control character"},
        {"a night that is no date", [](Json& j) { j["night"] = "2027-02-30"; }, true,
         "\"night\" is not a date"},
        {"a time that is not UTC", [](Json& j) { j["made"] = "2027-01-04 03:10:00"; }, true,
         "\"made\" is not a UTC time"},
        {"sequence 0", [](Json& j) { j["sequence"] = 0; }, true, "\"sequence\" is 0"},
        {"no empires", [](Json& j) { j.erase("empires"); }, true, "it has no \"empires\""},
        {"an empire that is a number", [](Json& j) { j["empires"] = {5}; }, true,
         "an empire is not an object"},
    };
    for (const Refusal& c : cases) {
        // Parsed anew for each case, so no change carries over to the next.
        Json j = Json::parse(kCanonical);
        j["hmac"] = kCanonicalMac;
        c.change(j);
        if (c.sign) {
            Json rest = j;
            rest.erase("hmac");
            j["hmac"] = hex(hmac_sha256(kKey, rest.dump()));
        }
        const PacketRead read = read_packet(j.dump(), hub_reader());
        EXPECT_FALSE(read.packet) << c.what;
        EXPECT_NE(read.refusal.find(c.reason), std::string::npos) << c.what << ": " << read.refusal;
    }
}

TEST(LeaguePacket, RefusesWhatIsNoPacketAtAll) {
    // C3 opens a two-byte UTF-8 sequence that 28 cannot continue. The blanks are one byte over the
    // limit and no JSON either, so their reason shows that size is judged first. A packet nests
    // three deep (object, array, empire); the last case has four levels.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "it is not JSON in UTF-8"},
        {"", "it is not JSON in UTF-8"},
        {"{\"league\":\"\xC3\x28\"}", "it is not JSON in UTF-8"},
        {"[1,2]", "not a JSON object"},
        {std::string(kPacketLimit + 1, ' '), "it is larger than 256 KiB"},
        {std::string(100000, '[') + std::string(100000, ']'), "nests deeper than a packet's"},
        {"{\"a\":[{\"b\":[1]}]}", "nests deeper than a packet's"},
    };
    for (const auto& [bytes, reason] : cases) {
        const PacketRead read = read_packet(bytes, hub_reader());
        // Cut to 40 bytes, since two of the inputs run to 100000 bytes or more.
        EXPECT_FALSE(read.packet) << bytes.substr(0, 40);
        EXPECT_NE(read.refusal.find(reason), std::string::npos) << read.refusal;
    }
}

// The opposite direction to the tests above: node 1 sends, and member 7 reads with a key for node
// 1 only. Here each empire brings its own node and rank.
TEST(LeaguePacket, ATableCarriesItsBoardsAndRanksToAMember) {
    Packet p;
    p.league = "ORION";
    p.sender = 1;
    p.receiver = 7;
    p.sequence = 3;
    p.made = "2027-01-04T03:20:00Z";
    p.kind = PacketKind::kTable;
    p.board = "Orion Hub";
    p.night = "2027-01-04";
    // The boards' nights differ on purpose: the older date of node 7 must arrive as it was sent,
    // not replaced by the packet's own night.
    p.boards = {{1, "Orion Hub", "2027-01-04", "2027-01-04T03:20:00Z"},
                {7, "Quellan BBS", "2026-12-20", "2026-12-20T03:11:00Z"}};
    p.empires = {{1, 1, "The VAvOvov", 22050, 91, 372, 1}, {7, 2, "Quellan", 9664, 12, 700, 2}};
    PacketReader member;
    member.league = "ORION";
    member.node = 7;
    member.accepts = PacketKind::kTable;
    member.key_of = [](int sender) -> std::optional<std::string> {
        return sender == 1 ? std::optional<std::string>("hub-key-of-quellan-0001") : std::nullopt;
    };
    const PacketRead read = read_packet(packet_text(p, "hub-key-of-quellan-0001"), member);
    ASSERT_TRUE(read.packet) << read.refusal;
    // Fatal on a mismatch, because the next lines index the second board.
    ASSERT_EQ(read.packet->boards.size(), 2u);
    EXPECT_EQ(read.packet->boards[1].board, "Quellan BBS");
    EXPECT_EQ(read.packet->boards[1].night, "2026-12-20");
    ASSERT_EQ(read.packet->empires.size(), 2u);
    EXPECT_EQ(read.packet->empires[1].rank, 2);
    EXPECT_EQ(read.packet->empires[1].node, 7);

    // Signed with another member's key, as a member forging the hub would: refused.
    EXPECT_FALSE(read_packet(packet_text(p, "quellan-orion-key-2027"), member).packet);
    // An empire of a board the table does not list.
    p.empires[1].node = 9;
    // Signed with the right key, so the refusal comes from the contents: the table lists boards 1
    // and 7, and the second empire now claims node 9.
    EXPECT_NE(read_packet(packet_text(p, "hub-key-of-quellan-0001"), member)
                  .refusal.find("not among its boards"),
              std::string::npos);
}

TEST(LeaguePacket, WritesUtcTimes) {
    EXPECT_EQ(utc_text(0), "1970-01-01T00:00:00Z");
    // 20822 whole days make 1799020800 seconds and reach 4 January 2027; the 12600 left over are
    // 03:30.
    EXPECT_EQ(utc_text(1799033400), "2027-01-04T03:30:00Z");
    // Second 60 is let through, as a leap second needs, while hour 24 is not.
    EXPECT_TRUE(is_utc_text("2027-01-04T23:59:60Z"));
    EXPECT_FALSE(is_utc_text("2027-01-04T24:00:00Z"));
}

}  // namespace
}  // namespace kv

// A league packet: one file that a board's mailer carries between a member and its hub. UTF-8
// JSON, one object:
//
//   {"board": "Quellan BBS", "empires": [...], "format": 1, "hmac": "<64 hex digits>",
//    "kind": "scores", "league": "ORION", "made": "2027-01-04T03:10:00Z",
//    "night": "2027-01-04", "receiver": 1, "sender": 7, "sequence": 12}
//
// `kind` "scores" goes from a member to the hub: the member's empires after its last night,
// each {"slot", "empire", "score", "planets", "population"}. "table" goes from the hub to a
// member: the league's table, "boards" [{"node", "board", "night", "received"}] and the
// leading empires with the receiver's own, each {"rank", "node", "slot", "empire", "score",
// "planets", "population"}. Names are UTF-8 that code page 437 holds (a control character
// stands for its control byte), at most 40 of its bytes.
//
// The HMAC is HMAC-SHA256 under the key the sender and the receiver share, over the packet
// without its "hmac" member written canonically: nlohmann-json's dump() of the parsed object,
// members in the byte order of their names, no blank between tokens, integers in plain decimal,
// strings in UTF-8 with only '"', '\\' and the control characters escaped (\b \f \n \r \t,
// else \u00xx in lower-case hexadecimal). The receiver checks it on what it parsed, so the
// file's own spacing and order do not matter.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatool/league_hmac.h"
#include "gamedata/numbers.h"

namespace kv {

inline constexpr int kLeagueFormat = 1;
inline constexpr std::size_t kPacketLimit = 256 * 1024;  // the largest packet read
inline constexpr std::size_t kLeagueNameLimit = 40;      // bytes of code page 437
inline constexpr int kMaxNode = 65535;                   // nodes are 1 to 65535
inline constexpr i64 kMaxValue = 2147483647;             // scores, planets, population
inline constexpr i64 kMaxSequence = 9007199254740991;    // 2^53 - 1
inline constexpr int kMaxBoards = 1000;                  // boards of one league
inline constexpr int kTableLeaders = 100;  // the leading empires a table packet carries

enum class PacketKind { kScores, kTable };

struct LeagueEmpire {
    int node = 0;
    int slot = 0;        // 1..20
    std::string empire;  // code page 437
    i64 score = 0;       // 0..2^31-1, and so planets and population
    i64 planets = 0;
    i64 population = 0;
    i64 rank = 0;  // in the league table; 0 in a scores packet
};

struct LeagueBoard {
    int node = 0;
    std::string board;     // code page 437
    std::string night;     // YYYY-MM-DD, its last night
    std::string received;  // YYYY-MM-DDTHH:MM:SSZ, when the hub took it
};

struct Packet {
    std::string league;
    int sender = 0;
    int receiver = 0;
    i64 sequence = 0;
    std::string made;  // YYYY-MM-DDTHH:MM:SSZ
    PacketKind kind = PacketKind::kScores;
    std::string board;  // the sender's board, code page 437
    std::string night;  // scores: the board's last night; table: the newest night in it
    std::vector<LeagueEmpire> empires;
    std::vector<LeagueBoard> boards;  // table only
};

// The packet's file name: the sender's node and the sequence's last 16 bits in hexadecimal,
// "0007000C.KVL". One sender's names repeat only 65536 packets apart.
std::string packet_name(int sender, i64 sequence);

// Whether `name` is a packet's file name (eight hexadecimal digits and ".KVL", in any case).
bool is_packet_name(std::string_view name);

// The packet's file: its JSON with the HMAC under `key`, and a line end. `boards`, when not
// empty, is boards_text(packet.boards) already made (a sync's tables share it).
std::string packet_text(const Packet& packet, std::string_view key, std::string_view boards = {});

// The canonical text of a packet's "empires" and of a table's "boards".
std::string empires_text(const Packet& packet);
std::string boards_text(const std::vector<LeagueBoard>& boards);

// What a board knows when it reads a packet: its league, its node, and the key it shares with
// each board that may send to it (nothing for a node that may not).
struct PacketReader {
    std::string league;
    int node = 0;
    PacketKind accepts = PacketKind::kScores;  // the hub takes scores, a member tables
    std::function<std::optional<std::string>(int sender)> key_of;
};

// A packet read, or why it was refused: "not JSON", "larger than 256 KiB", a league, receiver,
// version or kind not this board's, a sender it does not know, an HMAC that does not verify, a
// value out of its range. The sequence's newness is the caller's to check, with `mac`.
struct PacketRead {
    std::optional<Packet> packet;
    std::string refusal;
    Mac mac{};
};
PacketRead read_packet(std::string_view bytes, const PacketReader& reader);

// The code as a packet writes it: 64 lower-case hexadecimal digits.
std::string mac_text(const Mac& mac);

// "2027-01-04T03:10:00Z": a moment as a packet writes it, from the seconds since 1970 (UTC).
std::string utc_text(std::int64_t seconds);
// Whether `text` is such a moment.
bool is_utc_text(std::string_view text);

// Whether `name` is a name a league or board may have: 1 to 40 bytes of code page 437 with
// no control byte, and for a league only letters, digits, '-', '_' and '.'.
bool is_board_name(std::string_view cp437);
bool is_league_name(std::string_view name);

}  // namespace kv

/*
 * Turns league packets into signed JSON text and back. On the way out, packet_text writes the
 * members in sorted order, computes the HMAC over that text and adds it as the last member. On the
 * way in, read_packet bounds the size and nesting, parses, and hands the document to packet_of,
 * which checks the address, then the HMAC, then the contents. Both directions must produce the
 * same canonical text, so a change of member, order or number format on one side needs the same
 * change on the other. The checks report failure by throwing Refused, which read_packet turns into
 * a refusal text.
 */
#include "datatool/league_packet.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "console/cp437.h"
#include "datatool/history.h"

namespace kv {

namespace {

using Json = nlohmann::json;  // members sorted by name: the canonical order

// Indexed by kind: 0 is scores and 1 is table, both where packet_of compares the text and where
// packet_text picks it. The order here has to match those two places.
constexpr const char* kKinds[] = {"scores", "table"};

// Reads the digits pairwise, high digit first, into a Mac that starts as zeros: for "a3" the byte
// becomes 10, then 10 * 16 + 3 = 163. Upper-case digits are refused, so a code has one spelling
// only, the one mac_text writes.
std::optional<Mac> mac_of_hex(const std::string& text) {
    if (text.size() != 64) return std::nullopt;
    Mac mac{};
    for (std::size_t i = 0; i < 64; ++i) {
        const char c = text[i];
        int v = 0;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        mac[i / 2] = static_cast<std::uint8_t>(mac[i / 2] * 16 + v);
    }
    return mac;
}

// The caller takes "hmac" out first. Since Json sorts its members and dump() without arguments
// adds no blanks, the result depends on the values alone and not on how the sender laid out the
// file.
Mac mac_over(const Json& without_hmac, std::string_view key) {
    return hmac_sha256(key, without_hmac.dump());
}

// A refusal, thrown by the checks below and caught by read_packet.
struct Refused {
    std::string why;
};

// The reference points into `object`, so it holds only while that document lives. A missing member
// ends the whole read by a throw; callers need no check of their own.
const Json& member(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) throw Refused{std::string("it has no \"") + name + "\""};
    return *it;
}

// Takes a member only if it is stored as an integer, so 3.0 is refused, and only from `low` to
// `high`, both ends included.
i64 integer(const Json& object, const char* name, i64 low, i64 high) {
    const Json& v = member(object, name);
    if (!v.is_number_integer())
        throw Refused{std::string("\"") + name + "\" is not a whole number"};
    // The parser keeps non-negative numbers as unsigned 64-bit values, so they are compared as
    // such: 9223372036854775808 read as an i64 would turn negative and could slip under `high`. A
    // negative `low` is raised to 0 before its cast, or it would wrap to a huge bound and refuse
    // every non-negative value.
    const bool in_range =
        v.is_number_unsigned()
            ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(high) &&
                  v.get<std::uint64_t>() >= static_cast<std::uint64_t>(std::max<i64>(low, 0))
            : v.get<i64>() >= low && v.get<i64>() <= high;
    if (!in_range) {
        throw Refused{std::string("\"") + name + "\" is " + v.dump() + ", out of its range " +
                      std::to_string(low) + " to " + std::to_string(high)};
    }
    return v.get<i64>();
}

const std::string& text(const Json& object, const char* name) {
    const Json& v = member(object, name);
    if (!v.is_string()) throw Refused{std::string("\"") + name + "\" is not a text"};
    return v.get_ref<const std::string&>();
}

// A name as code page 437: at most 40 bytes of it.
std::string name_text(const Json& object, const char* name) {
    char32_t refused = 0;
    const std::optional<std::string> cp437 = utf8_to_cp437(text(object, name), refused);
    // A character with no place in the code page refuses the packet instead of being replaced, and
    // the message names its code point, such as U+20AC for the euro sign.
    if (!cp437) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(refused));
        throw Refused{std::string("\"") + name + "\" holds " + code +
                      ", which code page 437 does not hold"};
    }
    // The limit is counted after the conversion, where a character is one byte. An "é" takes two
    // bytes in UTF-8 but counts once here.
    if (cp437->size() > kLeagueNameLimit)
        throw Refused{std::string("\"") + name + "\" is longer than 40 characters"};
    return *cp437;
}

// A board's name: a name without control characters, as `league host` and `join` take it.
std::string board_text(const Json& object, const char* name) {
    std::string cp437 = name_text(object, name);
    if (!is_board_name(cp437))
        throw Refused{std::string("\"") + name + "\" is empty or holds a control character"};
    return cp437;
}

std::string night_text(const Json& object, const char* name) {
    const std::string& night = text(object, name);
    if (!iso_day_number(night)) throw Refused{std::string("\"") + name + "\" is not a date"};
    return night;
}

std::string moment_text(const Json& object, const char* name) {
    const std::string& moment = text(object, name);
    if (!is_utc_text(moment))
        throw Refused{std::string("\"") + name + "\" is not a UTC time YYYY-MM-DDTHH:MM:SSZ"};
    return moment;
}

// The limit is checked before the caller walks the list, so an overlong list is refused without
// building any of its entries.
const Json& array(const Json& object, const char* name, std::size_t limit) {
    const Json& v = member(object, name);
    if (!v.is_array()) throw Refused{std::string("\"") + name + "\" is not a list"};
    if (v.size() > limit) {
        throw Refused{std::string("\"") + name + "\" holds " + std::to_string(v.size()) +
                      ", more than " + std::to_string(limit)};
    }
    return v;
}

// In a scores packet the node comes from the sender and the rank stays 0, whatever the entry
// itself may say about them. In a table both are required, with a rank of at most 1000 * 20 =
// 20000, one for each slot of the largest league.
LeagueEmpire empire_of(const Json& j, PacketKind kind, int sender) {
    if (!j.is_object()) throw Refused{"an empire is not an object"};
    LeagueEmpire e;
    e.node =
        kind == PacketKind::kTable ? static_cast<int>(integer(j, "node", 1, kMaxNode)) : sender;
    e.slot = static_cast<int>(integer(j, "slot", 1, 20));
    e.empire = name_text(j, "empire");
    e.score = integer(j, "score", 0, kMaxValue);
    e.planets = integer(j, "planets", 0, kMaxValue);
    e.population = integer(j, "population", 0, kMaxValue);
    if (kind == PacketKind::kTable) e.rank = integer(j, "rank", 1, i64{kMaxBoards} * 20);
    return e;
}

// Thrown by the parser's callback: the packet nests deeper than a packet does.
struct TooDeep {};

// The order of the checks matters. Only what is needed to find the key is read before the HMAC is
// verified: format, league, receiver and sender. Everything after that point was written by a
// holder of the key, but is still checked for range and consistency.
Packet packet_of(const Json& j, const PacketReader& reader) {
    Packet p;
    // The range is wide on purpose of the message: a packet of format 2 is told that its version
    // is not the one read here, not that a number is out of range.
    const i64 format = integer(j, "format", 0, kMaxSequence);
    if (format != kLeagueFormat) {
        throw Refused{"it is of format version " + std::to_string(format) + ", not " +
                      std::to_string(kLeagueFormat) + ", the one this KVDATA reads"};
    }
    p.league = text(j, "league");
    if (p.league != reader.league) {
        throw Refused{"it is of the league " + Json(p.league).dump() + ", not this board's " +
                      reader.league};
    }
    p.receiver = static_cast<int>(integer(j, "receiver", 0, kMaxSequence));
    if (p.receiver != reader.node) {
        throw Refused{"it is for node " + std::to_string(p.receiver) + ", not this board (node " +
                      std::to_string(reader.node) + ")"};
    }
    p.sender = static_cast<int>(integer(j, "sender", 1, kMaxNode));
    // The sender is still only a claim here. It picks the key, and as it is itself under the HMAC,
    // a wrong claim fails the comparison below.
    const std::optional<std::string> key = reader.key_of(p.sender);
    if (!key)
        throw Refused{"its sender, node " + std::to_string(p.sender) +
                      ", is not a board this board takes packets from"};
    const Json& given = member(j, "hmac");
    const std::optional<Mac> mac =
        given.is_string() ? mac_of_hex(given.get<std::string>()) : std::nullopt;
    if (!mac) throw Refused{"its \"hmac\" is not 64 lower-case hexadecimal digits"};
    // The code cannot cover itself, so it is removed from a copy. Members this reader does not
    // know stay in the copy and count towards the HMAC, so a packet with an extra member verifies
    // if its sender signed it.
    Json rest = j;
    rest.erase("hmac");
    if (!same_mac(*mac, mac_over(rest, *key))) {
        throw Refused{
            "its HMAC does not verify: it was changed on the way, or made with another key"};
    }
    const std::string& kind = text(j, "kind");
    if (kind != kKinds[0] && kind != kKinds[1])
        throw Refused{"its kind is neither scores nor table"};
    p.kind = kind == kKinds[0] ? PacketKind::kScores : PacketKind::kTable;
    if (p.kind != reader.accepts) {
        throw Refused{std::string("it is a ") + kind + " packet, which only " +
                      (p.kind == PacketKind::kScores ? "the hub" : "a member") + " takes"};
    }
    p.sequence = integer(j, "sequence", 1, kMaxSequence);
    p.made = moment_text(j, "made");
    p.board = board_text(j, "board");
    p.night = night_text(j, "night");
    // A scores packet has one entry per slot, so 20 at most. A table has the 100 leaders plus up
    // to 20 empires of the receiver, 120 in all.
    const std::size_t limit = p.kind == PacketKind::kScores ? 20 : kTableLeaders + 20;
    // Keyed by node and slot together, since slot 3 may occur on many boards in a table. In a
    // scores packet the node is the same throughout, so the slot alone decides.
    std::set<std::pair<int, int>> seen;
    for (const Json& e : array(j, "empires", limit)) {
        p.empires.push_back(empire_of(e, p.kind, p.sender));
        if (!seen.insert({p.empires.back().node, p.empires.back().slot}).second)
            throw Refused{"it holds one slot twice"};
    }
    if (p.kind == PacketKind::kTable) {
        std::set<int> nodes;
        for (const Json& b : array(j, "boards", kMaxBoards)) {
            if (!b.is_object()) throw Refused{"a board is not an object"};
            LeagueBoard board{static_cast<int>(integer(b, "node", 1, kMaxNode)),
                              board_text(b, "board"), night_text(b, "night"),
                              moment_text(b, "received")};
            if (!nodes.insert(board.node).second) throw Refused{"it holds one board twice"};
            p.boards.push_back(std::move(board));
        }
        // Runs after both lists are read, because the empires come first and their nodes can only
        // be looked up once the boards are known. The reverse is allowed: a board may have no
        // empire in the table.
        for (const LeagueEmpire& e : p.empires) {
            if (!nodes.count(e.node)) throw Refused{"an empire's node is not among its boards"};
        }
    }
    return p;
}

}  // namespace

// Writes the high four bits first, the order mac_of_hex reads: 163 gives "a3".
std::string mac_text(const Mac& mac) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : mac) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Both numbers are cut to 16 bits, so the name is always 12 characters and fits the buffer.
// Sequence 65548 gives the same "000C" as sequence 12.
std::string packet_name(int sender, i64 sequence) {
    char name[16];
    std::snprintf(name, sizeof name, "%04X%04X.KVL", static_cast<unsigned>(sender) & 0xFFFF,
                  static_cast<unsigned>(sequence & 0xFFFF));
    return name;
}

// The length is tested first, which keeps the index of the dot and the cut at 9 within the text.
bool is_packet_name(std::string_view name) {
    if (name.size() != 12 || name[8] != '.') return false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    std::string ext(name.substr(9));
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == "KVL";
}

// The canonical texts are put together by hand, member by member in the order of their names,
// each value as dump() writes it: a hub's sync writes hundreds of tables of hundreds of boards,
// and building a document of objects for each would cost far more than the text (the tests hold
// these texts to dump()'s own).
std::string empires_text(const Packet& p) {
    // A size above 1 means an entry already follows the bracket, so a comma is due. An empty list
    // gives "[]". A new member must go in at its place in the sorted order, or the receiver's
    // dump() differs and the HMAC fails.
    std::string out = "[";
    for (const LeagueEmpire& e : p.empires) {
        if (out.size() > 1) out += ',';
        out += "{\"empire\":" + Json(cp437_to_utf8(e.empire)).dump();
        if (p.kind == PacketKind::kTable) out += ",\"node\":" + std::to_string(e.node);
        out += ",\"planets\":" + std::to_string(e.planets) +
               ",\"population\":" + std::to_string(e.population);
        if (p.kind == PacketKind::kTable) out += ",\"rank\":" + std::to_string(e.rank);
        out +=
            ",\"score\":" + std::to_string(e.score) + ",\"slot\":" + std::to_string(e.slot) + "}";
    }
    return out + "]";
}

std::string boards_text(const std::vector<LeagueBoard>& boards) {
    std::string out = "[";
    for (const LeagueBoard& b : boards) {
        if (out.size() > 1) out += ',';
        // "night" comes before "node" as 'i' sorts before 'o'. Names are converted to UTF-8 first,
        // because dump() throws on bytes that are not valid UTF-8.
        out += "{\"board\":" + Json(cp437_to_utf8(b.board)).dump() +
               ",\"night\":" + Json(b.night).dump() + ",\"node\":" + std::to_string(b.node) +
               ",\"received\":" + Json(b.received).dump() + "}";
    }
    return out + "]";
}

std::string packet_text(const Packet& p, std::string_view key, std::string_view boards) {
    auto text = [](const std::string& v) { return Json(v).dump(); };
    std::string body = "{\"board\":" + text(cp437_to_utf8(p.board));
    if (p.kind == PacketKind::kTable) {
        body += ",\"boards\":";
        // Empty can only mean that no text was handed in, since a table without boards is still
        // "[]". A text handed in is used as it stands and not compared with p.boards.
        if (boards.empty()) {
            body += boards_text(p.boards);
        } else {
            body += boards;
        }
    }
    body += ",\"empires\":" + empires_text(p) + ",\"format\":" + std::to_string(kLeagueFormat) +
            ",\"kind\":" + text(kKinds[p.kind == PacketKind::kScores ? 0 : 1]) +
            ",\"league\":" + text(p.league) + ",\"made\":" + text(p.made) +
            ",\"night\":" + text(p.night) + ",\"receiver\":" + std::to_string(p.receiver) +
            ",\"sender\":" + std::to_string(p.sender) +
            ",\"sequence\":" + std::to_string(p.sequence) + "}";
    // The HMAC is taken over the closed object, brace included, because that is what the receiver
    // dumps. The brace is then removed to let "hmac" in at the end. Its place out of sorted order
    // does no harm, as the receiver parses the file and removes that member, and the line end is
    // not covered.
    const std::string mac = mac_text(hmac_sha256(key, body));
    body.pop_back();
    return body + ",\"hmac\":\"" + mac + "\"}\n";
}

PacketRead read_packet(std::string_view bytes, const PacketReader& reader) {
    PacketRead r;
    if (bytes.size() > kPacketLimit) {
        r.refusal = "it is larger than 256 KiB";
        return r;
    }
    Json j;
    try {
        // A packet is an object of lists of objects: nothing nests deeper than three.
        j = Json::parse(bytes, [](int depth, Json::parse_event_t, Json&) {
            if (depth > 3) throw TooDeep{};
            return true;
        });
    } catch (const TooDeep&) {
        r.refusal = "it is not a league packet: its JSON nests deeper than a packet's";
        return r;
    } catch (const Json::exception&) {
        r.refusal = "it is not JSON in UTF-8";
        return r;
    }
    if (!j.is_object()) {
        r.refusal = "it is not a league packet: not a JSON object";
        return r;
    }
    try {
        r.packet = packet_of(j, reader);
        // Reached only when packet_of has returned, so "hmac" is known to be 64 valid digits and
        // the optional holds a value. After a refusal the packet stays empty and the code stays
        // zeros.
        r.mac = *mac_of_hex(j["hmac"].get<std::string>());
    } catch (const Refused& e) {
        r.refusal = e.why;
    }
    return r;
}

std::string utc_text(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds t{std::chrono::seconds(seconds)};
    // Rounds down, not towards zero, so moments before 1970 work too: -1 second falls on the day
    // 1969-12-31 with 86399 seconds left, which is 23:59:59.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return text;
}

bool is_utc_text(std::string_view t) {
    if (t.size() != 20 || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z')
        return false;
    if (!iso_day_number(t.substr(0, 10))) return false;
    auto two = [&](std::size_t at, int high) {
        if (!std::isdigit(static_cast<unsigned char>(t[at])) ||
            !std::isdigit(static_cast<unsigned char>(t[at + 1])))
            return false;
        return (t[at] - '0') * 10 + (t[at + 1] - '0') <= high;
    };
    // Hours end at 23 and minutes at 59, but seconds may be 60, which a leap second needs.
    return two(11, 23) && two(14, 59) && two(17, 60);
}

bool is_board_name(std::string_view cp437) {
    if (cp437.empty() || cp437.size() > kLeagueNameLimit) return false;
    return std::none_of(cp437.begin(), cp437.end(), [](char c) {
        // Where char is signed, the bytes from 128 up are negative and would count as below 32.
        // Without the cast a name with "é", byte 130, would be refused.
        const auto b = static_cast<unsigned char>(c);
        return b < 32 || b == 127;
    });
}

bool is_league_name(std::string_view name) {
    if (name.empty() || name.size() > kLeagueNameLimit) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

}  // namespace kv

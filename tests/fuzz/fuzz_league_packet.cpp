// The league's packet reader on any bytes, as a mailer may leave them in the inbound folder:
// read by a hub that takes scores from node 2, and by node 2 that takes tables from the hub.
// Each input is read as it is and, when it is a JSON object, again signed with the right key,
// so that the checks past the HMAC are reached too.
//
// Reading never faults. A packet taken is within every range the reader promises, and written
// again and read back it is the same packet, byte for byte.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "datatool/league_hmac.h"
#include "datatool/league_packet.h"

using namespace kv;

namespace {

constexpr const char* kKey = "fuzzing-key-of-node-2";

void check(bool rule) {
    if (!rule) std::abort();
}

void read_as(std::string_view bytes, PacketKind kind) {
    PacketReader reader;
    reader.league = "ORION";
    reader.node = kind == PacketKind::kScores ? 1 : 2;
    reader.accepts = kind;
    reader.key_of = [kind](int sender) -> std::optional<std::string> {
        if (sender == (kind == PacketKind::kScores ? 2 : 1)) return std::string(kKey);
        return std::nullopt;
    };
    const PacketRead read = read_packet(bytes, reader);
    if (!read.packet) {
        check(!read.refusal.empty());
        return;
    }
    const Packet& p = *read.packet;
    check(bytes.size() <= kPacketLimit);
    check(p.kind == kind && p.league == "ORION" && p.receiver == reader.node);
    check(p.empires.size() <= (kind == PacketKind::kScores ? 20u : kTableLeaders + 20u));
    for (const LeagueEmpire& e : p.empires) {
        check(e.slot >= 1 && e.slot <= 20 && e.node >= 1 && e.node <= kMaxNode);
        check(e.score >= 0 && e.score <= kMaxValue && e.planets >= 0 && e.planets <= kMaxValue);
        check(e.population >= 0 && e.population <= kMaxValue);
        check(e.empire.size() <= kLeagueNameLimit);
    }
    check(p.boards.size() <= static_cast<std::size_t>(kMaxBoards));
    for (const LeagueBoard& b : p.boards) check(b.board.size() <= kLeagueNameLimit);
    const std::string again = packet_text(p, kKey);
    const PacketRead reread = read_packet(again, reader);
    check(reread.packet.has_value());
    check(packet_text(*reread.packet, kKey) == again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const PacketKind kind : {PacketKind::kScores, PacketKind::kTable}) read_as(bytes, kind);
    if (size > kPacketLimit) return 0;
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(bytes, [](int depth, nlohmann::json::parse_event_t,
                                            nlohmann::json&) { return depth <= 3; });
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    if (!j.is_object()) return 0;
    j.erase("hmac");
    const std::string mac = mac_text(hmac_sha256(kKey, j.dump()));
    j["hmac"] = mac;
    const std::string signed_bytes = j.dump();
    for (const PacketKind kind : {PacketKind::kScores, PacketKind::kTable})
        read_as(signed_bytes, kind);
    return 0;
}

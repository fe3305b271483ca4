// A game directory for the data tool's tests: record files filled with every kind of value,
// and the tool run on it in this process with its streams captured.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "datatool/driver.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace kv::test {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool in this process. A game held by another program is not waited for unless
// `lock_wait` says so (the program waits 10 seconds: tests/datatool/program_test.cpp).
inline ToolRun run_tool(const TempGameDir& t, std::vector<std::string> args,
                        const std::string& input = "",
                        std::chrono::milliseconds lock_wait = std::chrono::milliseconds(0)) {
    std::istringstream in(input);
    std::ostringstream out, err;
    DataSession session{t.dir(), in, out, err, Charset::kUtf8, nullptr, lock_wait};
    ToolRun run;
    run.status = run_data_tool(session, args);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// `KVDATA integrate ARGS...` in this process on the game in `game` (which need not exist), with
// `program` as the running KVDATA's own file.
inline ToolRun run_integrate(const std::filesystem::path& game,
                             std::optional<std::filesystem::path> program,
                             std::vector<std::string> args) {
    GameDir dir(game);
    std::istringstream in;
    std::ostringstream out, err;
    DataSession session{dir, in, out, err};
    session.program = std::move(program);
    args.insert(args.begin(), "integrate");
    ToolRun run;
    run.status = run_data_tool(session, args);
    run.out = out.str();
    run.err = err.str();
    return run;
}

inline std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// The little-endian bytes of a double's bit pattern, given as the 64-bit integer.
inline std::string real_bytes(std::uint64_t bits) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (8 * i));
    return s;
}

// Offsets in KVUSER.DAT of slot `slot`'s record.
inline std::size_t slot_base(int slot) {
    return static_cast<std::size_t>(slot - 1) * 362;
}

// A game whose files hold every kind of value: random bytes everywhere (reserved stretches,
// NaNs of any payload, control bytes in text), then, in chosen places, text in code page 437
// letters and box characters, NUL bytes and blanks inside text, the special reals, the integer
// extremes, and bytes beyond the records of every file.
inline void fill_every_kind(const TempGameDir& t, unsigned seed = 1) {
    std::string players = random_bytes(20 * 362, seed) + "tail of the player file";
    auto put_at = [](std::string& s, std::size_t at, const std::string& bytes) {
        s.replace(at, bytes.size(), bytes);
    };
    // Slot 1: "Ärne ╔═╗" and NULs inside its name; an empire name ending in blanks.
    put_at(players, slot_base(1) + 2,
           std::string("\x8E"
                       "rne \xC9\xCD\xBB") +
               std::string(2, '\0') + " x" + std::string(8, ' '));
    std::string empire = "The \xB0\xB1\xB2 Realm";
    empire.resize(40, ' ');
    put_at(players, slot_base(1) + 234, empire);
    const std::uint64_t reals[] = {
        0x7FF8000000000001,  // quiet NaN with a payload
        0xFFF0000000000000,  // minus infinity
        0x8000000000000000,  // negative zero
        0x0000000000000001,  // the smallest subnormal
        0x000FFFFFFFFFFFFF,  // the largest subnormal
        0x7FEFFFFFFFFFFFFF,  // the largest double
        0x3FB999999999999A,  // 0.1
        0x7FF0000000000000,  // infinity
        0x7FF4000000000000,  // signalling NaN
        0x0000000000000000,
    };
    for (int slot = 1; slot <= 10; ++slot) {
        put_at(players, slot_base(slot) + 278, real_bytes(reals[slot - 1]));
    }
    put_at(players, slot_base(2) + 306, std::string("\xFF\xFF\xFF\x7F", 4));  // credits 2^31-1
    put_at(players, slot_base(3) + 306, std::string("\x00\x00\x00\x80", 4));  // -2^31
    put_at(players, slot_base(2) + 358, std::string("\xFF\x7F", 2));          // 32767
    put_at(players, slot_base(3) + 358, std::string("\x00\x80", 2));          // -32768
    t.put("KVUSER.DAT", players);
    std::string game = random_bytes(435, seed + 1) + std::string("\0\x01\x02", 3);
    put_at(game, 58, real_bytes(0x8000000000000001));  // the smallest negative subnormal
    t.put("GAME.DAT", game);
    t.put("KVTREAT.DAT", random_bytes(1600, seed + 2) + "\r\n");
    t.put("GALLOT.DAT", random_bytes(2002, seed + 3) + random_bytes(6, seed + 4));
    t.put("GAME.CFG",
          "C:\\BBS\\SC\x8E"
          "RE\r\nDORINFO1.DEF\r\n");
}

}  // namespace kv::test

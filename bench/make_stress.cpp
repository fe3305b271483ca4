// make_stress DIR [--queue N] [--taps N] [--pick8 N] [--jackpot N] [--lotto N] [--tap-bytes N]
//                 [--open-quote N]
// writes a stress game into DIR (created when missing); see stress_game.h.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/stress_game.h"

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr,
                     "usage: make_stress DIR [--queue N] [--taps N] [--pick8 N] [--jackpot N]"
                     " [--lotto N] [--tap-bytes N] [--open-quote N]\n");
        return 2;
    }
    kv::bench::StressSizes sizes;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string_view opt = argv[i];
        long value = std::strtol(argv[i + 1], nullptr, 10);
        if (opt == "--queue") {
            sizes.queue = value;
        } else if (opt == "--taps") {
            sizes.taps = value;
        } else if (opt == "--pick8") {
            sizes.pick8 = value;
        } else if (opt == "--jackpot") {
            sizes.jackpot = value;
        } else if (opt == "--lotto") {
            sizes.lotto_per_player = static_cast<int>(value);
        } else if (opt == "--tap-bytes") {
            sizes.tap_bytes = value;
        } else if (opt == "--open-quote") {
            sizes.open_quote_bytes = value;
        } else {
            std::fprintf(stderr, "make_stress: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    try {
        std::filesystem::create_directories(argv[1]);
        kv::GameDir dir(argv[1]);
        kv::bench::make_stress_game(dir, sizes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_stress: %s\n", e.what());
        return 1;
    }
    return 0;
}

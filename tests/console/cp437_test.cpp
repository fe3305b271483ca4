#include "console/cp437.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Every byte survives the way to UTF-8 and back; control bytes stay controls.
TEST(Cp437Text, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = cp437_to_utf8(all);
    char32_t refused = 0;
    EXPECT_EQ(utf8_to_cp437(utf8, refused), all);
    EXPECT_EQ(cp437_to_utf8(std::string("\0\x01\x1B\x7F", 4)), std::string("\0\x01\x1B\x7F", 4));
    EXPECT_EQ(cp437_to_utf8("\x8E\xC9\xCD\xBB\xFF"), "\u00C4\u2554\u2550\u2557\u00A0");
}

TEST(Cp437Text, GlyphsOfControlBytesAreTakenAndOtherCharactersRefused) {
    struct Case {
        std::string utf8;
        std::optional<std::string> bytes;
        char32_t refused;
    };
    const Case cases[] = {
        {"\u263A\u2302", std::string("\x01\x7F"), 0},  // smiling face, house
        {"caf\u00E9 \u2591", std::string("caf\x82 \xB0"), 0},
        {"\u20AC", std::nullopt, 0x20AC},
        {"a\U0001F600", std::nullopt, 0x1F600},
        {"\xC3", std::nullopt, 0xFFFD},   // cut short
        {"\xC3x", std::nullopt, 0xFFFD},  // broken
        {"\xFF", std::nullopt, 0xFFFD},   // no character starts so
    };
    for (const Case& c : cases) {
        char32_t refused = 0;
        EXPECT_EQ(utf8_to_cp437(c.utf8, refused), c.bytes) << c.utf8;
        if (!c.bytes) {
            EXPECT_EQ(refused, c.refused) << c.utf8;
        }
    }
}

}  // namespace
}  // namespace kv

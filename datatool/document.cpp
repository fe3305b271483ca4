#include "datatool/document.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "console/cp437.h"

namespace kv {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kTopFields[] = {"format",  "version",  "config",     "game",
                                           "players", "treaties", "lotto_pool", "beyond_records"};
constexpr std::string_view kConfigFields[] = {"score_path", "dorinfo_path"};
constexpr std::string_view kPoolFields[] = {"next_ticket", "codes"};

// ---- writing ----------------------------------------------------------------------------

ordered_json value_of(i16 v) {
    return v;
}
ordered_json value_of(i32 v) {
    return v;
}
ordered_json value_of(double v) {
    return real_value(v);
}
template <std::size_t N>
ordered_json value_of(const FixedText<N>& text) {
    return cp437_to_utf8(text.text());
}
template <std::size_t N>
ordered_json value_of(const std::array<std::uint8_t, N>& raw) {
    return hex_text(raw.data(), N);
}

template <typename Rec>
ordered_json record_object(const Rec& rec) {
    ordered_json object = ordered_json::object();
    for_each_field(rec, [&](std::string_view name, std::size_t, const auto& value) {
        object[std::string(name)] = value_of(value);
    });
    return object;
}

// ---- reading ----------------------------------------------------------------------------

[[noreturn]] void refuse(const std::string& place, const std::string& what) {
    throw DocumentError(place + ": " + what);
}

std::string member_place(const std::string& place, std::string_view name) {
    return place.empty() ? std::string(name) : place + "." + std::string(name);
}
std::string index_place(const std::string& place, std::size_t index) {
    return place + "[" + std::to_string(index) + "]";
}

std::string kind_of(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return "a boolean";
        default:
            return "a number";
    }
}

// An object with exactly these fields: an unknown one is named first, as it is most often a
// misspelling of the one then missing.
void expect_fields(const json& j, const std::string& place,
                   const std::vector<std::string_view>& names) {
    if (!j.is_object())
        refuse(place.empty() ? "document" : place, "an object is expected, not " + kind_of(j));
    for (const auto& item : j.items()) {
        if (std::find(names.begin(), names.end(), item.key()) == names.end()) {
            refuse(member_place(place, item.key()), "unknown field");
        }
    }
    for (std::string_view name : names) {
        if (!j.contains(name)) refuse(member_place(place, name), "missing");
    }
}

const json& expect_array(const json& j, const std::string& place, std::size_t count,
                         std::string_view what) {
    if (!j.is_array()) refuse(place, "an array is expected, not " + kind_of(j));
    if (j.size() != count) {
        refuse(place, std::to_string(j.size()) + " " + std::string(what) + ", " +
                          std::to_string(count) + " expected");
    }
    return j;
}

template <typename Int>
Int read_int(const json& j, const std::string& place) {
    constexpr int bits = static_cast<int>(sizeof(Int)) * 8;
    auto beyond = [&]() -> Int {
        refuse(place, j.dump() + " is beyond a " + std::to_string(bits) + "-bit field");
    };
    constexpr auto lo = std::numeric_limits<Int>::min();
    constexpr auto hi = std::numeric_limits<Int>::max();
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(hi) ? beyond() : static_cast<Int>(u);
    }
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        return v < lo || v > hi ? beyond() : static_cast<Int>(v);
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (std::isfinite(d) && d != std::floor(d))
            refuse(place, j.dump() + " is not a whole number");
        return !(d >= lo && d <= hi) ? beyond() : static_cast<Int>(d);
    }
    refuse(place, "a whole number is expected, not " + kind_of(j));
}

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Hexadecimal text as bytes; `size` is the number of bytes asked for, or none for any.
std::vector<std::uint8_t> read_hex(const json& j, const std::string& place,
                                   std::optional<std::size_t> size) {
    if (!j.is_string())
        refuse(place, "a string of hexadecimal digits is expected, not " + kind_of(j));
    const auto& text = j.get_ref<const std::string&>();
    if (size && text.size() != 2 * *size) {
        refuse(place, std::to_string(2 * *size) + " hexadecimal digits (" + std::to_string(*size) +
                          " bytes) expected, not " + std::to_string(text.size()));
    }
    if (text.size() % 2 != 0) refuse(place, "an odd number of hexadecimal digits");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
        if (!hi || !lo)
            refuse(place, "\"" + text.substr(hi ? i + 1 : i, 1) + "\" is not a hexadecimal digit");
        bytes.push_back(static_cast<std::uint8_t>(*hi * 16 + *lo));
    }
    return bytes;
}

// Text in code page 437, of at most `width` characters when a width is given.
std::string read_text(const json& j, const std::string& place, std::optional<std::size_t> width) {
    if (!j.is_string()) refuse(place, "a string is expected, not " + kind_of(j));
    char32_t refused = 0;
    const auto bytes = utf8_to_cp437(j.get_ref<const std::string&>(), refused);
    if (!bytes) {
        std::string shown;
        append_utf8(shown, refused);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(refused));
        refuse(place, "the character \"" + shown + "\" (" + code + ") is not in code page 437");
    }
    if (width && bytes->size() > *width) {
        refuse(place, std::to_string(bytes->size()) + " characters do not fit a field of " +
                          std::to_string(*width));
    }
    return *bytes;
}

void read_value(const json& j, const std::string& place, i16& v) {
    v = read_int<i16>(j, place);
}
void read_value(const json& j, const std::string& place, i32& v) {
    v = read_int<i32>(j, place);
}
void read_value(const json& j, const std::string& place, double& v) {
    if (j.is_number()) {
        v = j.get<double>();
        if (!std::isfinite(v)) refuse(place, "the number is beyond a real field");
        return;
    }
    if (!j.is_string()) {
        refuse(place,
               "a number or the 16 hexadecimal digits of a real's 8 bytes is expected, not " +
                   kind_of(j));
    }
    const auto bytes = read_hex(j, place, 8);
    std::array<std::uint8_t, 8> raw{};
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    RecordCursor(raw).read_real(0, v);
}
template <std::size_t N>
void read_value(const json& j, const std::string& place, FixedText<N>& text) {
    text = read_text(j, place, N);
}
template <std::size_t N>
void read_value(const json& j, const std::string& place, std::array<std::uint8_t, N>& raw) {
    const auto bytes = read_hex(j, place, N);
    std::copy(bytes.begin(), bytes.end(), raw.begin());
}

template <typename Rec>
std::vector<std::string_view> field_names() {
    std::vector<std::string_view> names;
    Rec rec;
    for_each_field(rec, [&](std::string_view name, std::size_t, auto&) { names.push_back(name); });
    return names;
}

template <typename Rec>
Rec read_record(const json& j, const std::string& place) {
    expect_fields(j, place, field_names<Rec>());
    Rec rec;
    for_each_field(rec, [&](std::string_view name, std::size_t, auto& value) {
        read_value(j.at(std::string(name)), member_place(place, name), value);
    });
    return rec;
}

// A path of GAME.CFG: one that the file can give back as it was written.
std::string read_path(const json& j, const std::string& place) {
    std::string path = read_text(j, place, std::nullopt);
    if (path.find_first_of("\r\n") != std::string::npos) {
        refuse(place, "a line end cannot stand in a path");
    }
    if (path.find('"') != std::string::npos) refuse(place, "a double quote cannot stand in a path");
    if (path.find('\x1A') != std::string::npos) {
        refuse(place, "a Ctrl-Z (end of text) cannot stand in a path");
    }
    return path;
}

// The parser's callback: follows where in the document it is, to name a field that appears
// twice in one object (the parser would keep only the last).
class DuplicateFinder {
  public:
    bool operator()(int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                frames_.push_back({false, 0, {}, {}});
                break;
            case json::parse_event_t::array_start:
                frames_.push_back({true, 0, {}, {}});
                break;
            case json::parse_event_t::key: {
                Frame& f = frames_.back();
                f.key = parsed.get<std::string>();
                if (!f.keys.insert(f.key).second && !duplicate)
                    duplicate = place() + ": the field appears twice";
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                frames_.pop_back();
                next_element();
                break;
            case json::parse_event_t::value:
                next_element();
                break;
        }
        return true;
    }
    std::optional<std::string> duplicate;

  private:
    struct Frame {
        bool array;
        std::size_t index;
        std::string key;
        std::set<std::string> keys;
    };
    void next_element() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    }
    std::string place() const {
        std::string p;
        for (const Frame& f : frames_)
            p = f.array ? index_place(p, f.index) : member_place(p, f.key);
        return p;
    }
    std::vector<Frame> frames_;
};

}  // namespace

std::string hex_text(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

ordered_json real_value(double value) {
    if (std::isfinite(value) && !(value == 0 && std::signbit(value))) return value;
    std::array<std::uint8_t, 8> bytes{};
    RecordCursor(bytes).write_real(0, value);
    return hex_text(bytes.data(), bytes.size());
}

ordered_json to_document(const GameRecords& files) {
    ordered_json doc = ordered_json::object();
    doc["format"] = kDocumentFormat;
    doc["version"] = kDocumentVersion;
    doc["config"] = {{"score_path", cp437_to_utf8(files.config.score_path)},
                     {"dorinfo_path", cp437_to_utf8(files.config.dorinfo_path)}};
    doc["game"] = record_object(files.game);
    ordered_json& players = doc["players"] = ordered_json::array();
    for (int slot = 1; slot <= kSlotCount; ++slot)
        players.push_back(record_object(files.players[slot]));
    ordered_json& treaties = doc["treaties"] = ordered_json::array();
    for (int i = 1; i <= kSlotCount; ++i) {
        ordered_json row = ordered_json::array();
        for (int j = 1; j <= kSlotCount; ++j) row.push_back(record_object(files.treaties.at(i, j)));
        treaties.push_back(std::move(row));
    }
    doc["lotto_pool"] = {{"next_ticket", files.lotto_pool.next_ticket},
                         {"codes", files.lotto_pool.codes}};
    ordered_json& beyond = doc["beyond_records"] = ordered_json::object();
    for (RecordFile file : kRecordFiles) {
        const auto& tail = files.beyond[static_cast<std::size_t>(file)];
        beyond[file_name(file)] = hex_text(tail.data(), tail.size());
    }
    return doc;
}

GameRecords from_document(const json& doc) {
    expect_fields(doc, "", {std::begin(kTopFields), std::end(kTopFields)});
    const json& format = doc["format"];
    if (!format.is_string() || format.get<std::string>() != kDocumentFormat) {
        refuse("format", format.dump() + " is not a Korvane game document (\"" +
                             std::string(kDocumentFormat) + "\")");
    }
    if (doc["version"] != kDocumentVersion) {
        refuse("version", doc["version"].dump() + " is not a version this KVDATA reads (" +
                              std::to_string(kDocumentVersion) + ")");
    }
    GameRecords files;
    const json& config = doc["config"];
    expect_fields(config, "config", {std::begin(kConfigFields), std::end(kConfigFields)});
    files.config.score_path = read_path(config["score_path"], "config.score_path");
    files.config.dorinfo_path = read_path(config["dorinfo_path"], "config.dorinfo_path");

    files.game = read_record<GameRecord>(doc["game"], "game");

    const json& players = expect_array(doc["players"], "players", kSlotCount, "players");
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const auto k = static_cast<std::size_t>(slot - 1);
        files.players[slot] = read_record<PlayerRecord>(players[k], index_place("players", k));
    }

    const json& rows = expect_array(doc["treaties"], "treaties", kSlotCount, "rows");
    for (int i = 1; i <= kSlotCount; ++i) {
        const std::string row_place = index_place("treaties", static_cast<std::size_t>(i - 1));
        const json& row =
            expect_array(rows[static_cast<std::size_t>(i - 1)], row_place, kSlotCount, "elements");
        for (int j = 1; j <= kSlotCount; ++j) {
            const auto k = static_cast<std::size_t>(j - 1);
            files.treaties.at(i, j) = read_record<TreatyElement>(row[k], index_place(row_place, k));
        }
    }

    const json& pool = doc["lotto_pool"];
    expect_fields(pool, "lotto_pool", {std::begin(kPoolFields), std::end(kPoolFields)});
    files.lotto_pool.next_ticket = read_int<i16>(pool["next_ticket"], "lotto_pool.next_ticket");
    const json& codes = expect_array(pool["codes"], "lotto_pool.codes", kPoolTickets, "codes");
    for (std::size_t t = 0; t < files.lotto_pool.codes.size(); ++t) {
        files.lotto_pool.codes[t] = read_int<i16>(codes[t], index_place("lotto_pool.codes", t));
    }

    const json& beyond = doc["beyond_records"];
    std::vector<std::string_view> names;
    for (RecordFile file : kRecordFiles) names.push_back(file_name(file));
    expect_fields(beyond, "beyond_records", names);
    for (RecordFile file : kRecordFiles) {
        files.beyond[static_cast<std::size_t>(file)] =
            read_hex(beyond[file_name(file)],
                     "beyond_records[\"" + std::string(file_name(file)) + "\"]", std::nullopt);
    }
    return files;
}

GameRecords from_document_text(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        throw DocumentError("the input is empty: no document");
    }
    DuplicateFinder finder;
    json doc;
    try {
        doc = json::parse(text.begin(), text.end(), std::ref(finder));
    } catch (const json::exception& e) {  // a syntax error, or a number beyond a double
        std::string what = e.what();
        if (auto end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
        throw DocumentError("not a JSON document: " + what);
    }
    if (finder.duplicate) throw DocumentError(*finder.duplicate);
    return from_document(doc);
}

}  // namespace kv

#include "fuzz/fuzz_support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "gamedata/game_record.h"
#include "gamedata/player_record.h"

namespace kv::fuzz {

void fail(std::string_view what) {
    std::fprintf(stderr, "BROKEN RULE: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

namespace {

bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > 12) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return name != "." && name != "..";
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

constexpr std::string_view kHeader = "=== ";

}  // namespace

FileSet split_files(std::span<const std::uint8_t> data) {
    const std::string_view text = as_text(data);
    // Where each header's "=== " begins.
    std::vector<std::size_t> starts;
    if (text.starts_with(kHeader)) starts.push_back(0);
    for (std::size_t p = text.find("\n=== "); p != std::string_view::npos;
         p = text.find("\n=== ", p + 1)) {
        starts.push_back(p + 1);
    }
    FileSet files;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t name_at = starts[k] + kHeader.size();
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 1 : text.size();
        std::size_t line_end = text.find('\n', name_at);
        if (line_end == std::string_view::npos || line_end > end) line_end = end;
        const std::string_view name = text.substr(name_at, line_end - name_at);
        const std::size_t body_at = std::min(line_end + 1, end);
        if (!valid_name(name) || find_file(files, name)) continue;
        files.emplace(name, text.substr(body_at, end - body_at));
    }
    return files;
}

std::optional<std::string> find_file(const FileSet& files, std::string_view name) {
    for (const auto& [file, bytes] : files) {
        if (same_name(file, name)) return bytes;
    }
    return std::nullopt;
}

FileSet names(std::initializer_list<std::string> files) {
    FileSet set;
    for (const std::string& name : files) set.emplace(name, "");
    return set;
}

void check_writes(const FileSet& before, const FileSet& after, const FileSet& rewritten,
                  const FileSet& appended) {
    for (const auto& [name, bytes] : after) {
        if (find_file(rewritten, name)) continue;
        const auto old = find_file(before, name);
        if (find_file(appended, name)) {
            check(!old || bytes.starts_with(*old), name + " was not only appended to");
        } else {
            check(old == bytes, name + " was written, though it is none of the step's files");
        }
    }
    for (const auto& [name, bytes] : before) {
        check(find_file(after, name).has_value(), name + " vanished");
    }
}

WorkDir::WorkDir() {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(kFileLimit), static_cast<rlim_t>(kFileLimit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

bool file_limit_reached(const std::exception& e) {
    return std::string_view(e.what()).find(std::strerror(EFBIG)) != std::string_view::npos;
}

GameDir& WorkDir::fill(const FileSet& files) {
    for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) {
        std::filesystem::remove_all(entry.path());
    }
    for (const auto& [name, bytes] : files) tmp_.put(name, bytes);
    return tmp_.dir();
}

FileSet WorkDir::contents() const {
    FileSet files;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) {
        if (!entry.is_regular_file()) continue;  // the snapshots' folder, KVBACKUP
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace(entry.path().filename().string(),
                      std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return files;
}

PhaseNight::PhaseNight(WorkDir& work, std::span<const std::uint8_t> data, Date date, int seconds)
    : before(split_files(data)),
      rolls(before.count("RANDOM") ? before.at("RANDOM") : ""),
      clock(date, seconds),
      night{work.dir(),
            screen,
            random,
            clock,
            GameConfig::defaults(),
            {},
            {},
            {},
            kMaintenanceBackground} {
    before.erase("RANDOM");
    work.fill(before);
    if (auto players = find_file(before, kPlayerFile)) {
        night.players = PlayerTable::decode(as_bytes(*players));
    } else {
        named_empires = true;
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            night.players[slot].name = "Player " + std::to_string(slot);
            night.players[slot].empire_name = "Empire " + std::to_string(slot);
        }
    }
    if (auto game = find_file(before, kGameFile)) {
        night.game = GameRecord::decode(as_bytes(*game));
    }
}

double ByteRandom::next() {
    if (bytes_.size() < 2) return fallback_.next();
    const unsigned value =
        static_cast<unsigned char>(bytes_[0]) * 256u + static_cast<unsigned char>(bytes_[1]);
    bytes_.remove_prefix(2);
    return (value + 0.5) / 65536.0;
}

std::vector<std::string> reference_items(std::string_view text) {
    auto blank = [](char c) { return c == ' '; };
    auto line_end = [](char c) { return c == '\r' || c == '\n'; };
    std::vector<std::string> items;
    std::size_t p = 0;
    for (;;) {
        while (p < text.size() && (blank(text[p]) || line_end(text[p]))) ++p;
        if (p == text.size()) return items;
        std::string item;
        if (text[p] == '"') {
            const std::size_t close = std::min(text.find('"', p + 1), text.size());
            item = text.substr(p + 1, close - p - 1);
            p = std::min(close + 1, text.size());
            while (p < text.size() && text[p] != ',' && !line_end(text[p])) ++p;
        } else {
            const std::size_t stop = std::min(text.find_first_of(",\r\n", p), text.size());
            item = text.substr(p, stop - p);
            while (!item.empty() && blank(item.back())) item.pop_back();
            p = stop;
        }
        if (p < text.size()) {
            if (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ++p;
            ++p;
        }
        items.push_back(std::move(item));
    }
}

std::vector<std::vector<std::string>> item_readings(std::string_view text) {
    std::vector<std::vector<std::string>> readings{reference_items(text)};
    if (const std::size_t end = text.find('\x1a'); end != std::string_view::npos) {
        readings.push_back(reference_items(text.substr(0, end)));
    }
    return readings;
}

std::vector<long> digit_runs(std::string_view text) {
    std::vector<long> runs;
    for (std::size_t p = 0; p < text.size();) {
        if (text[p] < '0' || text[p] > '9') {
            ++p;
            continue;
        }
        long value = 0;
        for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
            value = std::min(value * 10 + (text[p] - '0'), 99999L);
        }
        runs.push_back(value);
    }
    return runs;
}

}  // namespace kv::fuzz

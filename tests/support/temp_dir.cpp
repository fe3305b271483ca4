#include "support/temp_dir.h"

#include <fstream>
#include <iterator>

namespace kv::test {

TempGameDir::TempGameDir() : TempGameDir(std::filesystem::temp_directory_path()) {}

TempGameDir::TempGameDir(const std::filesystem::path& parent)
    : path_(make_temp(parent)), dir_(path_) {}

TempGameDir::~TempGameDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempGameDir::put(std::string_view name, std::string_view bytes) const {
    if (name.find('/') != std::string_view::npos) {
        std::filesystem::create_directories((path_ / std::string(name)).parent_path());
    }
    std::ofstream out(path_ / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempGameDir::get(std::string_view name) const {
    std::ifstream in(path_ / std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempGameDir::has(std::string_view name) const {
    return std::filesystem::exists(path_ / std::string(name));
}

std::map<std::string, std::string> TempGameDir::files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        if (entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        all[name] = get(name);
    }
    return all;
}

std::map<std::string, std::string> TempGameDir::entries() const {
    std::map<std::string, std::string> all = files();
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        if (entry.is_directory()) all[entry.path().filename().string()] = "(a folder)";
    }
    return all;
}

std::map<std::string, std::string> TempGameDir::all_files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
        if (entry.is_directory()) continue;
        const std::string name = entry.path().lexically_relative(path_).generic_string();
        all[name] = get(name);
    }
    return all;
}

void TempGameDir::put_files(const std::map<std::string, std::string>& files) const {
    for (const auto& [name, bytes] : files) put(name, bytes);
}

std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (auto line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

}  // namespace kv::test

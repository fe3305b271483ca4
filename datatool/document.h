// The game as one JSON document, and the document read back with every value checked.
//
// Every record field appears under its name in the record's field table: integers as JSON
// numbers, text as a string decoded from code page 437 with its trailing blanks removed,
// reserved stretches and the bytes a file holds beyond its records as hexadecimal strings
// (bytes in file order), reals as numbers, or as the hexadecimal string of their 8 bytes where
// a JSON number cannot hold them (NaN, infinities, negative zero).
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "datatool/game_files.h"

namespace kv {

inline constexpr std::string_view kDocumentFormat = "korvane-game";
inline constexpr int kDocumentVersion = 1;

nlohmann::ordered_json to_document(const GameRecords& files);

// A document that cannot be taken: `what()` names the place ("players[2].credits") and the
// fault, as one line.
class DocumentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses the text (a duplicated field is a fault too) and checks every value.
GameRecords from_document_text(std::string_view text);
GameRecords from_document(const nlohmann::json& document);

// The real as the document holds it, and back (a number or a string of 16 hex digits).
nlohmann::ordered_json real_value(double value);

// Bytes as lower-case hexadecimal.
std::string hex_text(const std::uint8_t* bytes, std::size_t size);

}  // namespace kv

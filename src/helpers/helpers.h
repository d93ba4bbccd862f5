// Small routines shared by every part of the program: German upper-casing
// and comparison in code page 850, number texts, CRC-32, a hexadecimal
// reader, two file queries and the singly linked text list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "helpers/text.h"

namespace kw {

// Maps a-z to A-Z and the CP850 umlauts ä ö ü to Ä Ö Ü; every other byte
// (ß and all other accented letters included) stays.
namespace detail {
constexpr std::array<char, 256> MakeUpperCaseDeTable() {
    std::array<char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        int upper = b;
        if (b >= 'a' && b <= 'z') upper = b - 32;
        if (b == 0x84) upper = 0x8E;  // ä -> Ä
        if (b == 0x94) upper = 0x99;  // ö -> Ö
        if (b == 0x81) upper = 0x9A;  // ü -> Ü
        table[static_cast<std::size_t>(b)] = static_cast<char>(upper);
    }
    return table;
}
inline constexpr std::array<char, 256> kUpperCaseDe = MakeUpperCaseDeTable();
}  // namespace detail

inline char UpperCaseDeChar(char c) {
    return detail::kUpperCaseDe[static_cast<unsigned char>(c)];
}
template <std::size_t N>
void UpperCaseDe(Text<N>& t) {
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = UpperCaseDeChar(t[i]);
}
// Same length and equal after German upper-casing of both.
bool SameTextDe(std::string_view a, std::string_view b);

// ASCII-only upper-casing of one character (a-z only).
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

Str255 DecimalText(std::int64_t value);

struct WholeNumber {
    std::int32_t value = 0;
    bool ok = false;
};
// Leading blanks, optional sign, decimal digits or "$" + hex digits; the
// whole rest must be used up.
WholeNumber ReadWholeNumber(std::string_view text);

Str255 PadZeros(std::string_view text, std::size_t width);

// True when the name is not empty and the file can be opened for reading
// and writing.
bool FileExists(std::string_view name);
// Size of the named file; a file that cannot be opened is an internal failure.
std::int64_t FileSizeOf(std::string_view name);

// The standard CRC-32 (IEEE 802.3, zlib). The empty text gives 0.
std::uint32_t Crc32Text(std::string_view text);

// value * 16 + digit for every character, no character refused, 32 bits kept.
std::uint32_t HexValue(std::string_view text);

// Position of the first occurrence of c in s, or npos.
inline std::size_t FindChar(std::string_view s, char c) { return s.find(c); }
// True when s contains sub.
inline bool Contains(std::string_view s, std::string_view sub) {
    return s.find(sub) != std::string_view::npos;
}
inline bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}
inline bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A name split into folder (up to and including the last ":", "\" or "/"),
// name (up to the last "." after the folder) and extension (from that ".").
struct SplitName {
    std::string_view folder;
    std::string_view name;
    std::string_view extension;
};
SplitName SplitFileName(std::string_view path);

// One node of a singly linked list of texts. The owner of the first node
// owns the chain.
struct TextNode {
    Str255 text;
    std::unique_ptr<TextNode> next;
};
using TextList = std::unique_ptr<TextNode>;

std::unique_ptr<TextNode> CreateTextNode(std::string_view text);
void ReleaseChain(TextList& list);
bool HasNext(const TextNode& node);
// Appends a node at the end of the chain; an empty list gets its first node.
void AppendText(TextList& list, std::string_view text);
std::string_view TextOf(const TextNode* node);
void SetText(TextNode& node, std::string_view text);

}  // namespace kw

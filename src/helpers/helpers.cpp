/*
 * Implements the helpers declared in helpers.h as free functions whose only shared state is two
 * constant tables: the header's German upper-case table and a CRC-32 table built at compile time.
 * Number parsing reports failure through WholeNumber.ok instead of throwing, and text results come
 * back as Str255. The text list is a chain of unique_ptr-owned nodes, so whoever holds the head
 * owns every node; appending walks from the head each time, and ReleaseChain tears the chain down
 * one node at a time.
 */
#include "helpers/helpers.h"

#include <array>

#include "platform/platform.h"

namespace kw {


// Lengths are compared first. Each byte pair then goes through the same table, so a lowercase
// umlaut matches its capital while other accented bytes must match exactly.
bool SameTextDe(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperCaseDeChar(a[i]) != UpperCaseDeChar(b[i])) return false;
    return true;
}

Str255 DecimalText(std::int64_t value) {
    // 24 bytes hold the at most 20 digits of a 64-bit magnitude. Digits are stored least
    // significant first and appended in reverse, so -7 stores "7" and yields "-7".
    char buf[24];
    int n = 0;
    bool negative = value < 0;
    // Work on the magnitude as unsigned so the smallest value is safe too.
    std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(value)
                                 : static_cast<std::uint64_t>(value);
    // A do-while is used so that zero still writes one digit "0".
    do {
        buf[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    Str255 out;
    if (negative) out.Append('-');
    while (n > 0) out.Append(buf[--n]);
    return out;
}

// Every failure returns the default {0, false}. Example: "  -42" skips two blanks, takes the sign,
// reads 42 and gives -42.
WholeNumber ReadWholeNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Text that is only blanks or only a sign fails here, e.g. "   " or "-".
    if (i >= text.size()) return {};
    std::int64_t value = 0;
    if (text[i] == '$') {
        ++i;
        std::size_t digits = text.size() - i;
        // At most eight hex digits keep the uint32_t from overflowing.
        if (digits == 0 || digits > 8) return {};
        std::uint32_t v = 0;
        for (; i < text.size(); ++i) {
            char c = UpperAscii(text[i]);
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return {};
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        // The bit pattern is read as signed, so "$FFFFFFFF" gives -1. Negating the INT32_MIN
        // pattern gives 2147483648, which the next check refuses, so "-$80000000" fails.
        value = static_cast<std::int32_t>(v);
        if (negative) value = -value;
        if (value > INT32_MAX || value < INT32_MIN) return {};
        return {static_cast<std::int32_t>(value), true};
    }
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return {};
        value = value * 10 + (c - '0');
        // Stopping just above INT32_MAX keeps long digit strings from overflowing int64_t while
        // still letting "-2147483648" through; a positive 2147483648 is refused after the loop.
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1) return {};
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return {};
    return {static_cast<std::int32_t>(value), true};
}

Str255 PadZeros(std::string_view text, std::size_t width) {
    Str255 out;
    // Text already at or beyond the width gets no zeros and is not cut.
    for (std::size_t n = text.size(); n < width; ++n) out.Append('0');
    out.Append(text);
    return out;
}

bool FileExists(std::string_view name) { return platform::CanOpenForUpdate(name); }

// The file is opened, measured and closed again; what happens when opening fails is decided by
// platform::OpenForReading.
std::int64_t FileSizeOf(std::string_view name) {
    platform::File f = platform::OpenForReading(name);
    std::int64_t size = platform::SizeOf(f);
    platform::Close(f);
    return size;
}

namespace {
// Each entry is byte n shifted right eight times, XORing the constant whenever the bit shifted out
// is 1. Being constexpr, the table is built at compile time.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();
}  // namespace

std::uint32_t Crc32Text(std::string_view text) {
    // The all-ones start and the final inversion make the empty text give 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : text)
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// No character is refused: anything below 'A' loses 48 and anything else loses 55 after
// upper-casing. Example: "1a" gives 1*16+10 = 26. Earlier digits shift out past 32 bits, so only
// the last eight count.
std::uint32_t HexValue(std::string_view text) {
    std::uint32_t value = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(UpperAscii(ch));
        std::uint32_t digit = c < 'A' ? static_cast<std::uint32_t>(c) - 48u
                                      : static_cast<std::uint32_t>(c) - 55u;
        value = value * 16u + digit;
    }
    return value;
}

// cut ends one past the last separator. The dot is searched only after it, so a dot in a folder
// name never splits the name. The views point into `path`, which must outlive the result.
SplitName SplitFileName(std::string_view path) {
    std::size_t cut = 0;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] == ':' || path[i] == '\\' || path[i] == '/') cut = i + 1;
    SplitName s;
    s.folder = path.substr(0, cut);
    std::string_view rest = path.substr(cut);
    std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        s.name = rest;
    } else {
        s.name = rest.substr(0, dot);
        s.extension = rest.substr(dot);
    }
    return s;
}

std::unique_ptr<TextNode> CreateTextNode(std::string_view text) {
    auto node = std::make_unique<TextNode>();
    node->text = text;
    return node;
}

void ReleaseChain(TextList& list) {
    // Iteratively, so a long chain never recurses in its destructors.
    while (list) list = std::move(list->next);
}

bool HasNext(const TextNode& node) { return node.next != nullptr; }

// Walks the slots to the null one at the end, so each append costs time proportional to the list's
// length.
void AppendText(TextList& list, std::string_view text) {
    TextList* slot = &list;
    while (*slot) slot = &(*slot)->next;
    *slot = CreateTextNode(text);
}

std::string_view TextOf(const TextNode* node) {
    return node == nullptr ? std::string_view() : node->text.view();
}

void SetText(TextNode& node, std::string_view text) { node.text = text; }

}  // namespace kw

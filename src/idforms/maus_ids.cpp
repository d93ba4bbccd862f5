#include "idforms/maus_ids.h"

#include <string>

#include "helpers/helpers.h"

namespace kw {

namespace {

constexpr char kUpperAe = '\x8E';
constexpr char kUpperOe = '\x99';
constexpr char kUpperUe = '\x9A';
constexpr char kLowerAe = '\x84';
constexpr char kLowerOe = '\x94';
constexpr char kLowerUe = '\x81';

// Index of the first character of the box part: behind the first "@", or
// the start of the text when it has no "@".
std::size_t BoxStart(std::string_view text) {
    std::size_t at = text.find('@');
    return at == std::string_view::npos ? 0 : at + 1;
}

// The end (exclusive) of the at most three box characters that are
// converted.
std::size_t BoxEnd(std::string_view text, std::size_t start) {
    return start + 3 < text.size() ? start + 3 : text.size();
}

char ShiftCode(char c, int by) { return static_cast<char>(static_cast<unsigned char>(c) + by); }

}  // namespace

bool IsMausNetDomainId(std::string_view text) {
    const std::string_view suffix = kMausNetDomainSuffix;
    if (text.size() < suffix.size() + 3) return false;
    std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (UpperAscii(tail[i]) != UpperAscii(suffix[i])) return false;
    return true;
}

bool IsMausId(std::string_view text) {
    if (IsMausNetDomainId(text)) return true;
    if (text.empty()) return false;
    char first = UpperAscii(text[0]);
    if (first != 'A' && first != 'P') return false;
    if (text.size() > 11) return false;
    // n = length - position of the first "@" (positions counted from 1,
    // 0 without "@").
    std::size_t at = text.find('@');
    std::size_t atPosition = at == std::string_view::npos ? 0 : at + 1;
    std::size_t n = text.size() - atPosition;
    return n >= 1 && n <= 3;
}

namespace {
template <std::size_t N>
Str255 BuildDerivedId(std::string_view prefix, std::string_view mausKey) {
    Text<N> m = mausKey.empty() ? std::string_view() : mausKey.substr(1);
    if (!m.empty()) m[0] = ShiftCode(m[0], 32);
    std::size_t start = BoxStart(m);
    std::size_t end = BoxEnd(m, start);
    Str255 id = Concat(prefix, ".", m.view().substr(0, start));
    for (std::size_t i = start; i < end; ++i) {
        char c = m[i];
        if (c >= 'A' && c <= 'Z') id.Append(ShiftCode(c, 32));
        else if (c == kUpperAe) id.Append("ae");
        else if (c == kUpperOe) id.Append("oe");
        else if (c == kUpperUe) id.Append("ue");
        else id.Append(c);
    }
    id.Append(m.view().substr(end));
    id.Append(kMausNetDomainSuffix);
    return id;
}
}  // namespace

Str255 DerivedInternetId(std::string_view prefix, std::string_view mausKey) {
    // Maus keys are short; only an unusual long one needs the wide copy.
    if (mausKey.size() <= 17) return BuildDerivedId<16>(prefix, mausKey);
    return BuildDerivedId<255>(prefix, mausKey);
}

void MausIdToInternetId(Str255& id, std::string_view prefix) {
    if (IsMausNetDomainId(id) || !IsMausId(id)) return;
    Str255 m = id;
    m[0] = ShiftCode(m[0], 32);
    std::size_t start = BoxStart(m);
    std::size_t end = BoxEnd(m, start);
    for (std::size_t i = start; i < end; ++i) {
        char c = m[i];
        if (c >= 'A' && c <= 'Z') m[i] = ShiftCode(c, 32);
        else if (c == kUpperAe) m[i] = kLowerAe;
        else if (c == kUpperOe) m[i] = kLowerOe;
        else if (c == kUpperUe) m[i] = kLowerUe;
    }
    id = Concat(prefix, ".", m, kMausNetDomainSuffix);
}

void InternetIdToMausId(Str255& id) {
    std::string_view text = id;
    // Positions from 1 as in the rule; 0 = not there.
    std::size_t at = text.find('@');
    std::size_t a = at == std::string_view::npos ? 0 : at + 1;
    std::size_t i = 0;
    if (a > 1) {
        std::size_t dot = text.substr(0, a - 1).rfind('.');
        if (dot != std::string_view::npos) i = dot + 1;
    }
    std::size_t dotAfter = text.find('.', a);  // index a = position a + 1
    bool hasDotAfter = dotAfter != std::string_view::npos;
    std::size_t j = hasDotAfter ? dotAfter + 1 : text.size() + 1;

    Str255 t;
    if (i == 0 && !hasDotAfter) {
        t = id;
    } else {
        // The characters between positions i and j, both excluded.
        t = UmlautsFromPairs(text.substr(i, j - 1 - i));
    }
    if (t.empty()) return;
    t[0] = ShiftCode(t[0], -32);
    std::size_t start = BoxStart(t);
    std::size_t end = BoxEnd(t, start);
    for (std::size_t k = start; k < end; ++k) {
        char c = t[k];
        if (c >= 'a' && c <= 'z') t[k] = ShiftCode(c, -32);
        else if (c == kLowerAe) t[k] = kUpperAe;
        else if (c == kLowerOe) t[k] = kUpperOe;
        else if (c == kLowerUe) t[k] = kUpperUe;
    }
    if (IsMausId(t)) id = t;
}

Str255 UmlautsFromPairs(std::string_view text) {
    std::size_t box = BoxStart(text);
    Str255 out = text.substr(0, box);
    for (std::size_t i = box; i < text.size(); ++i) {
        char c = text[i];
        bool pair = (c == 'A' || c == 'O' || c == 'U') && i + 1 < text.size() &&
                    (text[i + 1] == 'e' || text[i + 1] == 'E');
        if (pair) {
            out.Append(c == 'A' ? kUpperAe : c == 'O' ? kUpperOe : kUpperUe);
            ++i;  // the "e" is taken into the umlaut
        } else {
            out.Append(c);
        }
    }
    return out;
}

namespace {
// A Maus-ID that the normalisation leaves as it is: upper case already,
// no leading zero, no dot, no vowel pair in its box name to join.
bool IsNormalMausId(std::string_view id) {
    if (id.empty() || id[0] == '0' || !IsMausId(id) || IsMausNetDomainId(id)) return false;
    std::size_t box = BoxStart(id);
    for (std::size_t i = 0; i < id.size(); ++i) {
        char c = id[i];
        if (c == '.' || UpperCaseDeChar(c) != c) return false;
        if (i >= box && (c == 'A' || c == 'O' || c == 'U') && i + 1 < id.size() &&
            (id[i + 1] == 'e' || id[i + 1] == 'E'))
            return false;
    }
    return true;
}
}  // namespace

void NormalizeToMausId(Str255& id) {
    if (IsNormalMausId(id)) return;
    auto withoutLeadingZeros = [](std::string_view s) {
        std::size_t n = 0;
        while (n < s.size() && s[n] == '0') ++n;
        return s.substr(n);
    };
    if (IsMausNetDomainId(id)) {
        id.Truncate(id.size() - kMausNetDomainSuffix.size());
        id = withoutLeadingZeros(id);
    }

    // Upper-casing changes neither the suffix test nor the length, so only
    // a text that can pass IsMausId needs the upper-cased copy.
    std::string_view z = withoutLeadingZeros(id);
    if (IsMausNetDomainId(z) ||
        (!z.empty() && z.size() <= 11 && (UpperAscii(z[0]) == 'A' || UpperAscii(z[0]) == 'P'))) {
        Str255 t = z;
        UpperCaseDe(t);
        if (IsMausId(t)) id = t;
    }

    std::string_view text = id;
    std::size_t dot = text.find('.');
    std::size_t at = text.find('@');
    std::size_t d = dot == std::string_view::npos ? 0 : dot + 1;
    std::size_t a = at == std::string_view::npos ? 0 : at + 1;
    if (d < a && IsMausId(text.substr(d))) id = text.substr(d);

    if (IsMausId(id)) {
        UpperCaseDe(id);
        id = UmlautsFromPairs(id);
    }
}

}  // namespace kw

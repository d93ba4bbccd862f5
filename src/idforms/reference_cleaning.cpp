/*
 * Cleans message IDs and references past the plain Maus-ID rules. A short Maus-ID reference is
 * replaced by its stored MausNet-domain partner. The own ID is searched for the FidoNet suffix. A
 * hex "%" part is cut from the local part, and a CRC-style local part is resolved to the stored ID
 * it was made from. Reply prefixes are stripped from subjects. Each in-place function leaves its
 * argument as it was whenever its test fails.
 */
#include "idforms/reference_cleaning.h"

#include "control/run_state.h"
#include "helpers/helpers.h"
#include "iddb/id_store.h"
#include "idforms/maus_ids.h"

namespace kw {

void ExpandMausIdRef(Str255& id) {
    if (!IsMausId(id) || IsMausNetDomainId(id)) return;
    Str255 t = FindInternetId(id);
    // A result of exactly two characters becomes empty here, and the next line then keeps the
    // reference as it was.
    if (t.size() >= 2) t = std::string_view(t).substr(1, t.size() - 2);  // the angle brackets
    if (!t.empty() && IsMausNetDomainId(t)) id = t;
}

bool IsFidoGatedMessage(std::string_view ownId, std::string_view refId) {
    // Only the presence of a reference counts; its text is never inspected, and the own ID alone
    // decides.
    if (refId.empty()) return false;
    Str255 upper = ownId;
    UpperCaseDe(upper);
    return Contains(upper, kFidoNetDomainSuffix);
}

bool IsHexText(std::string_view text) {
    for (char c : text) {
        // Blanks are skipped, so empty or all-blank text counts as hex.
        if (c == ' ') continue;
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex) return false;
    }
    return true;
}

void StripHexPercentPart(Str255& id) {
    std::string_view text = id;
    std::size_t pc = text.find('%');
    std::size_t at = text.find('@');
    // The first "%" and the first "@" are used. For "1a2b%77@host" the part from "%" up to the "@"
    // is dropped, giving "1a2b@host".
    if (pc == std::string_view::npos || at == std::string_view::npos || pc >= at) return;
    if (!IsHexText(text.substr(0, pc))) return;
    id = Concat(text.substr(0, pc), text.substr(at));
}

void ResolveFidoCrcRef(Str255& refId) {
    std::string_view text = refId;
    std::size_t at = text.find('@');
    // Without "@" the local part is empty and the whole text serves as the host.
    std::string_view local = at == std::string_view::npos ? std::string_view() : text.substr(0, at);
    std::string_view host = at == std::string_view::npos ? text : text.substr(at + 1);
    Str255 t = ResolveByLocalCrc(HexValue(local), host);
    if (!t.empty()) refId = t;
}

void StripReplyPrefixes(Str255& subject) {
    for (;;) {
        std::string_view s = subject;
        if (s.size() < 3) return;
        if (s[0] != 'R' && s[0] != 'r') return;
        if (s[1] != 'E' && s[1] != 'e') return;
        char third = UpperAscii(s[2]);
        // The third character must be a blank, digit, ":" or "^". The prefix then ends at the
        // first ":" from index 2 on, wherever it is, as in "Re^2: x".
        if (!(third == ' ' || (third >= '0' && third <= '9') || third == ':' || third == '^')) return;
        std::size_t colon = s.find(':', 2);
        if (colon == std::string_view::npos) return;
        // One count per removed prefix, so "Re: Re: x" adds two.
        ++run.reFiltered;
        std::size_t rest = colon + 1;
        while (rest < s.size() && s[rest] == ' ') ++rest;
        subject = s.substr(rest);
    }
}

}  // namespace kw

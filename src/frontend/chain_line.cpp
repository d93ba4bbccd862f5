/*
 * Recognizes a chain line at the body start in three forms: plain ":Kommentar zu", quoted
 * ":\"Kommentar zu" and short ":-". It records the form, the line's length and any group in the
 * record's chain data. The chained ID is kept in record.kv only if it passes the ID check.
 * ChainLineText rebuilds the line from those fields, without the leading colon.
 */
#include "frontend/chain_line.h"

#include "control/run_state.h"
#include "frontend/exchange_file.h"
#include "helpers/helpers.h"
#include "idforms/maus_ids.h"

namespace kw {

namespace {

constexpr std::string_view kPlainOpening = ":Kommentar zu ";
constexpr std::string_view kQuotedOpening = ":\"Kommentar zu ";
constexpr std::string_view kShortOpening = ":-";
constexpr std::string_view kGroupWords = "in der Gruppe";

// The chained ID: the text up to the first blank after its first "@" (or
// up to its first blank when it holds no "@"), without any blank in it.
Str255 ChainedId(std::string_view text) {
    // For "x y@z w", at is 3, the blank search from there finds 5, and the part "x y@z" loses its
    // blank to give "xy@z".
    std::size_t at = text.find('@');
    std::size_t blank = text.find(' ', at == std::string_view::npos ? 0 : at);
    std::string_view part = blank == std::string_view::npos ? text : text.substr(0, blank);
    Str255 id;
    for (char c : part)
        if (c != ' ') id += c;
    return id;
}

bool IsAcceptedChainId(std::string_view id) {
    if (id.empty()) return false;
    // Any Maus-form ID passes. Other IDs pass only in the Infile direction with both maus9 and
    // externalMausIds set, and then only if they contain "@" or do not start with "--".
    if (IsMausId(id)) return true;
    return run.direction == Direction::Infile && options.maus9 && options.externalMausIds &&
           (Contains(id, "@") || !StartsWith(id, "--"));
}

}  // namespace

void ParseChainGroup(std::string_view line, ChainRecord& chain) {
    chain.group.Clear();
    chain.quotedGroup = false;
    std::size_t words = line.find(kGroupWords);
    if (words == std::string_view::npos) return;
    // The +1 skips the blank after the words, and a line that ends right after them yields no
    // group.
    std::size_t start = words + kGroupWords.size() + 1;
    if (start >= line.size()) return;
    std::string_view name = line.substr(start);
    // In the quoted form the line's closing double quote belongs to the form.
    if (chain.form == 2 && EndsWith(line, "\"")) name.remove_suffix(1);
    if (StartsWith(name, "\"")) {
        chain.quotedGroup = true;
        // A lone quote gives an empty name; otherwise the first and last characters are dropped.
        name = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string_view();
    }
    chain.group = name;
}

void RecognizeChainLine(MessageRecord& record, std::int32_t bodyStart, std::int32_t blockLength) {
    Str255 read = ExtractLine(bodyStart);
    std::string_view line = read.view();
    std::uint8_t form = 0;
    std::size_t opening = 0;
    if (StartsWith(line, kPlainOpening)) {
        form = 1;
        opening = kPlainOpening.size();
    } else if (StartsWith(line, kQuotedOpening)) {
        form = 2;
        opening = kQuotedOpening.size();
    } else if (StartsWith(line, kShortOpening)) {
        form = 3;
        opening = kShortOpening.size();
    } else {
        return;
    }
    ChainRecord& chain = record.chain;
    chain.present = true;
    chain.form = form;
    // The distance from bodyStart to the start of the next line, so the whole chain line is
    // covered.
    chain.consumed = NextLineStart(bodyStart, blockLength) - bodyStart;
    ParseChainGroup(line, chain);

    std::string_view text = line.substr(opening);
    if (form == 2 && EndsWith(text, "\"")) text.remove_suffix(1);
    record.kv = ChainedId(text);
    // A rejected ID clears kv and present, but form, consumed and group keep the values just set.
    if (!IsAcceptedChainId(record.kv)) {
        record.kv.Clear();
        chain.present = false;
    }
}

Str255 ChainLineText(const MessageRecord& record) {
    const ChainRecord& chain = record.chain;
    // Forms 1 and 2 share "Kommentar zu "; form 2 is then wrapped in double quotes, which restores
    // its quoted shape.
    Str255 text = chain.form == 3 ? "-" : "Kommentar zu ";
    text += record.kv;
    if (!chain.group.empty()) {
        text += " in der Gruppe ";
        if (chain.quotedGroup) text += '"';
        text += chain.group;
        if (chain.quotedGroup) text += '"';
    }
    if (chain.form == 2) text = Concat("\"", text, "\"");
    return text;
}

}  // namespace kw

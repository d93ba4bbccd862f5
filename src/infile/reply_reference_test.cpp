/*
 * Checks ResolveReplyReference and TranslateBlockId, table by table, against one fixed set of ID
 * pairs under each combination of maus9 and externalMausIds. Each case builds a fresh
 * MessageRecord and sets both switches itself, so the cases depend on no order.
 */
#include "infile/reply_reference.h"

#include <gtest/gtest.h>

#include <string>

#include "control/run_state.h"
#include "helpers/helpers.h"
#include "iddb/id_store.h"
#include "idforms/maus_ids.h"

namespace kw {
namespace {

// Kept as a std::string so MausNet Internet IDs can be built by concatenation.
const std::string kSuffix(kMausNetDomainSuffix);

// Pairs known to every case: one plain Internet ID, one Internet ID paired
// twice (the newer pair wins), and one pair whose Internet ID is itself a
// Maus-ID (only stored with /E+).
void FillStore() {
    Reset();
    // The A7@XY/A8@XY pair needs /E+ to be stored. The switch is forced on for it and then
    // restored, so every case still sets the switch it runs under.
    bool externalBefore = options.externalMausIds;
    options.externalMausIds = true;
    AddPair("A1@XY", "known@host.example");
    AddPair("A2@XY", "twice@host.example");
    AddPair("A3@XY", "twice@host.example");
    AddPair("A7@XY", "A8@XY");
    options.externalMausIds = externalBefore;
}

// The store is refilled before every test and emptied after it, so pairs added by a test never
// reach the next one.
class ReplyReference : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunState();
        FillStore();
    }
    void TearDown() override { Reset(); }
};

// inGroup adds the group "maus.test". chainLine sets chain.present, which is what lets
// DropAngleBrackets strip the brackets from kv. wantNotice compares the full notice text.
struct ResolveCase {
    const char* what;
    bool maus9;
    bool externalIds;
    std::string kv;
    std::string rid;        // before
    bool inGroup;
    std::string aValue;
    bool chainLine;
    std::string wantKv;
    std::string wantRid;
    bool wantNotice;
};

// With MAUS 9 an Internet ID always overwrites rid, as "earlier rid is replaced" shows, while a
// Maus-ID sets rid only with /E+ and an empty rid. The placeholder and notice appear only when the
// lookup fails and there is neither a group nor an A value. Without MAUS 9 rid is just the store's
// answer for kv, so an unknown Maus-ID clears an old rid.
TEST_F(ReplyReference, ResolvesByMode) {
    const ResolveCase cases[] = {
        // MAUS 9 emulation: an Internet ID becomes the paired Maus-ID.
        {"known id in a group", true, false, "known@host.example", "", true, "", false,
         "A1@XY", "<known@host.example>", false},
        {"known id, private", true, false, "known@host.example", "", false, "", false,
         "A1@XY", "<known@host.example>", false},
        {"known id on a chain line", true, true, "known@host.example", "", true, "", true,
         "A1@XY", "<known@host.example>", false},
        {"newer of two pairs", true, false, "twice@host.example", "", true, "", false,
         "A3@XY", "<twice@host.example>", false},
        {"earlier rid is replaced", true, false, "known@host.example", "<old@x>", true, "", false,
         "A1@XY", "<known@host.example>", false},
        {"unknown id in a group", true, false, "gone@host.example", "", true, "", false,
         "", "<gone@host.example>", false},
        {"unknown id with A value", true, false, "gone@host.example", "", false, "Empf", false,
         "", "<gone@host.example>", false},
        {"unknown id, private", true, false, "gone@host.example", "", false, "", false,
         "nicht@gefunden [Kettwerk]", "<gone@host.example>", true},
        {"unknown id, private, chain line", true, true, "gone@host.example", "", false, "", true,
         "nicht@gefunden [Kettwerk]", "<gone@host.example>", true},
        {"lookup is case-sensitive", true, false, "KNOWN@host.example", "", true, "", false,
         "", "<KNOWN@host.example>", false},
        // A Maus-ID: only with /E+ and without rid does it become the reference.
        {"Maus-ID without /E+", true, false, "A5@XY", "", true, "", false, "A5@XY", "", false},
        {"Maus-ID without /E+ keeps rid", true, false, "A5@XY", "<old@x>", true, "", false,
         "A5@XY", "<old@x>", false},
        {"MausNet id with /E+", true, true, "p.a5@xy" + kSuffix, "", true, "", false,
         "A5@XY", "<p.a5@xy" + kSuffix + ">", false},
        {"MausNet id with /E+ and rid", true, true, "p.a5@xy" + kSuffix, "<old@x>", true, "", false,
         "p.a5@xy" + kSuffix, "<old@x>", false},
        // Neither a Maus-ID nor an Internet ID: untouched.
        {"no @", true, false, "Hallo", "<old@x>", false, "", false, "Hallo", "<old@x>", false},
        // A chain line naming the Internet ID in angle brackets.
        {"bracketed id on a chain line", true, true, "<known@host.example>", "", true, "", true,
         "A1@XY", "<known@host.example>", false},
        {"bracketed unknown id on a chain line", true, true, "<gone@host.example>", "", true, "",
         true, "", "<gone@host.example>", false},
        {"bracketed unknown id, private", true, true, "<gone@host.example>", "", false, "", true,
         "nicht@gefunden [Kettwerk]", "<gone@host.example>", true},
        // Without MAUS 9 emulation kv is a Maus-ID and rid comes from the store.
        {"plain: known Maus-ID", false, false, "A1@XY", "", true, "", false,
         "A1@XY", "<known@host.example>", false},
        {"plain: newer pair", false, false, "A3@XY", "", true, "", false,
         "A3@XY", "<twice@host.example>", false},
        {"plain: unknown Maus-ID drops rid", false, false, "A9@XY", "<old@x>", true, "", false,
         "A9@XY", "", false},
        {"plain: Internet ID is no Maus key", false, false, "known@host.example", "<old@x>", false,
         "", false, "known@host.example", "", false},
        {"plain: chain line", false, false, "A1@XY", "", false, "", true,
         "A1@XY", "<known@host.example>", false},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.what);
        options.maus9 = c.maus9;
        options.externalMausIds = c.externalIds;
        MessageRecord record;
        record.kv = c.kv;
        record.rid = c.rid;
        record.aValue = c.aValue;
        if (c.inGroup) AppendText(record.groups, "maus.test");
        record.chain.present = c.chainLine;
        record.chain.form = c.chainLine ? 1 : 0;
        ResolveReplyReference(record);
        EXPECT_EQ(record.kv.str(), c.wantKv);
        EXPECT_EQ(record.rid.str(), c.wantRid);
        EXPECT_EQ(record.notice.str(),
                  c.wantNotice ? "Original-ID nicht gefunden; bitte Wildwestverkettung benutzen!" : "");
        // Stripping the angle brackets must leave the chain flag as it was set.
        EXPECT_EQ(record.chain.present, c.chainLine);
    }
}

struct TranslateCase {
    const char* what;
    bool maus9;
    bool externalIds;
    std::string id;
    std::string wantId;
};

// The first lookup maps only IDs that are not Maus-IDs; /E+ adds a second lookup of the result.
// A8@XY maps to A7@XY only through that second lookup. A known Internet ID with /E+ first becomes
// A1@XY, finds no pair on the second lookup and keeps its Maus-ID form. An unknown MausNet ID with
// /E+ is converted to A5@XY.
TEST_F(ReplyReference, TranslatesBlockId) {
    const TranslateCase cases[] = {
        {"without MAUS 9 nothing changes", false, false, "known@host.example", "known@host.example"},
        {"known Internet ID", true, false, "known@host.example", "A1@XY"},
        {"newer of two pairs", true, false, "twice@host.example", "A3@XY"},
        {"unknown Internet ID", true, false, "gone@host.example", "gone@host.example"},
        {"a Maus-ID is not looked up without /E+", true, false, "A8@XY", "A8@XY"},
        {"a Maus-ID paired with /E+", true, true, "A8@XY", "A7@XY"},
        {"unknown MausNet id with /E+", true, true, "p.a5@xy" + kSuffix, "A5@XY"},
        {"unknown MausNet id without /E+", true, false, "p.a5@xy" + kSuffix, "p.a5@xy" + kSuffix},
        {"known Internet ID with /E+", true, true, "known@host.example", "A1@XY"},
    };
    for (const TranslateCase& c : cases) {
        SCOPED_TRACE(c.what);
        options.maus9 = c.maus9;
        options.externalMausIds = c.externalIds;
        MessageRecord record;
        record.id = c.id;
        // A B value makes the record look like a block that acts on an existing message;
        // TranslateBlockId itself reads only the options and id.
        record.bValue = "X";
        TranslateBlockId(record);
        EXPECT_EQ(record.id.str(), c.wantId);
    }
}

}  // namespace
}  // namespace kw

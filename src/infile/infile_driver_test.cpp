/*
 * Checks ConvertInfileMessage, the step each ordinary incoming message takes before it is written,
 * on MessageRecords built in memory. The cases cover cutting the part suffix of the reference, how
 * that cut follows reference resolution, group renaming with /G, Re: filtering, D value cleanup,
 * recording external IDs in ElnTable and the Maus-ID form of id and kv. The run options, the ID
 * pair store, GroupNameTable and ElnTable are globals that the conversion reads or fills, so the
 * fixture resets all of them around every test.
 */
#include "infile/infile_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/run_state.h"
#include "helpers/helpers.h"
#include "iddb/eln_list.h"
#include "iddb/id_store.h"
#include "idforms/maus_ids.h"
#include "sidelists/group_names.h"

namespace kw {
namespace {

// Kept as a std::string so tests can build MausNet Internet IDs by concatenation, as in "p.a5@xy"
// + kSuffix.
const std::string kSuffix(kMausNetDomainSuffix);

// Flattens the linked group list in list order, so a whole list compares with one EXPECT_EQ; a
// record without groups gives an empty vector.
std::vector<std::string> Groups(const MessageRecord& record) {
    std::vector<std::string> out;
    for (const TextNode* node = record.groups.get(); node != nullptr; node = node->next.get()) {
        out.push_back(node->text.str());
    }
    return out;
}

// Every slot of ElnTable is refilled with a default ElnSlot on both ends, so no ID stored by one
// test shows up in the next test's slot checks.
class InfileMessage : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunState();
        Reset();
        GroupNameTable.clear();
        ElnTable.fill(ElnSlot{});
    }
    void TearDown() override {
        Reset();
        GroupNameTable.clear();
        ElnTable.fill(ElnSlot{});
    }
};

// kv stays empty, so only the cut acts on rid. It works only when rid ends in " [KETTWERK])>" and
// cuts at the last "(": in "<a (b) c@host (2 [KETTWERK])>" the "(b)" survives. Without the closing
// ">" or without any "(", the rid stays as it is.
TEST_F(InfileMessage, CutsThePartSuffixOfTheReference) {
    struct Case {
        std::string rid;
        std::string want;
    } cases[] = {
        {"<abc@host.example (3 [KETTWERK])>", "<abc@host.example>"},
        {"<abc@host.example (12 [KETTWERK])>", "<abc@host.example>"},
        {"<a (b) c@host (2 [KETTWERK])>", "<a (b) c@host>"},
        {"<abc@host.example>", "<abc@host.example>"},
        {"<abc@host.example (3 [KETTWERK])", "<abc@host.example (3 [KETTWERK])"},
        {"<abc@host [KETTWERK])>", "<abc@host [KETTWERK])>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rid);
        MessageRecord record;
        record.id = "msg@gate.example";
        record.rid = c.rid;
        ConvertInfileMessage(record);
        EXPECT_EQ(record.rid.str(), c.want);
    }
}

TEST_F(InfileMessage, ResolvedReferenceToALaterPartLosesItsSuffix) {
    options.maus9 = true;
    AddPair("A1@XY", "abc@host.example (2 [KETTWERK])");
    MessageRecord record;
    record.id = "msg@gate.example";
    record.kv = "abc@host.example (2 [KETTWERK])";
    AppendText(record.groups, "maus.test");
    ConvertInfileMessage(record);
    EXPECT_EQ(record.kv.str(), "A1@XY");
    EXPECT_EQ(record.rid.str(), "<abc@host.example>");
}

TEST_F(InfileMessage, RenamesGroupsExactlyWithG) {
    // The pair MAUS.A -> never checks that a renamed group is not fed through the table a second
    // time.
    GroupNameTable = {{"gate.b", "MAUS.B"}, {"gate.a", "MAUS.A"}, {"MAUS.A", "never"}};
    struct Case {
        const char* what;
        bool convertGroups;
        std::vector<std::string> groups;
        std::string chainGroup;
        std::vector<std::string> want;
        std::string wantChainGroup;
    } cases[] = {
        {"both groups, whatever the order of the pairs", true, {"gate.a", "gate.b"}, "",
         {"MAUS.A", "MAUS.B"}, ""},
        {"mapped once, not along the pairs", true, {"gate.a"}, "", {"MAUS.A"}, ""},
        {"exact comparison", true, {"GATE.A", "gate.c"}, "", {"GATE.A", "gate.c"}, ""},
        {"chain group", true, {}, "gate.b", {}, "MAUS.B"},
        {"chain group compared exactly", true, {"gate.a"}, "Gate.b", {"MAUS.A"}, "Gate.b"},
        {"without /G", false, {"gate.a"}, "gate.b", {"gate.a"}, "gate.b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table stays filled across all cases, so the last case isolates the /G switch.
        options.convertGroups = c.convertGroups;
        MessageRecord record;
        record.id = "msg@gate.example";
        for (const auto& g : c.groups) AppendText(record.groups, g);
        record.chain.group = c.chainGroup;
        ConvertInfileMessage(record);
        EXPECT_EQ(Groups(record), c.want);
        EXPECT_EQ(record.chain.group.str(), c.wantChainGroup);
    }
}

// With /G on but an empty table, RenameGroups is skipped entirely.
TEST_F(InfileMessage, GroupSwitchWithEmptyTableKeepsNames) {
    options.convertGroups = true;
    MessageRecord record;
    record.id = "msg@gate.example";
    AppendText(record.groups, "gate.a");
    ConvertInfileMessage(record);
    EXPECT_EQ(Groups(record), std::vector<std::string>{"gate.a"});
}

// The first record runs with filterRe as left by ResetRunState and keeps every prefix; only with
// /FR are both leading "Re: " removed.
TEST_F(InfileMessage, FiltersReplyPrefixesWithFR) {
    MessageRecord record;
    record.id = "msg@gate.example";
    record.wValue = "Re: Re^2: Termin";
    ConvertInfileMessage(record);
    EXPECT_EQ(record.wValue.str(), "Re: Re^2: Termin");

    options.filterRe = true;
    MessageRecord filtered;
    filtered.id = "msg@gate.example";
    filtered.wValue = "Re: Re: Termin";
    ConvertInfileMessage(filtered);
    EXPECT_EQ(filtered.wValue.str(), "Termin");
}

// The D value is cleared only when cleanup is on, the record has no group and its A value is not
// empty; each later case breaks exactly one of these conditions.
TEST_F(InfileMessage, CleanupDropsTheDValueOfAddressedMail) {
    struct Case {
        const char* what;
        bool cleanup;
        bool inGroup;
        std::string aValue;
        std::string want;
    } cases[] = {
        {"A value, no group", true, false, "Empf", ""},
        {"A value and group", true, true, "Empf", "12345"},
        {"group only", true, true, "", "12345"},
        {"private", true, false, "", "12345"},
        {"without /XW", false, false, "Empf", "12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options.infileCleanup = c.cleanup;
        MessageRecord record;
        record.id = "msg@gate.example";
        record.aValue = c.aValue;
        record.dValue = "12345";
        if (c.inGroup) AppendText(record.groups, "maus.test");
        ConvertInfileMessage(record);
        EXPECT_EQ(record.dValue.str(), c.want);
    }
}

// AddEln runs only when both maus9 and externalMausIds are set. It takes the first 80 characters
// of id and the first 20 of the E value, so a 90-character ID and a 25-character E value are
// stored cut.
TEST_F(InfileMessage, RemembersExternalIdsWithM9AndE) {
    std::string longId = std::string(90, 'k') + "@gate.example";
    std::string longE(25, 'e');
    auto convert = [](const std::string& id, const std::string& e) {
        MessageRecord record;
        record.id = id;
        record.eValue = e;
        AppendText(record.groups, "maus.test");
        ConvertInfileMessage(record);
    };
    options.maus9 = true;
    convert("one@gate.example", "X1");
    EXPECT_TRUE(ElnTable[1].Free) << "no list without /E+";

    options.externalMausIds = true;
    convert("one@gate.example", "X1");
    // The repeat takes no new slot: the long ID lands in slot 2, right after the first.
    convert("one@gate.example", "X1");
    convert(longId, longE);
    // The key is the ID as it came in, before its Maus-ID form is taken.
    convert("p.a5@xy" + kSuffix, "X3");
    ASSERT_FALSE(ElnTable[1].Free);
    EXPECT_EQ(std::string(ElnTable[1].Key.view()), "one@gate.example");
    EXPECT_EQ(std::string(ElnTable[1].Id.view()), "X1");
    ASSERT_FALSE(ElnTable[2].Free);
    EXPECT_EQ(std::string(ElnTable[2].Key.view()), longId.substr(0, 80));
    EXPECT_EQ(std::string(ElnTable[2].Id.view()), longE.substr(0, 20));
    ASSERT_FALSE(ElnTable[3].Free);
    EXPECT_EQ(std::string(ElnTable[3].Key.view()), "p.a5@xy" + kSuffix);
    EXPECT_TRUE(ElnTable[4].Free);
}

// id "p.a5@xy" plus the suffix becomes A5@XY. kv "Hallo" has no "@" and is no Maus-ID, so
// resolution returns early and the final conversion leaves it as it is.
TEST_F(InfileMessage, TakesTheMausIdFormOfIdAndKv) {
    options.maus9 = true;
    MessageRecord record;
    record.id = "p.a5@xy" + kSuffix;
    record.kv = "Hallo";  // neither a Maus-ID nor an Internet ID
    ConvertInfileMessage(record);
    EXPECT_EQ(record.id.str(), "A5@XY");
    EXPECT_EQ(record.kv.str(), "Hallo");

    // Without /E+ a MausNet kv keeps no rid but takes its Maus-ID form.
    MessageRecord chained;
    chained.id = "msg@gate.example";
    chained.kv = "p.a6@xy" + kSuffix;
    AppendText(chained.groups, "maus.test");
    ConvertInfileMessage(chained);
    // The MausNet ID counts as a Maus-ID, so resolution sets no rid without /E+; only the last
    // InternetIdToMausId call changes kv.
    EXPECT_EQ(chained.kv.str(), "A6@XY");
    EXPECT_EQ(chained.rid.str(), "");
    EXPECT_EQ(chained.id.str(), "msg@gate.example");
}

}  // namespace
}  // namespace kw

/*
 * Checks ConvertOutfileMessage on records filled directly, without reading a file. Load sets the
 * global message record together with the orig copies of its ID, kv, mid and rid. Store fills the
 * ID store and resets NewPairs. SetUp and TearDown reset the options, the store, the counters and
 * the part state. A table of single messages fixes the resulting ID, kv, mid, rid and W value, the
 * counts and the store lookups. Further tests cover reply filtering, FidoNet CRC references,
 * TestMid, group names and the part numbering over several messages.
 */
#include "outfile/outfile_message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "control/run_state.h"
#include "frontend/message_record.h"
#include "helpers/helpers.h"
#include "iddb/id_store.h"
#include "idforms/maus_ids.h"
#include "outfile/outfile_driver.h"
#include "sidelists/group_names.h"

namespace kw {
namespace {

const std::string kSuffix(kMausNetDomainSuffix);

using Pairs = std::vector<std::pair<std::string, std::string>>;  // Maus-ID, Internet ID

// Default members let brace-initialised cases name only the leading fields they need, in the
// member order shown.
struct Incoming {
    std::string id = "";
    std::string kv = "";  // "-" line
    std::string mid = "";
    std::string rid = "";
    std::vector<std::string> groups = {};
    std::string a = "";
    std::string e = "";
    std::string w = "";
    bool chainLine = false;
    std::string chainGroup = "";
};

void Load(const Incoming& in) {
    ClearMessage(message);
    message.id = in.id;
    message.kv = in.kv;
    message.mid = in.mid;
    message.rid = in.rid;
    for (const std::string& g : in.groups) AppendText(message.groups, g);
    message.aValue = in.a;
    message.eValue = in.e;
    message.wValue = in.w;
    message.chain.present = in.chainLine;
    message.chain.group = in.chainGroup;
    // The MausNet flags are derived from the values, so a case gives only the texts.
    message.midInMausNet = IsMausNetDomainId(message.mid);
    message.ridInMausNet = IsMausNetDomainId(message.rid);
    // The orig copies are what the conversion restores mid and rid from, and what chainsCreated
    // compares kv against.
    message.origId = message.id;
    message.origKv = message.kv;
    message.origMid = message.mid;
    message.origRid = message.rid;
}

class OutfileMessageTest : public ::testing::Test {
protected:
    // Resets what ConvertOutfile resets at its start, plus the group table, since these tests call
    // the message conversion without the driver.
    void SetUp() override {
        ResetRunState();
        run.direction = Direction::Outfile;
        Reset();
        idStore.NewPairs = 0;
        outfileCounters = OutfileCounters{};
        previousMid.Clear();
        previousGroup.Clear();
        partCounter = 1;
        GroupNameTable.clear();
    }
    // Also runs between table cases, where TearDown and SetUp are called by hand.
    void TearDown() override {
        ClearMessage(message);
        GroupNameTable.clear();
        Reset();
    }
    static void Store(const Pairs& pairs) {
        for (const auto& [mausId, internetId] : pairs) AddPair(mausId, internetId);
        // Pairs stored as setup are not counted, so newPairs in a case counts only the
        // conversion's additions.
        idStore.NewPairs = 0;
    }
    // What WriteMessage leaves for the next message, and what ParseMessage
    // does with partCounter.
    static void AfterWrite() {
        previousMid = message.mid;
        previousGroup = FirstGroup(message);
    }
};

// ---------------------------------------------------------------- cases --

struct MessageCase {
    const char* name;
    void (*setOptions)();
    Pairs stored;
    Incoming in;
    // Expected record after the conversion.
    std::string id, kv, mid, rid, w;
    // These counts are those after converting this one message.
    int newPairs;
    int chainsCreated;
    int chainsNotCreated;
    // Internet ID -> Maus key the store must answer afterwards ("" = unknown).
    Pairs lookups;
};

// The setters run after SetUp, so each case starts from the default options and changes only
// these.
void NoOptions() {}
void Maus9() { options.maus9 = true; }
void Maus9External() {
    options.maus9 = true;
    options.externalMausIds = true;
}
void Maus9Upper() {
    options.maus9 = true;
    options.upperCaseIds = true;
}
void Maus9UpperAfterAt() {
    options.maus9 = true;
    options.upperCaseIds = true;
    options.upperCaseAfterAt = true;
}
void UpperWithoutMaus9() { options.upperCaseIds = true; }
// cleanFidoIds is cleared explicitly; the default case shows it is on otherwise.
void NoFidoCleaning() {
    options.maus9 = true;
    options.cleanFidoIds = false;
}
void FilterRe() { options.filterRe = true; }

const std::vector<MessageCase>& Cases() {
    static const std::vector<MessageCase> cases = {
        {"new mid is recorded, I and R written as read", NoOptions, {},
         {"A10@XY", "", "new1@host.de", "", {"de.talk"}},
         "A10@XY", "", "new1@host.de", "", "", 1, 0, 0, {{"new1@host.de", "#A10@XY"}}},
        {"message exported twice adds nothing", NoOptions, {{"A10@XY", "new1@host.de"}},
         {"A10@XY", "", "new1@host.de", "", {"de.talk"}},
         "A10@XY", "", "new1@host.de", "", "", 0, 0, 0, {{"new1@host.de", "#A10@XY"}}},
        {"known R becomes the comment chain", NoOptions, {{"A123@XY", "orig@host.de"}},
         {"A11@XY", "", "re1@host.de", "orig@host.de", {"de.talk"}},
         "A11@XY", "A123@XY", "re1@host.de", "orig@host.de", "", 1, 1, 0, {}},
        {"unknown R makes no chain and is counted", NoOptions, {},
         {"A11@XY", "", "re1@host.de", "nowhere@host.de", {"de.talk"}},
         "A11@XY", "", "re1@host.de", "nowhere@host.de", "", 1, 0, 1, {}},
        {"a - line wins over R", NoOptions, {{"A123@XY", "orig@host.de"}},
         {"A11@XY", "A7@XY", "re1@host.de", "orig@host.de", {"de.talk"}},
         "A11@XY", "A7@XY", "re1@host.de", "orig@host.de", "", 1, 0, 0, {}},
        {"R in the MausNet domain names its Maus-ID", NoOptions, {},
         {"A11@XY", "", "", "p.a77@zz" + kSuffix, {"de.talk"}},
         "A11@XY", "A77@ZZ", "", "p.a77@zz" + kSuffix, "", 0, 1, 0, {}},
        {"an A value without group is a group message", NoOptions, {},
         {"A12@XY", "", "amsg@host.de", "", {}, "Leser"},
         "A12@XY", "", "amsg@host.de", "", "", 1, 0, 0, {{"amsg@host.de", "#A12@XY"}}},
        {"own ID is normalised", NoOptions, {},
         {"0a13@xy", "", "", "", {"de.talk"}},
         "A13@XY", "", "", "", "", 0, 0, 0, {}},
        {"/M9+: R becomes the - line as Internet ID", Maus9, {{"A123@XY", "orig@host.de"}},
         {"A11@XY", "", "re1@host.de", "orig@host.de", {"de.talk"}},
         "re1@host.de", "orig@host.de", "re1@host.de", "orig@host.de", "", 1, 1, 0, {}},
        {"/M9+: a - line with a known Maus-ID names its Internet ID", Maus9, {{"A5@XY", "five@host.de"}},
         {"A11@XY", "A5@XY", "", "", {"de.talk"}},
         "A11@XY", "five@host.de", "", "", "", 0, 0, 0, {}},
        {"/M9+: MausNet R without /E+ is named by its Maus-ID", Maus9, {},
         {"A11@XY", "", "", "p.a77@zz" + kSuffix, {"de.talk"}},
         "A11@XY", "A77@ZZ", "", "p.a77@zz" + kSuffix, "", 0, 1, 0, {}},
        {"/M9+ /E+: MausNet R stays the Internet ID", Maus9External, {},
         {"A11@XY", "", "", "p.a77@zz" + kSuffix, {"de.talk"}, "", "e11"},
         "e11.a11@xy" + kSuffix, "p.a77@zz" + kSuffix, "", "p.a77@zz" + kSuffix, "", 0, 1, 0, {}},
        {"/M9+ /E+: own ID from the mid", Maus9External, {},
         {"A11@XY", "", "own@host.de", "", {"de.talk"}},
         "own@host.de", "", "own@host.de", "", "", 1, 0, 0, {{"own@host.de", "#A11@XY"}}},
        {"/M9+: unchained R counts nowhere", Maus9, {},
         {"A11@XY", "", "", "nowhere", {"de.talk"}},
         "A11@XY", "", "", "nowhere", "", 0, 0, 0, {}},
        {"/U+ stores the ID in capitals", Maus9Upper, {},
         {"A14@XY", "", "abc@host.de", "", {"de.talk"}},
         "ABC@HOST.DE", "", "abc@host.de", "", "", 1, 0, 0, {{"ABC@HOST.DE", "#A14@XY"}, {"abc@host.de", ""}}},
        {"/UC+ capitals only after the @", Maus9UpperAfterAt, {},
         {"A14@XY", "", "abc@host.de", "", {"de.talk"}},
         "abc@HOST.DE", "", "abc@host.de", "", "", 1, 0, 0, {{"abc@HOST.DE", "#A14@XY"}}},
        {"/U+ without /M9+ does nothing", UpperWithoutMaus9, {},
         {"A14@XY", "", "abc@host.de", "", {"de.talk"}},
         "A14@XY", "", "abc@host.de", "", "", 1, 0, 0, {{"abc@host.de", "#A14@XY"}}},
        {"FidoNet % part is cleaned by default", NoOptions, {{"A9@XY", "1a2b@gate.org"}},
         {"A15@XY", "", "99ff%12@fido.net", "1a2b%77@gate.org", {"de.talk"}},
         "A15@XY", "A9@XY", "99ff%12@fido.net", "1a2b%77@gate.org", "", 1, 1, 0, {{"99ff@fido.net", "#A15@XY"}}},
        {"/F with F keeps the % part", NoFidoCleaning, {},
         {"A15@XY", "", "99ff%12@fido.net", "", {"de.talk"}},
         "99ff%12@fido.net", "", "99ff%12@fido.net", "", "", 1, 0, 0, {{"99ff%12@fido.net", "#A15@XY"}, {"99ff@fido.net", ""}}},
        {"/FR removes reply prefixes", FilterRe, {},
         {"A16@XY", "", "", "", {"de.talk"}, "", "", "Re: Re^2: Termin"},
         "A16@XY", "", "", "", "Termin", 0, 0, 0, {}},
        {"private mail: only its ID is normalised", Maus9, {{"A123@XY", "orig@host.de"}},
         {"p17@xy", "", "pm@host.de", "orig@host.de", {}, "", "", "Re: Hallo"},
         "P17@XY", "", "pm@host.de", "orig@host.de", "Re: Hallo", 0, 0, 0, {{"pm@host.de", ""}}},
        {"private mail with /M9+ /E+ gets its Internet form", Maus9External, {},
         {"P17@XY", "", "", "", {}, "", "e17"},
         "e17.p17@xy" + kSuffix, "", "", "", "", 0, 0, 0, {}},
    };
    // Built once and shared by every run of the table test.
    return cases;
}

TEST_F(OutfileMessageTest, ConvertsByTheTable) {
    for (const MessageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Each case runs on a fresh fixture, so options, pairs and counters from earlier cases
        // cannot leak in.
        TearDown();
        SetUp();
        c.setOptions();
        Store(c.stored);
        Load(c.in);
        ConvertOutfileMessage();
        EXPECT_EQ(message.id.str(), c.id);
        EXPECT_EQ(message.kv.str(), c.kv);
        EXPECT_EQ(message.mid.str(), c.mid);
        EXPECT_EQ(message.rid.str(), c.rid);
        EXPECT_EQ(message.wValue.str(), c.w);
        EXPECT_EQ(idStore.NewPairs, c.newPairs);
        EXPECT_EQ(outfileCounters.chainsCreated, c.chainsCreated);
        EXPECT_EQ(outfileCounters.chainsNotCreated, c.chainsNotCreated);
        // An empty expected key means the store must not know that Internet ID.
        for (const auto& [internetId, key] : c.lookups)
            EXPECT_EQ(FindMausKey(internetId).str(), key) << internetId;
    }
}

TEST_F(OutfileMessageTest, FilterCountsEveryPrefix) {
    options.filterRe = true;
    // Two "Re:" prefixes are removed, and both are counted in run.reFiltered.
    Load({"A16@XY", "", "", "", {"de.talk"}, "", "", "Re: Re: Termin"});
    ConvertOutfileMessage();
    EXPECT_EQ(message.wValue.str(), "Termin");
    EXPECT_EQ(run.reFiltered, 2);
}

// With /E+ a reference through a FidoNet gateway, whose local part is the
// CRC-32 of the original's local part in hex, finds the stored original.
TEST_F(OutfileMessageTest, FidoNetCrcReferenceWithExternalIds) {
    Store({{"A9@XY", "orig7@gate.fido"}});
    // Nine bytes hold eight uppercase hex digits and the terminating zero.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(Crc32Text("orig7")));
    struct Row {
        void (*setOptions)();
        std::string mid;
        std::string kv;
    } rows[] = {
        {Maus9External, "abc@p1.f2.n3.z2.fidonet.org", "orig7@gate.fido"},
        {Maus9External, "abc@host.de", std::string(hex) + "@gate.fido"},  // not gated
        {Maus9, "abc@p1.f2.n3.z2.fidonet.org", std::string(hex) + "@gate.fido"},  // without /E+
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mid);
        TearDown();
        SetUp();
        Store({{"A9@XY", "orig7@gate.fido"}});
        r.setOptions();
        Load({"A15@XY", "", r.mid, std::string(hex) + "@gate.fido", {"de.talk"}});
        ConvertOutfileMessage();
        EXPECT_EQ(message.kv.str(), r.kv);
        EXPECT_EQ(message.rid.str(), std::string(hex) + "@gate.fido") << "written as read";
    }
}

TEST_F(OutfileMessageTest, KnownAndOwnMid) {
    // Two Maus-IDs share one Internet ID; the lookup answers with the pair added last, A2@XY.
    Store({{"A1@XY", "one@host"}, {"A2@XY", "one@host"}});
    struct Row {
        const char* mid;
        const char* id;
        bool known, own;
    } rows[] = {
        {"one@host", "A2@XY", true, true},   // the newest pair answers
        {"one@host", "A1@XY", true, false},
        {"other@host", "A1@XY", false, false},
        {"", "A1@XY", false, false},
    };
    for (const Row& r : rows) {
        // TestMid is called directly; an empty mid answers false for both flags.
        MidFlags f = TestMid(r.mid, r.id);
        EXPECT_EQ(f.knownMid, r.known) << r.mid << " " << r.id;
        EXPECT_EQ(f.ownMid, r.own) << r.mid << " " << r.id;
    }
}

TEST_F(OutfileMessageTest, GroupNamesGoBackToTheGatewayNames) {
    options.convertGroups = true;
    GroupNameTable.push_back({"de.talk", "MAUS.TALK"});
    // Both the group "maus.talk" and the chain group "Maus.Talk" match "MAUS.TALK" despite their
    // case. "OTHER" has no entry and stays.
    Load({"A20@XY", "", "", "", {"maus.talk", "OTHER"}, "", "", "", true, "Maus.Talk"});
    ConvertOutfileMessage();
    ASSERT_TRUE(HasGroup(message));
    EXPECT_EQ(std::string(FirstGroup(message)), "de.talk");
    EXPECT_EQ(std::string(TextOf(message.groups->next.get())), "OTHER");
    EXPECT_EQ(message.chain.group.str(), "de.talk");
}

// Consecutive messages with one Internet ID become parts of one message.
struct PartRun {
    const char* name;
    void (*setOptions)();
    std::vector<std::string> groups;  // first group of each message
    // expected per message
    std::vector<std::string> kv;
    std::vector<bool> continuation;
    // Internet IDs the store must know afterwards, with their keys
    Pairs lookups;
};

void JoinParts() {
    options.maus9 = true;
    options.joinLongMessages = true;
}
// partsPerGroup is otherwise on, so this setter alone switches to numbering across groups.
void PartsAcrossGroups() { options.partsPerGroup = false; }

TEST_F(OutfileMessageTest, NumbersRepeatedInternetIdsAsParts) {
    const std::string s2 = " (2 [KETTWERK])";
    const std::string s3 = " (3 [KETTWERK])";
    // With three parts, part 2 chains to A31@XY through the plain ID and part 3 to A32@XY through
    // the suffix-2 ID, each stored as its own pair. With partsPerGroup on, another group leaves
    // the plain ID and re-pairs it with A32@XY, so the suffix-2 ID stays unknown. Under maus9 the
    // second part's kv is the plain Internet ID.
    const std::vector<PartRun> runs = {
        {"three parts in one group", NoOptions, {"de.talk", "de.talk", "de.talk"},
         {"", "A31@XY", "A32@XY"}, {false, true, true},
         {{"long@host", "#A31@XY"}, {"long@host" + s2, "#A32@XY"}, {"long@host" + s3, "#A33@XY"}}},
        {"/D-: a part in another group is numbered without chain", PartsAcrossGroups,
         {"de.talk", "de.misc"}, {"", ""}, {false, false},
         {{"long@host", "#A31@XY"}, {"long@host" + s2, "#A32@XY"}}},
        {"/D on: another group restarts and stores the plain ID again", NoOptions,
         {"de.talk", "de.misc"}, {"", ""}, {false, false},
         {{"long@host", "#A32@XY"}, {"long@host" + s2, ""}}},
        {"/M9+ /V+: the parts are continuations", JoinParts, {"de.talk", "de.talk"},
         {"", "long@host"}, {false, true},
         {{"long@host", "#A31@XY"}, {"long@host" + s2, "#A32@XY"}}},
    };
    for (const PartRun& r : runs) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        r.setOptions();
        // The loop resets partCounter before each message, since ConvertOutfileMessage only raises
        // it.
        for (std::size_t n = 0; n < r.groups.size(); ++n) {
            SCOPED_TRACE(n);
            // ParseMessage: partCounter restarts with another mid, and with
            // /D on with another group.
            if (previousMid.view() != "long@host" ||
                (options.partsPerGroup && previousGroup.view() != r.groups[n]))
                partCounter = 1;
            // The message IDs run A31@XY, A32@XY and so on, all with mid "long@host" and no R
            // value.
            Load({"A3" + std::to_string(n + 1) + "@XY", "", "long@host", "", {r.groups[n]}});
            ConvertOutfileMessage();
            EXPECT_EQ(message.kv.str(), r.kv[n]);
            EXPECT_EQ(message.continuation, r.continuation[n]);
            EXPECT_EQ(message.mid.str(), "long@host");  // written as read
            EXPECT_EQ(message.rid.str(), "");
            // The next message compares against this one's restored mid and its first group.
            AfterWrite();
        }
        for (const auto& [internetId, key] : r.lookups)
            EXPECT_EQ(FindMausKey(internetId).str(), key) << internetId;
    }
}

TEST_F(OutfileMessageTest, PartSuffixHasNoPadding) {
    // The number is written without padding, so two digits widen the suffix by one character.
    EXPECT_EQ(PartSuffix(2).str(), " (2 [KETTWERK])");
    EXPECT_EQ(PartSuffix(12).str(), " (12 [KETTWERK])");
}

}  // namespace
}  // namespace kw

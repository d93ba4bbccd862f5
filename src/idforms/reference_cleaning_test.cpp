/*
 * Table-driven tests for the reference-cleaning functions, each case run on a fresh Str255 copy
 * and reported with its input. Expected strings are built from the compiled-in MausNet and FidoNet
 * suffixes, so the cases hold for any build setting. The fixture resets run state before each test
 * and empties the ID store afterwards, so pairs added with AddPair stay within one test. The CRC
 * cases build their references from Crc32Text of a stored ID's local part, rendered as eight hex
 * digits.
 */
#include "idforms/reference_cleaning.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "control/run_state.h"
#include "helpers/helpers.h"
#include "iddb/id_store.h"
#include "idforms/maus_ids.h"

namespace kw {
namespace {

const std::string S(kMausNetDomainSuffix);
const std::string F(kFidoNetDomainSuffix);

// Lower-cases only ASCII letters, to show that the FidoNet suffix test ignores letter case.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Nine bytes hold eight zero-padded lower-case hex digits plus the terminating NUL; for example,
// 0x4711 becomes "00004711".
std::string Hex8(std::uint32_t value) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", value);
    return buf;
}

struct InPlaceCase {
    std::string input;
    std::string expected;
};

class ReferenceCleaning : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunState();
        Reset();
        options.externalMausIds = true;  // so MausNet IDs are stored at all
    }
    void TearDown() override {
        while (idStore.Count > 0) RemoveOldest();
        Reset();
        ResetRunState();
    }
};

TEST_F(ReferenceCleaning, ExpandMausIdRef) {
    // Three pairs cover a partner inside the MausNet domain, one outside it, and a box with an
    // umlaut.
    AddPair("A12345@XY", "P.a12345@xy" + S);      // derived pair in the MausNet domain
    AddPair("A2@XY", "4711@news.example.org");    // partner outside the domain
    AddPair("A3@K\x8E", "Q.a3@k\x84" + S);         // box with an umlaut
    const InPlaceCase cases[] = {
        {"A12345@XY", "P.a12345@xy" + S},
        {"A2@XY", "A2@XY"},                      // partner outside the domain
        {"A9@XY", "A9@XY"},                      // no stored pair
        {"A3@K\x8E", "Q.a3@kae" + S},             // the stored form is rebuilt
        {"B12345@XY", "B12345@XY"},              // no Maus-ID: not looked up
        {"P.a12345@xy" + S, "P.a12345@xy" + S},  // already in the domain
        {"", ""},
    };
    for (const auto& c : cases) {
        Str255 id(c.input);
        ExpandMausIdRef(id);
        EXPECT_EQ(id.str(), c.expected) << c.input;
    }
}

TEST_F(ReferenceCleaning, IsFidoGatedMessage) {
    struct Case {
        std::string ownId;
        std::string refId;
        bool expected;
    };
    // Only the own ID is searched, the suffix may sit anywhere in it, and any non-empty reference
    // is enough.
    const Case cases[] = {
        {"1234abcd@p1.f2.n3.z2" + F, "1a2b3c4d@host", true},
        {"1234abcd@p1.f2.n3.z2" + LowerAscii(F), "x", true},  // any letter case
        {"1234abcd@p1.f2.n3.z2" + F, "", false},              // no reference
        {"", "", false},
        {"A1@XY", "1a2b3c4d@host", false},
        {"abc" + F + ".tail", "xyz", true},                   // anywhere in the ID
        {"abc", "xyz" + F, false},                            // only the own ID counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFidoGatedMessage(c.ownId, c.refId), c.expected) << c.ownId << " / " << c.refId;
}

TEST_F(ReferenceCleaning, IsHexText) {
    struct Case {
        std::string text;
        bool expected;
    };
    // Blanks are allowed and empty text passes, while "%" and "@" fail.
    const Case cases[] = {
        {"", true},  {"1A b2", true}, {"0123456789abcdefABCDEF", true}, {"   ", true},
        {"1g", false}, {"12%", false}, {"@", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsHexText(c.text), c.expected) << c.text;
}

TEST_F(ReferenceCleaning, StripHexPercentPart) {
    // The hex test runs only on the text before the first "%", so an empty part also qualifies and
    // "%77@host" becomes "@host".
    const InPlaceCase cases[] = {
        {"1a2b%77@host", "1a2b@host"},
        {"xyz%77@host", "xyz%77@host"},      // not hex before the "%"
        {"1a2b@host%77", "1a2b@host%77"},    // "%" behind the "@"
        {"%77@host", "@host"},               // empty hex part
        {"1a 2b%x%y@host", "1a 2b@host"},    // blanks pass, first "%" counts
        {"1a2b%77", "1a2b%77"},              // no "@"
        {"1a2b@host", "1a2b@host"},          // no "%"
        {"", ""},
    };
    for (const auto& c : cases) {
        Str255 id(c.input);
        StripHexPercentPart(id);
        EXPECT_EQ(id.str(), c.expected) << c.input;
    }
}

TEST_F(ReferenceCleaning, ResolveFidoCrcRef) {
    // The CRC is taken over the local part "msg4711" alone, and the reference must repeat the
    // stored host exactly.
    const std::string stored = "msg4711@gate.example.org";
    AddPair("A1@XY", stored);
    const std::string crc = Hex8(Crc32Text("msg4711"));
    std::string upperCrc = crc;
    for (char& c : upperCrc) c = UpperAscii(c);
    const InPlaceCase cases[] = {
        {crc + "@gate.example.org", stored},
        {upperCrc + "@gate.example.org", stored},       // hex digits in either case
        {"0000" + crc + "@gate.example.org", stored},   // only the last eight digits count
        {crc + "@other.example.org", crc + "@other.example.org"},  // host differs
        {crc + "@GATE.example.org", crc + "@GATE.example.org"},    // host compared exactly
        {"deadbeef@gate.example.org", "deadbeef@gate.example.org"},
        {"gate.example.org", "gate.example.org"},       // no "@": empty local part, no match
        {"", ""},
    };
    for (const auto& c : cases) {
        Str255 ref(c.input);
        ResolveFidoCrcRef(ref);
        EXPECT_EQ(ref.str(), c.expected) << c.input;
    }
}

TEST_F(ReferenceCleaning, ResolveFidoCrcRefFindsDerivedPairsInTheirRebuiltForm) {
    // The stored ID's local part "pre.a5" is what the CRC is computed from, and the reference
    // resolves back to the whole stored ID.
    AddPair("A5@XY", "pre.a5@xy" + S);
    std::string local = "pre.a5";
    std::string host = "xy" + S;
    Str255 ref(Hex8(Crc32Text(local)) + "@" + host);
    ResolveFidoCrcRef(ref);
    EXPECT_EQ(ref.str(), "pre.a5@xy" + S);
}

TEST_F(ReferenceCleaning, StripReplyPrefixes) {
    struct Case {
        std::string subject;
        std::string expected;
        int counted;
    };
    // The expected count is the number of prefixes removed in that single call.
    const Case cases[] = {
        {"Re: Re^2: Termin", "Termin", 2},
        {"RE:x", "x", 1},
        {"re: klein", "klein", 1},
        {"rE:  zwei Blanks", "zwei Blanks", 1},
        {"Re2: Nummer", "Nummer", 1},
        {"Re[2]: Klammer", "Re[2]: Klammer", 0},      // "[" is no prefix character
        {"Reise: Termin", "Reise: Termin", 0},        // letter in third place
        {"Re Termin: morgen", "morgen", 1},           // any ":" ends the prefix
        {"Re Termin", "Re Termin", 0},                // no ":" at all
        {"Re", "Re", 0},                              // two characters
        {"Re:", "", 1},
        {"Re: Re:", "", 2},
        {"Re:Re:Re:Re: x", "x", 4},
        {"Aw: Termin", "Aw: Termin", 0},
        {" Re: Termin", " Re: Termin", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        // The counter only grows, so it is reset before each case.
        run.reFiltered = 0;
        Str255 subject(c.subject);
        StripReplyPrefixes(subject);
        EXPECT_EQ(subject.str(), c.expected) << c.subject;
        EXPECT_EQ(run.reFiltered, c.counted) << c.subject;
    }
}

TEST_F(ReferenceCleaning, ReFilteredAddsUpOverTheRun) {
    Str255 a = "Re: eins";
    Str255 b = "Re^3: Re: zwei";
    StripReplyPrefixes(a);
    StripReplyPrefixes(b);
    // One prefix from the first subject and two from the second give 3 in total.
    EXPECT_EQ(run.reFiltered, 3);
}

}  // namespace
}  // namespace kw

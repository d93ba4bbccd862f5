#include "idforms/maus_ids.h"

#include <gtest/gtest.h>

#include <string>

#include "helpers/helpers.h"

namespace kw {
namespace {

// The suffix is a build setting; every case is written with it.
const std::string S(kMausNetDomainSuffix);

std::string UpperSuffix() {
    std::string s = S;
    for (char& c : s) c = UpperAscii(c);
    return s;
}

std::string MixedSuffix() {
    std::string s = S;
    for (std::size_t i = 0; i < s.size(); i += 2) s[i] = UpperAscii(s[i]);
    return s;
}

struct BoolCase {
    std::string text;
    bool expected;
};

TEST(MausIdForms, SuffixStartsWithADot) {
    ASSERT_FALSE(kMausNetDomainSuffix.empty());
    EXPECT_EQ(kMausNetDomainSuffix[0], '.');
}

TEST(MausIdForms, IsMausNetDomainId) {
    std::string dotsChanged = S;
    dotsChanged[0] = '_';
    const BoolCase cases[] = {
        {"p.a1@xy" + S, true},
        {"abc" + S, true},               // exactly three characters before it
        {"ab" + S, false},               // only two
        {S, false},                      // the suffix alone
        {"abc" + UpperSuffix(), true},   // any letter case
        {"abc" + MixedSuffix(), true},
        {"abc" + dotsChanged, false},    // dots compared exactly
        {"p.a1@xy" + S + "x", false},    // must end with it
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsMausNetDomainId(c.text), c.expected) << c.text;
}

TEST(MausIdForms, IsMausId) {
    const BoolCase cases[] = {
        {"A12345@XY", true},
        {"p1@X", true},
        {"P1@XYZ", true},
        {"A12", true},          // no "@", three characters
        {"A", true},
        {"A1234", false},       // no "@", five characters
        {"A1234@", false},      // nothing after "@"
        {"A1234@WXYZ", false},  // four after "@"
        {"B12345@XY", false},
        {"A123456789@X", false},   // twelve characters
        {"A12345678@X", true},     // eleven
        {"A1@B@CD", false},        // n counts from the first "@": 4
        {"", false},
        {"x" + S, false},          // too short for the domain form, and no A/P
        {"xyz" + S, true},         // anything before the suffix
        {"Bcdefghijklmnopqrst" + S, true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsMausId(c.text), c.expected) << c.text;
}

struct DerivedCase {
    std::string prefix;
    std::string mausKey;
    std::string expected;
};

TEST(MausIdForms, DerivedInternetId) {
    const DerivedCase cases[] = {
        {"P", "#A12345@XY", "P.a12345@xy" + S},
        {"P", "#A1@X\x9AZ", "P.a1@xuez" + S},       // Ü in the middle
        {"P", "#A1@\x8E" "B", "P.a1@aeb" + S},       // Ä first
        {"P", "#A1@\x99", "P.a1@oe" + S},
        {"P", "#A1@\x8E\x99\x9A", "P.a1@aeoeue" + S},  // all three expanded
        {"P", "#A1@1b", "P.a1@1b" + S},              // digits and lower case stay
        {"abc.def", "#P7@Z", "abc.def.p7@z" + S},
        {"P", "#A12", "P.a12" + S},                  // no "@": first three characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(DerivedInternetId(c.prefix, c.mausKey).str(), c.expected) << c.mausKey;
}

struct InPlaceCase {
    std::string input;
    std::string expected;
};

TEST(MausIdForms, MausIdToInternetId) {
    const InPlaceCase cases[] = {
        {"A12345@XY", "P.a12345@xy" + S},
        {"A1@X\x9AZ", "P.a1@x\x81z" + S},          // umlaut stays one character
        {"A1@\x8E\x99\x9A", "P.a1@\x84\x94\x81" + S},
        {"P1@X", "P.p1@x" + S},
        {"a1@xy", "P.\x81" "1@xy" + S},            // code + 32 even for a lower-case letter
        {"A1@x" + S, "A1@x" + S},                   // already in the domain: unchanged
        {"B12345@XY", "B12345@XY"},                 // no Maus-ID: unchanged
        {"A1234@WXYZ", "A1234@WXYZ"},
        {"", ""},
    };
    for (const auto& c : cases) {
        Str255 id(c.input);
        MausIdToInternetId(id, "P");
        EXPECT_EQ(id.str(), c.expected) << c.input;
    }
}

TEST(MausIdForms, DerivedAndLeavingFormsDifferForUmlautBoxes) {
    Str255 id = "A1@X\x9AZ";
    MausIdToInternetId(id, "P");
    EXPECT_NE(id.str(), DerivedInternetId("P", "#A1@X\x9AZ").str());
}

TEST(MausIdForms, InternetIdToMausId) {
    const InPlaceCase cases[] = {
        {"prefix.a12345@xy" + S, "A12345@XY"},
        {"a12345@xy", "A12345@XY"},                  // no dots at all
        {"p.a12345@xy", "A12345@XY"},                // no suffix
        {"p.a1@kae" + S, "A1@KAE"},                  // lower-case pair stays
        {"p.a1@KAE" + S, "A1@K\x8E"},                // upper-case pair becomes an umlaut
        {"p.a1@x\x81z" + S, "A1@X\x9AZ"},            // single umlaut upper-cased
        {"x.y.p1@ab" + S, "P1@AB"},                  // last dot before "@"
        {"A12345@XY" + S, "A12345@XY" + S},          // upper-case first letter: no Maus-ID
        {"p.b1@xy" + S, "p.b1@xy" + S},              // B is no Maus-ID letter
        {"p.a1@wxyz" + S, "p.a1@wxyz" + S},          // four box characters
        {"foo.bar", "foo.bar"},
        {".", "."},
        {"", ""},
    };
    for (const auto& c : cases) {
        Str255 id(c.input);
        InternetIdToMausId(id);
        EXPECT_EQ(id.str(), c.expected) << c.input;
    }
}

TEST(MausIdForms, LeavingFormAndBackAgain) {
    for (std::string mausId : {"A12345@XY", "P1@X", "A1@\x8E\x99\x9A", "A7@K\x8E"}) {
        Str255 id(mausId);
        MausIdToInternetId(id, "pre");
        InternetIdToMausId(id);
        EXPECT_EQ(id.str(), mausId);
    }
}

TEST(MausIdForms, UmlautsFromPairs) {
    const InPlaceCase cases[] = {
        {"A1@KAE", "A1@K\x8E"},
        {"A1@kae", "A1@kae"},                 // lower-case vowels untouched
        {"A1@AEOEUE", "A1@\x8E\x99\x9A"},
        {"A1@AE", "A1@\x8E"},
        {"A1@Ae", "A1@\x8E"},                 // "e" in either case
        {"A1@AAE", "A1@A\x8E"},               // scan goes on behind
        {"AE@UE", "AE@\x9A"},                 // only behind the first "@"
        {"UEBER", "\x9A" "BER"},              // no "@": from the start
        {"A1@OEE", "A1@\x99" "E"},            // the new umlaut is not paired again
        {"A1@X", "A1@X"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UmlautsFromPairs(c.input).str(), c.expected) << c.input;
}

TEST(MausIdForms, NormalizeToMausId) {
    const InPlaceCase cases[] = {
        {"prefix.a12345@xy" + S, "A12345@XY"},
        {"0a12345@xy", "A12345@XY"},
        {"00a1@xy", "A1@XY"},
        {"a1@kae", "A1@K\x8E"},                 // upper-cased, then paired
        {"a1@x\x81z", "A1@X\x9AZ"},             // German upper-casing
        {"000" + S, ""},                        // nothing but zeros
        {"0000" + S, ""},
        {"0a1@xy" + S, "A1@XY"},                // zeros behind the cut suffix
        {"A123456789012@XY", "A123456789012@XY"},  // too long, no dot, no suffix
        {"abc.def@host", "abc.def@host"},
        {"foo.a1@xy", "A1@XY"},
        {"12345@host.de", "12345@host.de"},
        {"A12345@XY", "A12345@XY"},             // already in its form
        {"A1@KAE", "A1@K\x8E"},                  // upper case, but a pair to join
        {"A1@AEB", "A1@\x8E" "B"},                // the pair at the box name's start
        {"AE1@XY", "AE1@XY"},                    // a pair before the "@" stays
        {"A1@X\x81Z", "A1@X\x9AZ"},             // a lower-case umlaut
        {"A12", "A12"},                          // no "@"
    };
    for (const auto& c : cases) {
        Str255 id(c.input);
        NormalizeToMausId(id);
        EXPECT_EQ(id.str(), c.expected) << c.input;
    }
}

TEST(MausIdForms, LongTextsAreCutNotOverrun) {
    std::string prefix(250, 'p');
    Str255 derived = DerivedInternetId(prefix, "#A1@XY");
    EXPECT_EQ(derived.size(), 255u);
    Str255 id = "A1@XY";
    MausIdToInternetId(id, prefix);
    EXPECT_EQ(id.size(), 255u);
    EXPECT_EQ(id.str().substr(0, 250), prefix);
}

}  // namespace
}  // namespace kw

/*
 * Tests the in-memory store. ExpectConsistent checks that the age list, Count, both chain tables
 * and the Internet tags agree after each change, and several tests call it after their changes.
 * The cases cover AddPair's storing rules, derived IDs, exact lookups, newest-first chains, hashes
 * that Insert computes or keeps, removal of the oldest pair, a long random mix of inserts and
 * removals, ResolveByLocalCrc and Reset. A final test without the fixture drives enough pairs
 * through to use many blocks of the pair pool.
 */
#include "iddb/id_store.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "helpers/helpers.h"
#include "iddb/iddb_test_support.h"
#include "idforms/maus_ids.h"

namespace kw {
namespace {

using testsupport::KeysByAge;

// The MausNet domain suffix as a std::string, so derived IDs can be built with +.
const std::string S(kMausNetDomainSuffix);

class IdStoreTest : public ::testing::Test {
  protected:
    // Each test starts and ends with an empty store.
    void SetUp() override { testsupport::ResetIddbState(); }
    void TearDown() override { Reset(); }
};

// Every pair once on the age list and once in each kind of chain, in the
// bucket its hash names, newest first, and the Internet chains' tags
// exactly those of their pairs.
void ExpectConsistent() {
    // The age map gives each pair its rank from oldest (1) to newest, which is used to check chain
    // order and that chained pairs still exist.
    std::map<const IdPair*, int> age;
    int n = 0;
    const IdPair* before = nullptr;
    for (const IdPair* p = idStore.Oldest; p != nullptr; p = p->Next) {
        EXPECT_EQ(p->Prev, before);
        age[p] = ++n;
        before = p;
    }
    EXPECT_EQ(idStore.Newest, before);
    EXPECT_EQ(idStore.Count, n);

    // Walks every bucket of one table. It checks each pair's bucket, that the pair is newest first
    // and still on the age list, and that it appears only once. It then checks that the table
    // holds exactly the pairs on the age list.
    auto walk = [&](bool internet) {
        std::set<const IdPair*> seen;
        for (std::size_t b = 0; b < kIdBuckets; ++b) {
            const IdPair* prev = nullptr;
            std::uint16_t tags = 0;
            const IdPair* p = internet ? idStore.InternetBuckets[b] : idStore.MausBuckets[b];
            for (; p != nullptr; p = internet ? p->InternetChainNext : p->MausChainNext) {
                tags |= ChainTag(*p);
                EXPECT_EQ(BucketOf(internet ? p->InternetHash : p->MausHash), b);
                ASSERT_TRUE(age.count(p)) << "freed pair still chained";
                if (prev != nullptr) {
                    EXPECT_GT(age[prev], age[p]) << "chain not newest first";
                }
                EXPECT_TRUE(seen.insert(p).second);
                prev = p;
            }
            if (internet) {
                // The stored tags must equal the OR of the chain's tags, with no bit left over
                // from a removed pair.
                EXPECT_EQ(idStore.InternetTags[b], tags) << "tags of chain " << b;
            }
        }
        EXPECT_EQ(static_cast<int>(seen.size()), n);
    };
    walk(true);
    walk(false);
}

TEST_F(IdStoreTest, AddPairFollowsTheExternalIdRule) {
    struct Case {
        const char* what;
        std::string mausId, internetId;
        bool externalIds;
        bool stored;
        std::string key, text;
        bool derived;
    };
    // IDs that are Maus-IDs, or in the MausNet domain, are stored only with the option on. The key
    // is cut to "#" plus 10 characters, and an empty Internet ID is stored as it is.
    const Case cases[] = {
        {"Maus-ID as Internet ID, /E-", "A12345@XY", "A12345@XY", false, false, "", "", false},
        {"Maus-ID as Internet ID, /E+", "A12345@XY", "A12345@XY", true, true, "#A12345@XY",
         "A12345@XY", false},
        {"MausNet ID, /E-", "A12345@XY", "P.x1@k9" + S, false, false, "", "", false},
        {"MausNet ID, /E+ keeps the prefix", "A12345@XY", "P.x1@k9" + S, true, true, "#A12345@XY",
         "P", true},
        {"foreign ID", "A1@X", "abc.def@host.de", false, true, "#A1@X", "abc.def@host.de", false},
        {"long Maus-ID cut to 10", "A123456789012", "x@y", false, true, "#A123456789", "x@y",
         false},
        {"empty Internet ID", "A1@X", "", false, true, "#A1@X", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        options.externalMausIds = c.externalIds;
        AddPair(c.mausId, c.internetId);
        ASSERT_EQ(idStore.Count, c.stored ? 1 : 0);
        EXPECT_EQ(idStore.NewPairs, c.stored ? 1 : 0);
        if (!c.stored) continue;
        const IdPair& p = *idStore.Newest;
        EXPECT_EQ(p.MausKey.str(), c.key);
        EXPECT_EQ(std::string(p.InternetIdText()), c.text);
        EXPECT_EQ(p.Derived, c.derived);
        EXPECT_FALSE(p.Dropped);
    }
}

TEST_F(IdStoreTest, DerivedPairAnswersWithTheRebuiltId) {
    options.externalMausIds = true;
    AddPair("A12345@XY", "P.x1@k9" + S);
    EXPECT_EQ(FindInternetId("A12345@XY").str(), "<P.a12345@xy" + S + ">");
    // Only the rebuilt form is stored, so the original ID the pair was added with no longer finds
    // it.
    EXPECT_EQ(FindMausKey("P.x1@k9" + S).str(), "");
    EXPECT_EQ(FindMausKey("P.a12345@xy" + S).str(), "#A12345@XY");
    EXPECT_EQ(FullInternetId(*idStore.Newest).str(), "P.a12345@xy" + S);
}

TEST_F(IdStoreTest, LookupsAnswerExactlyOrWithTheEmptyText) {
    EXPECT_EQ(FindMausKey("a@b").str(), "");
    EXPECT_EQ(FindInternetId("A1@X").str(), "");
    AddPair("A1@X", "Local.Part@Host.De");
    AddPair("A2@X", "nohostpart");
    AddPair("A3@X", "");
    struct Case {
        std::string internetId, key;
    } cases[] = {
        {"Local.Part@Host.De", "#A1@X"}, {"local.part@host.de", ""}, {"LOCAL.PART@HOST.DE", ""},
        {"Local.Part@Host.D", ""},       {"nohostpart", "#A2@X"},    {"", "#A3@X"},
        {"<Local.Part@Host.De>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FindMausKey(c.internetId).str(), c.key) << c.internetId;
    EXPECT_EQ(FindInternetId("A1@X").str(), "<Local.Part@Host.De>");
    EXPECT_EQ(FindInternetId("a1@x").str(), "");
    EXPECT_EQ(FindInternetId("#A1@X").str(), "");
    EXPECT_EQ(FindInternetId("A3@X").str(), "<>");
}

TEST_F(IdStoreTest, ChainsHoldTheNewestPairFirst) {
    AddPair("A1@X", "same@host");
    AddPair("A2@X", "same@host");
    AddPair("A2@X", "other@host");
    EXPECT_EQ(FindMausKey("same@host").str(), "#A2@X");
    EXPECT_EQ(FindInternetId("A2@X").str(), "<other@host>");
    // The bucket of the local part "same", where both "same@host" pairs chain with the newer one
    // first.
    const IdPair* front = idStore.InternetBuckets[BucketOf(static_cast<std::int32_t>(Crc32Text("same") & 0xFFFF))];
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->MausKey.str(), "#A2@X");
    EXPECT_EQ(front->InternetChainNext->MausKey.str(), "#A1@X");
    ExpectConsistent();

    // This removes the A1 pair, so the newer A2 pair still answers; the next call removes that one
    // too, leaving only "other@host".
    RemoveOldest();
    EXPECT_EQ(FindMausKey("same@host").str(), "#A2@X");
    RemoveOldest();
    EXPECT_EQ(FindMausKey("same@host").str(), "");
    EXPECT_EQ(FindInternetId("A2@X").str(), "<other@host>");
    ExpectConsistent();
}

TEST_F(IdStoreTest, InsertComputesOnlyMissingHashes) {
    // Nonzero stored hashes are kept as given, so the pair lands in buckets 0x1234 and 0x00FF.
    IdPair* known = testsupport::InsertStored("xbc@def", "#A1@X", 0x1234, 0x00FF);
    EXPECT_EQ(known->InternetHash, 0x1234);
    EXPECT_EQ(known->MausHash, 0x00FF);
    EXPECT_EQ(idStore.InternetBuckets[0x1234], known);
    EXPECT_EQ(idStore.MausBuckets[0x00FF], known);
    // Its stored hashes do not match its texts: the texts do not find it.
    EXPECT_EQ(FindMausKey("xbc@def").str(), "");
    EXPECT_EQ(FindInternetId("A1@X").str(), "");

    // A pair added with hashes 0 gets them computed from its local part "xbc" and its key "#A2@X".
    AddPair("A2@X", "xbc@def");
    const IdPair& added = *idStore.Newest;
    EXPECT_EQ(added.InternetHash, static_cast<std::int32_t>(Crc32Text("xbc") & 0xFFFF));
    EXPECT_EQ(added.MausHash, static_cast<std::int32_t>(Crc32Text("#A2@X") & 0xFFFF));
    ExpectConsistent();
}

TEST_F(IdStoreTest, RemoveOldestEmptiesBucketsAndTheStore) {
    AddPair("A1@X", "only@host");
    std::size_t internetBucket = BucketOf(idStore.Oldest->InternetHash);
    std::size_t mausBucket = BucketOf(idStore.Oldest->MausHash);
    RemoveOldest();
    EXPECT_EQ(idStore.InternetBuckets[internetBucket], nullptr);
    EXPECT_EQ(idStore.MausBuckets[mausBucket], nullptr);
    EXPECT_EQ(idStore.Oldest, nullptr);
    EXPECT_EQ(idStore.Newest, nullptr);
    EXPECT_EQ(idStore.Count, 0);
    AddPair("A2@X", "again@host");
    EXPECT_EQ(idStore.Count, 1);
    EXPECT_EQ(idStore.Oldest, idStore.Newest);
    ExpectConsistent();
}

TEST_F(IdStoreTest, ManyInsertsAndRemovalsKeepTheIndexesConsistent) {
    std::mt19937 random(7);
    std::vector<std::pair<std::string, std::string>> added;
    for (int round = 0; round < 3000; ++round) {
        // A fixed seed makes the mix of removals and additions the same on every run. The added
        // vector mirrors the age list, so its first entry is the one removed.
        if (idStore.Count > 0 && random() % 3 == 0) {
            RemoveOldest();
            added.erase(added.begin());
        } else {
            // Few distinct IDs, so chains hold duplicates in mixed places.
            std::string maus = "A" + std::to_string(random() % 500) + "@X";
            std::string internet = std::to_string(random() % 700) + "@gate.example";
            AddPair(maus, internet);
            added.emplace_back(maus, internet);
        }
    }
    ExpectConsistent();
    ASSERT_EQ(idStore.Count, static_cast<int>(added.size()));
    // The newest pair of each Internet ID answers.
    std::map<std::string, std::string> newest;
    // Later entries overwrite earlier ones, so the map keeps the newest Maus key for each Internet
    // ID.
    for (const auto& [maus, internet] : added) newest[internet] = "#" + maus;
    for (const auto& [internet, key] : newest) EXPECT_EQ(FindMausKey(internet).str(), key);
}

TEST_F(IdStoreTest, ResolveByLocalCrcChecksAllBitsAndTheHost) {
    AddPair("A1@X", "1234abcd@fido.gate");
    AddPair("A2@X", "1234abcd@other.gate");
    AddPair("A3@X", "nohost");
    std::uint32_t crc = Crc32Text("1234abcd");
    EXPECT_EQ(ResolveByLocalCrc(crc, "fido.gate").str(), "1234abcd@fido.gate");
    EXPECT_EQ(ResolveByLocalCrc(crc, "other.gate").str(), "1234abcd@other.gate");
    EXPECT_EQ(ResolveByLocalCrc(crc, "FIDO.GATE").str(), "");
    // Flipping bit 16 keeps the same bucket but changes the full CRC, so the 32-bit comparison
    // rejects the pair.
    EXPECT_EQ(ResolveByLocalCrc(crc ^ 0x10000u, "fido.gate").str(), "");  // high bits count
    // "nohost" has no "@", so both its local part and its host are empty.
    EXPECT_EQ(ResolveByLocalCrc(0, "").str(), "nohost");
}

TEST_F(IdStoreTest, ResetEmptiesEverything) {
    for (int i = 0; i < 50; ++i) AddPair("A" + std::to_string(i) + "@X", std::to_string(i) + "@h");
    Reset();
    EXPECT_EQ(idStore.Count, 0);
    EXPECT_EQ(idStore.NewPairs, 0);
    EXPECT_EQ(idStore.Oldest, nullptr);
    for (std::size_t b = 0; b < kIdBuckets; ++b) {
        EXPECT_EQ(idStore.InternetBuckets[b], nullptr);
        EXPECT_EQ(idStore.MausBuckets[b], nullptr);
    }
    EXPECT_EQ(FindMausKey("1@h").str(), "");
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// More pairs than one block of the pair pool holds: whole blocks are
// given back when their pairs go, freed slots are used again, and every
// pair keeps its texts through all of it.
TEST(PairPool, BlocksComeAndGoWithTheirPairs) {
    // Without a fixture, this test resets the run state and the store itself.
    ResetRunState();
    Reset();
    auto internetId = [](int i) { return "m" + std::to_string(i) + "@pool.example"; };
    auto mausId = [](int i) { return "A" + std::to_string(i) + "@KA"; };
    for (int i = 0; i < 50000; ++i) AddPair(mausId(i), internetId(i));
    // Removing the 30,000 oldest pairs empties whole blocks, and the 10,000 pairs added after that
    // can reuse freed slots.
    for (int i = 0; i < 30000; ++i) RemoveOldest();
    for (int i = 50000; i < 60000; ++i) AddPair(mausId(i), internetId(i));
    EXPECT_EQ(idStore.Count, 30000);
    for (int i : {0, 29999}) EXPECT_EQ(FindMausKey(internetId(i)).str(), "") << i;
    for (int i : {30000, 41234, 49999, 50000, 59999})
        EXPECT_EQ(FindMausKey(internetId(i)).str(), "#" + mausId(i)) << i;
    EXPECT_EQ(FindInternetId(mausId(55555)).str(), "<" + internetId(55555) + ">");
    // The age list must still run from pair 30000 to pair 59999 in order, each with its own key.
    int n = 30000;
    for (const IdPair* p = idStore.Oldest; p != nullptr; p = p->Next, ++n)
        ASSERT_EQ(p->MausKey.str(), "#" + mausId(n));
    Reset();
    EXPECT_EQ(idStore.Oldest, nullptr);
}

}  // namespace
}  // namespace kw

#include "iddb/memory_pressure.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "helpers/helpers.h"
#include "iddb/iddb_test_support.h"

namespace kw {
namespace {

using testsupport::KeysByAge;

// Keeps an allocation from being optimized away.
void* volatile sink = nullptr;
void AllocateAndFree(std::size_t n) {
    char* p = new char[n];
    sink = p;
    delete[] p;
}

// Allocations through operator new that are still to fail (seam).
int failuresLeft = 0;
bool FailCounted(std::size_t) {
    if (failuresLeft == 0) return false;
    --failuresLeft;
    return true;
}

class MemoryPressureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::ResetIddbState();
        InstallHeapFailureHandler();
        platform::CaptureConsole(&console);
    }
    void TearDown() override {
        AllocationFailureSeam = nullptr;
        failuresLeft = 0;
        platform::CaptureConsole(nullptr);
        Reset();
    }
    static void Fill(int pairs, int idLength = 20) {
        for (int i = 1; i <= pairs; ++i) {
            std::string n = std::to_string(i);
            AddPair("A" + n + "@X",
                    std::string(static_cast<std::size_t>(idLength), 'm') + n + "@gate.example");
        }
    }
    static std::vector<std::string> Keys(int from, int to) {
        std::vector<std::string> keys;
        for (int i = from; i <= to; ++i) keys.push_back("#A" + std::to_string(i) + "@X");
        return keys;
    }
    std::string console;
};

// Makes the next count allocations through operator new fail, runs body,
// and returns the code of the run stop it ended with (0 for none).
template <typename Body>
int WithFailures(int count, Body body) {
    AllocationFailureSeam = FailCounted;
    failuresLeft = count;
    int code = 0;
    try {
        body();
    } catch (const RunStop& stop) {
        code = stop.code;
    }
    AllocationFailureSeam = nullptr;
    failuresLeft = 0;
    return code;
}

TEST_F(MemoryPressureTest, AFailedAllocationFreesTheTwentyOldestPairs) {
    Fill(100);
    std::unique_ptr<char[]> block;
    EXPECT_EQ(WithFailures(1, [&] { block.reset(new char[64]); }), 0);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(failuresLeft, 0);
    EXPECT_EQ(KeysByAge(), Keys(21, 100));
    EXPECT_EQ(FindInternetId("A20@X").str(), "");
    EXPECT_NE(FindInternetId("A21@X").str(), "");

    // The other 80 are saved.
    testsupport::ScratchFolder folder;
    SaveIds(folder / "KETTWERK.IDS", true);
    Reset();
    LoadIds(folder / "KETTWERK.IDS");
    EXPECT_EQ(KeysByAge(), Keys(21, 100));
}

TEST_F(MemoryPressureTest, EveryFormOfNewGoesThroughTheHandler) {
    struct Form {
        const char* what;
        void (*allocate)();
    };
    static const Form forms[] = {
        {"scalar",
         [] {
             auto* p = new std::string(40, 'x');
             sink = p;
             delete p;
         }},
        {"array", [] { AllocateAndFree(10); }},
        {"aligned",
         [] {
             struct alignas(64) Wide {
                 char bytes[64];
             };
             Wide* p = new Wide;
             sink = p;
             delete p;
         }},
        {"aligned array",
         [] {
             struct alignas(128) Wide {
                 char bytes[128];
             };
             Wide* p = new Wide[2];
             sink = p;
             delete[] p;
         }},
        {"nothrow",
         [] {
             auto* p = new (std::nothrow) std::string(40, 'y');
             sink = p;
             delete p;
         }},
        {"nothrow array",
         [] {
             char* p = new (std::nothrow) char[10];
             sink = p;
             delete[] p;
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        Reset();
        Fill(30);
        EXPECT_EQ(WithFailures(1, form.allocate), 0);
        EXPECT_EQ(idStore.Count, 10);
        EXPECT_EQ(idStore.Oldest->MausKey.str(), "#A21@X");
    }
}

TEST_F(MemoryPressureTest, TooFewPairsEndTheRunWithCode14) {
    Fill(15);
    EXPECT_EQ(WithFailures(1, [] { AllocateAndFree(64); }), 14);
    EXPECT_EQ(idStore.Count, 0);
    EXPECT_EQ(idStore.Oldest, nullptr);
    EXPECT_EQ(console,
              "14: Es steht Kettwerk nicht gen\x81gend Speicher zur Verf\x81gung. (17)\n"
              "Programm abgebrochen.\n");
}

TEST_F(MemoryPressureTest, TheNothrowFormsGiveNullInsteadOfEndingTheRun) {
    char* block = nullptr;
    EXPECT_EQ(WithFailures(1000,
                           [&] {
                               block = new (std::nothrow) char[64];
                               sink = block;
                           }),
              0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(console, "");
}

TEST_F(MemoryPressureTest, AFailureInsideTheHandlerEndsTheRunWithCode18) {
    // The first failure finds no pair to free; the abort that follows
    // fails to get memory for its message and enters the handler again.
    EXPECT_EQ(WithFailures(2, [] { AllocateAndFree(64); }), 18);
    EXPECT_NE(console.find("18: Fehler in der Speicherverwaltung\nProgramm abgebrochen.\n"),
              std::string::npos)
        << console;

    // Nothing of it remains: the next failure is handled as usual.
    Fill(25);
    EXPECT_EQ(WithFailures(1, [] { AllocateAndFree(64); }), 0);
    EXPECT_EQ(KeysByAge(), Keys(21, 25));
}

TEST_F(MemoryPressureTest, TheHandlerAndReleaseDirectly) {
    Fill(30);
    HeapFailureHandler(0);  // nothing asked, nothing freed
    EXPECT_EQ(idStore.Count, 30);
    HeapFailureHandler(10);  // at least 1000 bytes can be had after 20
    EXPECT_EQ(KeysByAge(), Keys(21, 30));
    try {
        ReleaseMemory(1);  // ten pairs are fewer than twenty
        ADD_FAILURE() << "no abort";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, 14);
    }
    EXPECT_EQ(idStore.Count, 0);
}

// Real failures: the child limits its address space, so that malloc
// itself fails. AddressSanitizer reserves far more address space than any
// such limit allows, so these run only in builds without it.
class RealMemoryPressureTest : public MemoryPressureTest {
  protected:
    void SetUp() override {
        if (KW_UNDER_ASAN)
            GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
        MemoryPressureTest::SetUp();
    }
    // Limits the address space to what is mapped now plus margin.
    static bool LimitAddressSpace(std::size_t margin) {
        std::ifstream statm("/proc/self/statm");
        long pages = 0;
        statm >> pages;
        if (pages <= 0) return false;
        rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        struct rlimit limit {
            now + margin, now + margin
        };
        return ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
};

TEST_F(RealMemoryPressureTest, AnImpossibleRequestFreesEverythingAndEndsTheRun) {
    struct Case {
        int pairs;
        const char* number;
    };
    for (const Case& c : {Case{15, "(17)"}, Case{200, "(16)"}}) {
        SCOPED_TRACE(c.pairs);
        int status = testsupport::RunInChild([&] {
            Fill(c.pairs);
            if (!LimitAddressSpace(1 << 20)) return 2;
            try {
                char* huge = new char[std::size_t(1) << 32];
                sink = huge;
                delete[] huge;
                return 3;
            } catch (const RunStop& stop) {
                if (stop.code != 14) return 4;
            } catch (const std::bad_alloc&) {
                return 5;
            }
            if (idStore.Count != 0 || idStore.Oldest != nullptr) return 6;
            std::string expected =
                std::string("14: Es steht Kettwerk nicht gen\x81gend Speicher zur Verf\x81gung. ") +
                c.number + "\nProgramm abgebrochen.\n";
            return console == expected ? 0 : 7;
        });
        EXPECT_EQ(status, 0);
    }
}

TEST_F(RealMemoryPressureTest, SmallRequestsGoOnAtTheCostOfTheOldestPairs) {
    constexpr int kPairs = 20000;
    int status = testsupport::RunInChild([&] {
        Fill(kPairs, 200);
        std::vector<std::unique_ptr<char[]>> blocks;
        blocks.reserve(20000);
        if (!LimitAddressSpace(256 << 10)) return 2;
        // Far more than the margin: only freed pairs can supply it.
        for (int i = 0; i < 8000; ++i) blocks.emplace_back(new char[300]);
        // From here on nothing may allocate: the checks would free pairs.
        int left = idStore.Count;
        if (left <= 0 || left > kPairs - 20) return 3;
        // The pairs left are the newest, in order, and still found.
        int i = kPairs - left + 1;
        for (const IdPair* p = idStore.Oldest; p != nullptr; p = p->Next, ++i)
            if (p->MausKey.view() != Concat<11>("#A", DecimalText(i), "@X").view()) return 4;
        for (i = kPairs - left + 1; i <= kPairs; i += 97)
            if (FindInternetId(Concat("A", DecimalText(i), "@X")).empty()) return 5;
        if (!FindInternetId(Concat("A", DecimalText(kPairs - left), "@X")).empty()) return 6;
        return console.empty() ? 0 : 7;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kw

// The ID database on a file of 1,000,000 pairs: loading and saving beside
// merely reading and writing the same lines, the memory the store takes,
// and the cost of the two lookups for hits and misses.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "control/run_state.h"
#include "helpers/helpers.h"
#include "helpers/line_file.h"
#include "iddb/id_file.h"
#include "iddb/id_store.h"
#include "iddb/memory_pressure.h"
#include "idforms/maus_ids.h"
#include "platform/platform.h"

namespace {

using namespace kw;

// EnsureLoaded takes a store of any other count as not yet loaded, and the lookup keys are drawn
// from indexes below this count.
constexpr int kPairs = 1000000;

// Built once by Data(). It makes a temporary folder, generates the ID file in a forked child, and
// reads the file back into memory as lines and key lists. The destructor empties the store and
// removes the folder.
struct Fixture {
    std::string folder;
    std::string ids;        // the generated file
    std::string saved;      // SaveIds writes here
    std::string plain;      // the plain write goes here
    // The views in lines point into this buffer, so it must not be resized or reassigned after
    // ReadBack.
    std::string fileBytes;  // the generated file in memory
    std::vector<std::string_view> lines;
    std::vector<std::string> mausIds;      // of pairs in the file
    std::vector<std::string> internetIds;  // full IDs of pairs in the file
    // Receives console output instead of the terminal; BM_SaveIds clears it each iteration so it
    // does not grow across saves.
    std::string console;

    Fixture() {
        char pattern[] = "/tmp/kw_iddb_bench_XXXXXX";
        folder = ::mkdtemp(pattern);
        ids = folder + "/KETTWERK.IDS";
        saved = folder + "/SAVED.IDS";
        plain = folder + "/PLAIN.IDS";
        platform::CaptureConsole(&console);
        // The file is made in a child process, so that this process's heap
        // is as fresh as a run's when it loads the file.
        pid_t child = ::fork();
        // _Exit ends the child without running destructors or atexit handlers, so the child never
        // removes the folder or tears down state the parent still owns.
        if (child == 0) {
            Generate();
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Runs only after waitpid, so the file is complete when it is read.
        ReadBack();
    }
    ~Fixture() {
        platform::CaptureConsole(nullptr);
        Reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Half MausNet IDs (derived pairs), half foreign Internet IDs.
    void Generate() {
        static const char* const boxes[] = {"XY", "K2", "M", "HR", "B"};
        std::mt19937_64 random(1);
        options.externalMausIds = true;
        for (int i = 0; i < kPairs; ++i) {
            char maus[16];
            // For example, i = 7 gives "A000007@M", because 7 % 5 picks the third box.
            std::snprintf(maus, sizeof maus, "A%06d@%s", i, boxes[i % 5]);
            char internet[96];
            if (i % 2 == 0) {
                std::snprintf(internet, sizeof internet, "%08llx",
                              static_cast<unsigned long long>(random() >> 32));
                AddPair(maus, DerivedInternetId(internet, std::string("#") + maus).view());
            } else {
                std::snprintf(internet, sizeof internet, "%llx.%d@news%d.example.org",
                              static_cast<unsigned long long>(random() >> 16), i, i % 97);
                AddPair(maus, internet);
            }
        }
        // With backups off, SaveIds leaves no extra file in the folder.
        options.keepBackups = false;
        SaveIds(ids, true);
    }

    void ReadBack() {
        fileBytes.resize(static_cast<std::size_t>(FileSizeOf(ids)));
        platform::File f = platform::OpenForReading(ids);
        platform::Read(f, fileBytes.data(), fileBytes.size());
        platform::Close(f);
        // Every line ends in CR LF: each view stops at the CR, and the next line starts two bytes
        // later.
        for (std::size_t start = 0; start < fileBytes.size();) {
            std::size_t cr = fileBytes.find('\r', start);
            lines.emplace_back(fileBytes.data() + start, cr - start);
            start = cr + 2;
        }
        // The first two lines are skipped. After them the pairs come in threes: the Internet ID,
        // then the Maus line with its first character dropped, then a third line not used here.
        // The test i + 2 < size takes only complete triples.
        for (std::size_t i = 2; i + 2 < lines.size(); i += 3) {
            internetIds.emplace_back(lines[i]);
            mausIds.emplace_back(lines[i + 1].substr(1));
        }
    }

    // BM_LoadIds loads only in child processes, so the parent's store stays empty until the first
    // benchmark that calls this.
    void EnsureLoaded() {
        if (idStore.Count != kPairs) {
            Reset();
            LoadIds(ids);
        }
    }
};

// A function-local static, so the fork and generation happen on the first benchmark's call, not
// while benchmarks are registered.
Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// Reading the lines of the file, each into a text of 255, through the
// same 8,192-byte buffer.
void BM_ReadLines(benchmark::State& state) {
    Fixture& d = Data();
    std::size_t total = 0;
    for (auto _ : state) {
        linefile::LineReader reader(d.ids);
        Str255 line;
        while (!reader.AtEnd()) total += reader.ReadLine(line);
        reader.Close();
    }
    benchmark::DoNotOptimize(total);
    state.counters["MB"] = static_cast<double>(d.fileBytes.size()) / 1e6;
}

// The second field of /proc/self/statm is the resident size in pages; 0 is returned when the file
// cannot be read or parsed.
long ResidentPages() {
    long size = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(statm);
    return resident;
}

// Each load runs in a child process on the heap of a starting run; the
// child reports its time and the heap the store took.
void BM_LoadIds(benchmark::State& state) {
    // Loading in a fresh child for each iteration also keeps the parent's store empty. The child
    // sends its Report as raw bytes through a pipe, which works because the forked child has the
    // same struct layout.
    Fixture& d = Data();
    struct Report {
        double seconds, cpuSeconds, userSeconds, heapPerPair, beyondTextPerPair, fullTextPerPair;
        long maxrssKb;
        double rssGrowthMb;
    } report{};
    double cpuTotal = 0, userTotal = 0;
    for (auto _ : state) {
        int pipe[2];
        if (::pipe(pipe) != 0) state.SkipWithError("pipe");
        pid_t child = ::fork();
        if (child == 0) {
            Report r{};
            // Taken before the clocks start, so reading statm is not counted in the load time.
            long rssBefore = ResidentPages();
            struct timespec cpu0 {
            }, cpu1{};
            struct rusage use0 {
            }, use1{};
            ::getrusage(RUSAGE_SELF, &use0);
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
            auto start = std::chrono::steady_clock::now();
            LoadIds(d.ids);
            auto stop = std::chrono::steady_clock::now();
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
            ::getrusage(RUSAGE_SELF, &use1);
            // The microsecond part may be negative. For example, 1.800000 s before and 2.100000 s
            // after give 1 - 0.7 = 0.3 s.
            r.userSeconds =
                static_cast<double>(use1.ru_utime.tv_sec - use0.ru_utime.tv_sec) +
                static_cast<double>(use1.ru_utime.tv_usec - use0.ru_utime.tv_usec) / 1e6;
            r.cpuSeconds = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) +
                           static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
            // The pairs live partly on the heap, partly in the pair pool:
            // what the load costs is the growth of the resident memory.
            double grown = static_cast<double>(ResidentPages() - rssBefore) *
                           static_cast<double>(::sysconf(_SC_PAGESIZE));
            std::size_t stored = 0, full = 0;
            // stored sums the Internet ID text the pairs keep, full the text FullInternetId
            // rebuilds. The growth minus stored is the memory the store costs beyond its ID text.
            for (const IdPair* p = idStore.Oldest; p != nullptr; p = p->Next) {
                stored += p->InternetIdLength;
                full += FullInternetId(*p).size();
            }
            struct rusage usage {};
            ::getrusage(RUSAGE_SELF, &usage);
            r.seconds = std::chrono::duration<double>(stop - start).count();
            // For example, 25,000 new pages of 4,096 bytes over 1,000,000 pairs give 102.4 bytes
            // per pair.
            r.heapPerPair = grown / idStore.Count;
            r.beyondTextPerPair = (grown - static_cast<double>(stored)) / idStore.Count;
            r.fullTextPerPair = static_cast<double>(full) / idStore.Count;
            r.maxrssKb = usage.ru_maxrss;
            r.rssGrowthMb = static_cast<double>(ResidentPages() - rssBefore) *
                            static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
            ssize_t ignored = ::write(pipe[1], &r, sizeof r);
            (void)ignored;
            std::_Exit(0);
        }
        ::close(pipe[1]);
        if (::read(pipe[0], &report, sizeof report) != sizeof report) state.SkipWithError("child");
        ::close(pipe[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // With UseManualTime, only the child's own load time is reported; the fork, pipe and wait
        // are left out.
        state.SetIterationTime(report.seconds);
        cpuTotal += report.cpuSeconds;
        userTotal += report.userSeconds;
    }
    // Times are averaged over all iterations, while the memory counters come from the last
    // iteration's report alone.
    state.counters["child_user_ms"] = userTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["child_cpu_ms"] = cpuTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["memory_B_per_pair"] = report.heapPerPair;
    state.counters["beyond_text_B_per_pair"] = report.beyondTextPerPair;
    state.counters["full_id_text_B_per_pair"] = report.fullTextPerPair;
    state.counters["sizeof_IdPair"] = sizeof(IdPair);
    state.counters["child_maxrss_MB"] = static_cast<double>(report.maxrssKb) / 1024.0;
    state.counters["rss_growth_MB"] = report.rssGrowthMb;
}

// Writing the same lines through an 8,192-byte buffer, with and without
// making them durable (SaveIds does: it renames a complete file into place).
void BM_WriteLines(benchmark::State& state) {
    Fixture& d = Data();
    // Registered with Arg(0) and Arg(1), giving one run without sync and one with it.
    const bool sync = state.range(0) != 0;
    for (auto _ : state) {
        platform::File f = platform::CreateFile(d.plain);
        auto out = std::make_unique<linefile::LineWriter>();
        // The writer needs its file set before the first WriteLine. Flush must come before Sync
        // and Close so the buffered bytes reach the file.
        out->file = &f;
        for (std::string_view line : d.lines) out->WriteLine(line);
        out->Flush();
        if (sync) platform::Sync(f);
        platform::Close(f);
    }
}

void BM_SaveIds(benchmark::State& state) {
    Fixture& d = Data();
    // SaveIds writes the store, so the pairs must be loaded in this process first.
    d.EnsureLoaded();
    for (auto _ : state) {
        d.console.clear();
        SaveIds(d.saved, false);
    }
}

// Hit picks stored or altered keys; ByInternetId picks the key kind. Keys given by Internet ID go
// to FindMausKey, and Maus IDs go to FindInternetId.
template <bool Hit, bool ByInternetId>
void BM_Lookup(benchmark::State& state) {
    Fixture& d = Data();
    d.EnsureLoaded();
    std::mt19937 random(3);
    std::vector<std::string> keys;
    // The fixed seed gives the same 4,001 keys on every run; an index may be drawn more than once.
    for (int i = 0; i < 4001; ++i) {
        std::size_t k = random() % kPairs;
        // A miss differs from a stored ID in its first character.
        std::string key = ByInternetId ? d.internetIds[k] : d.mausIds[k];
        // Every generated Maus ID begins with 'A', so a leading 'P' matches none of them.
        if (!Hit) key[0] = ByInternetId ? '~' : 'P';
        keys.push_back(key);
    }
    // The median of single lookups, measured one by one.
    std::vector<double> each;
    for (const std::string& key : keys) {
        auto start = std::chrono::steady_clock::now();
        Str255 found = ByInternetId ? FindMausKey(key) : FindInternetId(key);
        auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(found);
        // A hit that finds nothing, or a miss that finds something, marks the benchmark as failed.
        if (found.empty() == Hit) state.SkipWithError("unexpected lookup result");
        each.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
    // With 4,001 timings, index 2,000 is the exact median after nth_element.
    std::nth_element(each.begin(), each.begin() + each.size() / 2, each.end());
    std::size_t i = 0;
    for (auto _ : state) {
        Str255 found = ByInternetId ? FindMausKey(keys[i]) : FindInternetId(keys[i]);
        benchmark::DoNotOptimize(found);
        // The timed loop cycles through the same keys, starting again after the last.
        if (++i == keys.size()) i = 0;
    }
    state.counters["median_us"] = each[each.size() / 2];
}

// Reports this process's peak resident memory after the store is loaded. That peak also includes
// the file bytes and key lists the fixture holds; ru_maxrss is in kilobytes here, so dividing by
// 1024 gives MB.
void BM_PeakMemory(benchmark::State& state) {
    Data().EnsureLoaded();
    for (auto _ : state) benchmark::DoNotOptimize(idStore.Count);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["maxrss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(Data().fileBytes.size()) / 1e6;
}

// Most benchmarks run a fixed five iterations; the lookups leave the iteration count to the
// library.
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadIds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveIds)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_Lookup, true, true)
    ->Name("BM_FindMausKey/hit")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Lookup, false, true)
    ->Name("BM_FindMausKey/miss")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Lookup, true, false)
    ->Name("BM_FindInternetId/hit")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Lookup, false, false)
    ->Name("BM_FindInternetId/miss")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeakMemory)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

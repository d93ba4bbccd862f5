// Shared pieces of the ID database tests: a scratch folder, whole-file
// reading and writing, and running a check in a child process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "control/abort.h"
#include "control/run_state.h"
#include "iddb/eln_list.h"
#include "iddb/id_file.h"
#include "iddb/id_store.h"
#include "iddb/memory_pressure.h"
#include "helpers/test_files.h"
#include "platform/platform.h"

#if defined(__SANITIZE_ADDRESS__)
#define KW_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_UNDER_ASAN 1
#endif
#endif
#ifndef KW_UNDER_ASAN
#define KW_UNDER_ASAN 0
#endif

namespace kw::testsupport {

using ScratchFolder = test::ScratchDir;
using test::CrLf;

// Inserts a pair as the ID file gives it: texts and stored hashes as they
// are (a hash of 0 is computed on insertion).
inline IdPair* InsertStored(std::string_view internetId, std::string_view mausKey,
                            std::int32_t internetHash, std::int32_t mausHash) {
    auto* pair = new IdPair;
    pair->SetInternetId(internetId);
    pair->MausKey = mausKey;
    pair->InternetHash = internetHash;
    pair->MausHash = mausHash;
    Insert(pair);
    return pair;
}

// Runs check in a forked child and returns its exit status (the value it
// returned), or -1 when the child did not end normally.
inline int RunInChild(const std::function<int()>& check) {
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
        int result = 99;
        try {
            result = check();
        } catch (...) {
            result = 98;
        }
        std::_Exit(result);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Puts every run value the ID database reads back to its start value.
inline void ResetIddbState() {
    kw::ResetRunState();
    kw::Reset();
    kw::ElnTable.fill(kw::ElnSlot{});
    kw::IdsFlags = 0;
    kw::MaxPairs = 0;
    kw::AllocationFailureSeam = nullptr;
    kw::platform::SetClock(nullptr);
}

// Sets the argument list to the given entries (1 ... n).
inline void SetArguments(const std::vector<std::string>& entries) {
    kw::arguments = kw::ArgumentList{};
    int i = 0;
    for (const auto& e : entries) kw::arguments.entries[static_cast<std::size_t>(++i)] = e;
    kw::arguments.count = i;
}

// Maus keys of the age list, oldest first.
inline std::vector<std::string> KeysByAge() {
    std::vector<std::string> keys;
    for (const IdPair* p = kw::idStore.Oldest; p != nullptr; p = p->Next)
        keys.push_back(p->MausKey.str());
    return keys;
}

}  // namespace kw::testsupport

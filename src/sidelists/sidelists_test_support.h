// A scratch folder for the tests of the side lists, and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/run_state.h"
#include "helpers/test_files.h"
#include "platform/platform.h"

namespace kw::test {

// Gives each test a fresh folder under /tmp, a reset run state and a captured console. TearDown
// undoes the capture and the clock and deletes the folder.
class ScratchFolderTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string console;

    void SetUp() override {
        char tmpl[] = "/tmp/kettwerk-sidelists-XXXXXX";
        // mkdtemp fills in the XXXXXX and creates the folder. The path is built from its result
        // while tmpl is still in scope.
        dir = ::mkdtemp(tmpl);
        ResetRunState();
        platform::CaptureConsole(&console);
    }
    void TearDown() override {
        // Capture is switched off before the console member it writes into is destroyed along with
        // the fixture.
        platform::CaptureConsole(nullptr);
        platform::SetClock({});
        std::filesystem::remove_all(dir);
    }
    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    // The names in the scratch folder, sorted.
    std::string Listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string all;
        for (const auto& n : names) all += n + " ";
        return all;
    }
};

}  // namespace kw::test

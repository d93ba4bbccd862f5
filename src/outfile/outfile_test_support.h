// Support for the tests of the Outfile conversion: a scratch folder, the
// run state of an Outfile run, fixture files as raw bytes, and runs of the
// conversion over a fixture file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/abort.h"
#include "control/run_state.h"
#include "control/work_file.h"
#include "frontend/exchange_file.h"
#include "frontend/frontend_test_support.h"
#include "frontend/message_record.h"
#include "iddb/eln_list.h"
#include "iddb/id_store.h"
#include "outfile/log_block.h"
#include "outfile/outfile_driver.h"
#include "helpers/test_files.h"
#include "platform/platform.h"
#include "sidelists/deletion_specs.h"
#include "sidelists/group_names.h"

namespace kw::test {

class OutfileTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string console;

    void SetUp() override {
        char tmpl[] = "/tmp/kettwerk-outfile-XXXXXX";
        dir = ::mkdtemp(tmpl);
        console.clear();
        ResetRunState();
        run.direction = Direction::Outfile;
        Reset();
        DeletionTable = {};
        for (ElnSlot& slot : ElnTable) slot = ElnSlot{};
        ResetExchangeLayer();
        outfileCounters = OutfileCounters{};
        platform::SetClock([] { return platform::DateTime{1996, 5, 12, 18, 30, 0}; });
        platform::CaptureConsole(&console);
    }

    void TearDown() override {
        platform::CaptureConsole(nullptr);
        platform::SetClock({});
        platform::CloseQuietly(workFiles.backup);
        platform::CloseQuietly(workFiles.fresh);
        ClearMessage(message);
        GroupNameTable.clear();
        Reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    bool FileExistsHere(const std::string& name) const { return std::filesystem::exists(dir / name); }

    // Converts the first block of the bytes, which must be a LOG block, and
    // returns what was written for it.
    std::string ConvertLog(const std::string& bytes) {
        WriteBytes(PathOf("OUTFILE.BAK"), bytes);
        workFiles.backup = platform::OpenForReading(PathOf("OUTFILE.BAK"));
        workFiles.fresh = platform::CreateFile(PathOf("OUTFILE.NEU"));
        exchange.fileSize = static_cast<std::int64_t>(bytes.size());
        StartExchange(30, 0);
        ReadBlock(workFiles.backup);
        ParseMessage();
        EXPECT_EQ(message.id.str(), "LOG");
        ConvertLogBlock();
        platform::Close(workFiles.backup);
        platform::Close(workFiles.fresh);
        return ReadBytes(PathOf("OUTFILE.NEU"));
    }

    // Runs the whole Outfile conversion over OUTFILE.TXT with these bytes
    // and returns the converted file.
    std::string ConvertFile(const std::string& bytes) {
        std::string name = PathOf("OUTFILE.TXT");
        WriteBytes(name, bytes);
        EXPECT_TRUE(OpenWorkFile(name));
        ConvertOutfile();
        return ReadBytes(name);
    }
};

}  // namespace kw::test

// Support for the tests of the exchange-file layer: a scratch folder, the
// layer set up over a fixture file, and a plain copy driver that runs a
// whole file through the layer the way both conversion drivers do.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/abort.h"
#include "control/run_state.h"
#include "frontend/exchange_file.h"
#include "frontend/message_record.h"
#include "helpers/test_files.h"
#include "platform/platform.h"
#include "sidelists/group_names.h"

namespace kw::test {

// The exchange-file layer and the message record as at the start of a run.
inline void ResetExchangeLayer() {
    GroupNameTable.clear();
    AllocateFileWindow();
    AllocateHeaderBuffer();
    ClearMessage(message);
    previousMid.Clear();
    previousGroup.Clear();
    partCounter = 1;
}

class ExchangeTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    platform::File in;
    platform::File out;
    std::string console;

    void SetUp() override {
        char tmpl[] = "/tmp/kettwerk-frontend-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ResetRunState();
        ResetExchangeLayer();
        platform::SetClock([] { return platform::DateTime{2024, 5, 1, 12, 0, 0}; });
        platform::CaptureConsole(&console);
    }

    void TearDown() override {
        platform::CaptureConsole(nullptr);
        platform::SetClock({});
        platform::CloseQuietly(in);
        platform::CloseQuietly(out);
        GroupNameTable.clear();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }

    // Opens the fixture as the file being converted and a fresh output file,
    // and starts a run in the given direction.
    void Open(const std::string& bytes, Direction direction) {
        platform::CloseQuietly(in);
        platform::CloseQuietly(out);
        WriteBytes(PathOf("in"), bytes);
        in = platform::OpenForReading(PathOf("in"));
        out = platform::CreateFile(PathOf("out"));
        exchange.fileSize = platform::SizeOf(in);
        StartExchange(0, 0);
        run.direction = direction;
    }

    std::string Written() {
        platform::Close(out);
        return ReadBytes(PathOf("out"));
    }

    // One block the way the drivers take it: read, parse, write, rest, end test.
    void CopyOneBlock() {
        ReadBlock(in);
        ParseMessage();
        if (exchange.specialBlock) {
            WriteWindowPiece(out, 0, exchange.blockLength);
        } else {
            WriteMessage(out);
        }
        CopyMessageRest(in, out);
        SetAtEndByEndTest();
    }

    // The whole file through the layer; the written file.
    std::string CopyRun(const std::string& bytes, Direction direction) {
        Open(bytes, direction);
        // Every block takes at least one byte of the file.
        std::size_t blocks = 0;
        std::size_t limit = bytes.size() + 2;
        do {
            CopyOneBlock();
        } while (!exchange.atEnd && ++blocks <= limit);
        EXPECT_TRUE(exchange.atEnd) << "the run does not end";
        WriteEndMarker(out);
        return Written();
    }

    // Parses and writes the first block of a file; the written bytes.
    std::string WriteFirstBlock(const std::string& bytes, Direction direction) {
        Open(bytes, direction);
        ReadBlock(in);
        ParseMessage();
        WriteMessage(out);
        return Written();
    }
};

}  // namespace kw::test

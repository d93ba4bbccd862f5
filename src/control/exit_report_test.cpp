/*
 * Tests the exit report against exact console text and exact KETTWERK.ERR text. Each test runs in
 * a fresh temporary folder made current, with the console captured and no wait for RETURN. It uses
 * a fixed argument list whose third entry names the work file. TearDown restores the folder and
 * clears the message names. Console lines are compared with LF endings; log lines are compared
 * after CrLf turns each LF into CR LF.
 */
#include "control/exit_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/run_state.h"
#include "frontend/message_record.h"
#include "platform/platform.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class ExitReport : public ::testing::Test {
protected:
    std::string console;
    std::string dir;
    fs::path before;

    void SetUp() override {
        ResetRunState();
        message.id.Clear();
        message.mid.Clear();
        char tmpl[] = "/tmp/kw-exit-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        before = fs::current_path();
        // KETTWERK.ERR is opened by a relative name, so making the temporary folder current keeps
        // each test's log apart.
        fs::current_path(dir);
        platform::CaptureConsole(&console);
        options.waitOnError = false;
        run.runDate = "20240102";
        // Entry 0 is never set, so the log's argument lines start with an empty one.
        arguments.count = 3;
        arguments.entries[1] = "C:\\FRONTEND\\KETTWERK.IDS";
        arguments.entries[2] = "C:\\FRONT.END\\OUTFILE.TXT";
        arguments.entries[3] = "/W-";
    }
    void TearDown() override {
        platform::CaptureConsole(nullptr);
        message.id.Clear();
        message.mid.Clear();
        fs::current_path(before);
        fs::remove_all(dir);
    }
    static std::string Log() {
        std::ifstream in("KETTWERK.ERR", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// The advice for the work file in entries[2]; its backup name swaps ".TXT" for ".BAK".
const std::string kAdvice =
    "!  Die Datei C:\\FRONT.END\\OUTFILE.TXT wurde umbenannt und\n"
    "!  hei\xE1t jetzt C:\\FRONT.END\\OUTFILE.BAK\n"
    "!  Vor einem Neustart von Kettwerk mu\xE1 sie wieder zu \n"
    "!  C:\\FRONT.END\\OUTFILE.TXT umbenannt werden.\n";

// Inserts a CR before each LF; for example, "a\nb\n" becomes "a\r\nb\r\n".
std::string CrLf(std::string lines) {
    std::string out;
    for (char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Covers three cases in turn: code 0 prints nothing and keeps the arming, the next non-zero code
// reports, and a third call finds the report disarmed.
TEST_F(ExitReport, NothingForCodeZeroOrWhenNotInstalled) {
    ArmExitReport();
    RunExitReport(0, 0);
    EXPECT_EQ(console, "");
    EXPECT_FALSE(fs::exists("KETTWERK.ERR"));
    RunExitReport(5, 0);  // still installed after code 0
    EXPECT_NE(console, "");
    console.clear();
    RunExitReport(5, 0);  // ran once already
    EXPECT_EQ(console, "");
}

TEST_F(ExitReport, AbortWording) {
    ArmExitReport();
    RunExitReport(5, 0);
    EXPECT_EQ(console,
              "\nFehler bei KETTWERK!\n"
              "Errorlevel: 5 (Bitte aufschreiben!)\n"
              "Hilfe finden Sie in der Datei KETTWERK.DOC:\n"
              "Lesen Sie Kapitel 4: \"\x9A" "bergebene Errorlevel\".\n"
              "\n" + kAdvice);
    // The log has the version, the work file with date and time, one line per entry 0..3 and the
    // code line. No message name lines appear, because SetUp cleared both names.
    EXPECT_EQ(Log(), CrLf("V1.68 OS/2\n"
                          "C:\\FRONT.END\\OUTFILE.TXT vom 20240102 um <?\?>\n"
                          "\n"
                          "C:\\FRONTEND\\KETTWERK.IDS\n"
                          "C:\\FRONT.END\\OUTFILE.TXT\n"
                          "/W-\n"
                          "Errorlevel: 5\n"
                          "\n" + kAdvice +
                          "--------------------\n"));
}

TEST_F(ExitReport, InternalFailureWordingWithMessageNames) {
    message.id = "A12345@XY";
    message.mid = "<abc@example.org>";
    run.runDate = "19990531";
    run.runTime = "2359";
    ArmExitReport();
    RunExitReport(13, 123400042);
    EXPECT_EQ(console,
              "\nFehler bei KETTWERK!\n"
              "Laufzeitfehler: 13 bei Adresse: 123400042 (Bitte aufschreiben!)\n"
              "Hilfe finden Sie in der Datei KETTWERK.DOC:\n"
              "Lesen Sie Kapitel 5: \"Vorgehen bei Problemen\".\n"
              "\n" + kAdvice);
    EXPECT_EQ(Log(), CrLf("V1.68 OS/2\n"
                          "C:\\FRONT.END\\OUTFILE.TXT vom 19990531 um 2359\n"
                          "\n"
                          "C:\\FRONTEND\\KETTWERK.IDS\n"
                          "C:\\FRONT.END\\OUTFILE.TXT\n"
                          "/W-\n"
                          "Laufzeitfehler: 13 bei Adresse: 123400042\n"
                          "Kritische Mitteilung ist: A12345@XY\n"
                          "Fremdnetz-ID: <abc@example.org>\n"
                          "\n" + kAdvice +
                          "--------------------\n"));
}

// Two armed runs append to a file that already has text; the first report must follow that text
// directly, and the second must end the file.
TEST_F(ExitReport, EntriesAreAppended) {
    std::ofstream("KETTWERK.ERR", std::ios::binary) << "vorher\r\n";
    ArmExitReport();
    RunExitReport(3, 0);
    // Shortening the arguments between the runs shows that each entry lists only the entries up to
    // the current count.
    arguments.entries[2] = "INFILE";
    arguments.count = 2;
    message.mid = "<x@y>";
    ArmExitReport();
    RunExitReport(1, 0);
    const std::string log = Log();
    // rfind at position 0 tests that the log starts with the old line followed by the first
    // report's version line.
    EXPECT_EQ(log.rfind("vorher\r\nV1.68 OS/2\r\n", 0), 0u);
    EXPECT_NE(log.find("Errorlevel: 3\r\n"), std::string::npos);
    const std::string second =
        CrLf("--------------------\n"
             "V1.68 OS/2\n"
             "INFILE vom 20240102 um <?\?>\n"
             "\n"
             "C:\\FRONTEND\\KETTWERK.IDS\n"
             "INFILE\n"
             "Errorlevel: 1\n"
             "Fremdnetz-ID: <x@y>\n"
             "\n"
             "!  Die Datei INFILE wurde umbenannt und\n"
             "!  hei\xE1t jetzt INFILE.BAK\n"
             "!  Vor einem Neustart von Kettwerk mu\xE1 sie wieder zu \n"
             "!  INFILE umbenannt werden.\n"
             "--------------------\n");
    EXPECT_EQ(log.substr(log.size() - second.size()), second);
}

// A report from before the arguments are parsed: every entry is empty and count is 0, so the log
// has just one empty argument line before the code.
TEST_F(ExitReport, AReportBeforeTheArgumentsExist) {
    arguments = ArgumentList{};
    ArmExitReport();
    RunExitReport(6, 0);
    EXPECT_NE(console.find("!  Die Datei  wurde umbenannt und\n!  hei\xE1t jetzt .BAK\n"),
              std::string::npos);
    const std::string head = CrLf("V1.68 OS/2\n vom 20240102 um <?\?>\n\nErrorlevel: 6\n");
    EXPECT_EQ(Log().substr(0, head.size()), head);
}

}  // namespace
}  // namespace kw

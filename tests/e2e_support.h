// Support for the end-to-end tests: a scratch folder per test, fixture
// files written and read as raw bytes, and runs of the built program.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/test_files.h"

namespace e2e {

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output, as printed (UTF-8)
};

using kw::test::CrLf;
using kw::test::ReadBytes;
using kw::test::ScratchDir;
using kw::test::WriteBytes;

inline bool FileThere(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0;
}

inline std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Runs the built program in `dir` with the arguments, a clean environment
// plus `env`, and `input` on standard input; `launcher` (such as faketime
// and its date) stands in front of the program.
inline RunResult Run(const ScratchDir& dir, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {},
                     const std::string& input = "",
                     const std::vector<std::string>& launcher = {}) {
    std::string inFile = dir / ".stdin";
    std::string outFile = dir / ".stdout";
    WriteBytes(inFile, input);
    std::string cmd = "cd " + ShellQuote(dir.path) + " && env -i PATH=/usr/bin:/bin";
    for (const auto& [k, v] : env) cmd += " " + ShellQuote(k + "=" + v);
    for (const auto& l : launcher) cmd += " " + ShellQuote(l);
    cmd += " " + ShellQuote(KETTWERK_BINARY);
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    cmd += " <" + ShellQuote(inFile) + " >" + ShellQuote(outFile) + " 2>&1";
    int status = std::system(cmd.c_str());
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = ReadBytes(outFile);
    std::remove(inFile.c_str());
    std::remove(outFile.c_str());
    return r;
}

}  // namespace e2e

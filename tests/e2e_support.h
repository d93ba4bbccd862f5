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

namespace e2e {

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output, as printed (UTF-8)
};

// A fresh folder under /tmp, removed when the object goes.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        char tmpl[] = "/tmp/kettwerk-e2e-XXXXXX";
        char* made = ::mkdtemp(tmpl);
        if (made != nullptr) path = made;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileThere(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0;
}

// Joins lines with CR LF (and one after the last line).
inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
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
    std::string cmd = "cd " + ShellQuote(dir.path.string()) + " && env -i PATH=/usr/bin:/bin";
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

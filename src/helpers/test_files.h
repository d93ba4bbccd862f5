// For the tests: a scratch folder that goes with its object, and fixture
// files written and read as raw bytes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kw::test {

inline void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins lines with CR LF (and one after the last line).
inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

// The memory figures differ from run to run: "freier Speicher: N (M)"
// becomes "freier Speicher: MEM".
inline std::string MaskMemory(std::string text) {
    const std::string label = "freier Speicher: ";
    for (std::size_t p = text.find(label); p != std::string::npos; p = text.find(label, p + 1)) {
        std::size_t q = p + label.size();
        std::size_t close = text.find(')', q);
        if (close == std::string::npos) break;
        text.replace(q, close + 1 - q, "MEM");
    }
    return text;
}

// A fresh folder under /tmp, removed with everything in it when the
// object goes.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char pattern[] = "/tmp/kettwerk-test-XXXXXX";
        char* made = ::mkdtemp(pattern);
        if (made != nullptr) path = made;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace kw::test

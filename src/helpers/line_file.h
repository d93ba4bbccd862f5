// Line-wise reading and writing of the program's own text files (the ID
// file, the ELN list, the group-name and /L files), through an 8,192-byte
// buffer, and the replacement of such a file through a temporary file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "helpers/text.h"
#include "platform/platform.h"

namespace kw::linefile {

constexpr std::size_t kBufferSize = 8192;

// Reads lines up to the next CR (an LF right after it belongs to the line
// end); the character 1A hex ends the file. Closes the file when it goes.
struct LineReader {
    platform::File file;
    std::array<char, kBufferSize> buffer;
    std::size_t pos = 0;
    std::size_t len = 0;
    bool ended = false;
    Str255 scratch;

    explicit LineReader(std::string_view name) : file(platform::OpenForReading(name)) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader() { platform::CloseQuietly(file); }

    // True when no further line can be read.
    bool AtEnd() {
        if (!ended && pos == len && !Fill()) ended = true;
        if (!ended && buffer[pos] == '\x1A') ended = true;
        return ended;
    }

    // Reads one line into line, cut at its width; returns the number of
    // characters kept. At the end of the file the line is empty.
    template <std::size_t N>
    std::size_t ReadLine(Text<N>& line) {
        line.Clear();
        while (!ended) {
            if (pos == len && !Fill()) {
                ended = true;
                break;
            }
            const char* start = buffer.data() + pos;
            const char* stop = buffer.data() + len;
            auto* p = static_cast<const char*>(std::memchr(start, '\r', len - pos));
            if (p == nullptr) p = stop;
            if (auto* eof = static_cast<const char*>(
                    std::memchr(start, '\x1A', static_cast<std::size_t>(p - start))))
                p = eof;
            line.Append(std::string_view(start, static_cast<std::size_t>(p - start)));
            pos += static_cast<std::size_t>(p - start);
            if (p == stop) continue;
            if (*p == '\x1A') {
                ended = true;
                break;
            }
            ++pos;  // the CR
            if (pos == len && !Fill()) {
                ended = true;
                break;
            }
            if (buffer[pos] == '\n') ++pos;
            break;
        }
        return line.size();
    }

    // Reads one line and returns it cut at width (at most 255), without
    // copying it where it lies whole in the buffer. The view is valid
    // until the next read.
    std::string_view ReadLineView(std::size_t width) {
        if (!ended && (pos < len || Fill())) {
            const char* start = buffer.data() + pos;
            auto* cr = static_cast<const char*>(std::memchr(start, '\r', len - pos));
            if (cr != nullptr && (!markInBuffer || std::memchr(start, '\x1A',
                                                               static_cast<std::size_t>(cr - start)) ==
                                                       nullptr)) {
                std::size_t n = static_cast<std::size_t>(cr - start);
                std::string_view line(start, n < width ? n : width);
                pos += n + 1;
                if (pos < len) {
                    if (buffer[pos] == '\n') ++pos;
                    return line;
                }
                // The CR is the buffer's last byte: keep the line before
                // the buffer is filled again to look for the LF.
                scratch = line;
                if (Fill()) {
                    if (buffer[0] == '\n') pos = 1;
                } else {
                    ended = true;
                }
                return scratch.view();
            }
        }
        // The line ends beyond the buffer, or at the end of the file.
        ReadLine(scratch);
        return scratch.view().substr(0, width);
    }

    // Reads one line, cut at 255 characters; empty at the end.
    Str255 ReadLine() {
        Str255 line;
        ReadLine(line);
        return line;
    }

    void Close() { platform::Close(file); }

  private:
    // Whether the buffer holds the end-of-file mark 1A hex at all: lines
    // need to be searched for it only then.
    bool markInBuffer = true;

    bool Fill() {
        pos = 0;
        len = platform::Read(file, buffer.data(), buffer.size());
        markInBuffer = std::memchr(buffer.data(), '\x1A', len) != nullptr;
        return len > 0;
    }
};

// Writes lines ended by CR LF through the buffer.
struct LineWriter {
    platform::File* file = nullptr;
    std::array<char, kBufferSize> buffer;
    std::size_t used = 0;

    void WriteLine(std::string_view text) {
        if (buffer.size() - used >= text.size() + 2) {
            // Lines are short: a plain loop beats the set-up of a block copy.
            char* to = buffer.data() + used;
            for (std::size_t i = 0; i < text.size(); ++i) to[i] = text[i];
            used += text.size();
            buffer[used++] = '\r';
            buffer[used++] = '\n';
            return;
        }
        Put(text);
        Put("\r\n");
    }
    void Put(std::string_view text) {
        while (!text.empty()) {
            if (used == buffer.size()) Flush();
            std::size_t n = buffer.size() - used;
            if (n > text.size()) n = text.size();
            std::memcpy(buffer.data() + used, text.data(), n);
            used += n;
            text.remove_prefix(n);
        }
    }
    void Flush() {
        if (used > 0) platform::Write(*file, buffer.data(), used);
        used = 0;
    }
};

// Replaces fileName by new contents: they are written (by write) into a
// temporary file in the same folder, made durable when no backup is kept,
// and closed; only then,
// when backups are kept, an older backup (folder + name + backupExtension)
// is removed and the old file becomes the backup, and the temporary file
// is renamed into place. A failure while writing removes the temporary
// file and leaves the old file as it was.
void ReplaceFile(std::string_view fileName, std::string_view backupExtension, bool keepBackups,
                 const std::function<void(LineWriter&)>& write);

// The name of the temporary file that ReplaceFile would use now.
std::string TemporaryNameFor(std::string_view fileName);

}  // namespace kw::linefile

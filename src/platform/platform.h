// The program's only door to the operating system: byte files, the clock,
// the console, the environment, free disk space and memory figures.
// Texts handed in and out are CP850; file names are turned into the names
// the file system knows, console output into UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kw::platform {

using Where = std::source_location;

// An open byte file. -1 means not open. Writes are gathered in `pending`
// and handed to the system in large pieces; reads are served from a
// read-ahead piece of the file. Seek only moves `position`; the system's
// own file offset follows when bytes are really read or written.
struct File {
    int fd = -1;
    std::string name;  // as given (CP850), for messages
    std::int64_t position = 0;    // of the next byte read or written; -1 when appending
    std::int64_t osPosition = 0;  // the system's file offset; -1 when appending
    std::string pending;          // written bytes, ending at `position`
    std::string ahead;            // bytes read ahead, from file offset aheadStart
    std::size_t aheadLength = 0;
    std::int64_t aheadStart = 0;
    // A large file opened for reading is mapped into memory and read from
    // there, without a copy through the system's read.
    const char* mapped = nullptr;
    std::size_t mappedLength = 0;
    std::size_t mappedReleased = 0;  // the pages before it are handed back

    File() = default;
    File(File&& other) noexcept { *this = std::move(other); }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

// Every failing operation below ends the run as an internal failure with
// errno as exit code and the caller's place as failure location, unless
// it says otherwise.
File OpenForReading(std::string_view name, Where where = Where::current());
// Created anew (an existing file is emptied).
File CreateFile(std::string_view name, Where where = Where::current());
// Appended to; created when missing.
File OpenForAppend(std::string_view name, Where where = Where::current());
// Opened for writing from its start without emptying it.
File OpenForOverwrite(std::string_view name, Where where = Where::current());
// Tries to open for reading and writing; false when that fails.
bool CanOpenForUpdate(std::string_view name);
// Tries to open for reading; false when that fails (nothing is opened).
bool TryOpenForReading(File& file, std::string_view name);

// Reads up to n bytes; fewer only at the end of the file.
std::size_t Read(File& file, char* buffer, std::size_t n, Where where = Where::current());
void Write(File& file, const char* data, std::size_t n, Where where = Where::current());
inline void Write(File& file, std::string_view s, Where where = Where::current()) {
    Write(file, s.data(), s.size(), where);
}
void Seek(File& file, std::int64_t offset, Where where = Where::current());
std::int64_t SizeOf(File& file, Where where = Where::current());
// Makes the written bytes durable (before a rename into place).
void Sync(File& file, Where where = Where::current());
void Close(File& file, Where where = Where::current());
// Closes without reporting failures (clean-up after an abort).
void CloseQuietly(File& file);

bool Exists(std::string_view name);
void Remove(std::string_view name, Where where = Where::current());
// Renames, replacing an existing target.
void Rename(std::string_view from, std::string_view to, Where where = Where::current());
struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
};
FileTime ModificationTime(std::string_view name, Where where = Where::current());
void SetModificationTime(std::string_view name, FileTime time, Where where = Where::current());
// Free bytes on the file system that holds the folder ("" = current
// folder); nullopt when it cannot be determined.
std::optional<std::uint64_t> FreeDiskSpace(std::string_view folder);

// The OS name of a CP850 file name.
std::string SystemFileName(std::string_view name);

// Clock. Tests may replace it.
struct DateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};
DateTime Now();
void SetClock(std::function<DateTime()> clock);  // empty function = real clock
void SleepMilliseconds(int ms);

// Console (standard output). CP850 in, UTF-8 out.
void ConsoleWrite(std::string_view cp850);
void ConsoleLine(std::string_view cp850);  // text + line end
void ConsoleFlush();
// Reads one line from standard input; false at end of input.
bool ConsoleReadLine();
// Captures console output instead of writing it (tests); nullptr ends it.
void CaptureConsole(std::string* sink);

// Command line and environment, as CP850 texts: valid UTF-8 that CP850
// can represent is converted, other bytes are kept as they are.
std::string ArgumentToCp850(std::string_view raw);
std::optional<std::string> Environment(std::string_view name);

// Memory figures: the largest block that can be obtained now and the
// total free memory, in bytes.
std::int64_t LargestFreeBlock();
std::int64_t TotalFreeMemory();
// Whether a block of n bytes can be obtained now (tried and given back).
bool CanObtain(std::size_t n);
// A block of whole pages straight from the system, aligned to `alignment`
// (a power of two, a multiple of the page size); nullptr when it cannot
// be had.
void* ObtainPages(std::size_t bytes, std::size_t alignment);
void ReleasePages(void* block, std::size_t bytes);

// Character conversion between CP850 and UTF-8.
std::string Cp850ToUtf8(std::string_view cp850);
// Converts when the text is valid UTF-8 and every character has a CP850
// byte; otherwise returns nullopt.
std::optional<std::string> Utf8ToCp850(std::string_view utf8);

}  // namespace kw::platform

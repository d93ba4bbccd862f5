/*
 * Provides the system layer on a POSIX system. It covers file access through a File record with
 * its own write gathering, a read-ahead buffer and, for large read-only files, a memory mapping.
 * It also converts between CP850 text and UTF-8 for file names, console output, arguments and the
 * environment, and it offers a replaceable clock, console output that can be captured in a string,
 * memory queries and aligned page blocks. A File keeps its logical position apart from the
 * system's offset (osPosition). Read, Seek, SizeOf, Sync and Close first hand over pending written
 * bytes, so each sees the bytes in the order they were written, while CloseQuietly drops them.
 * Failing mandatory calls go to FailInternal with errno.
 */
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "control/abort.h"

namespace kw::platform {
namespace {

// Indexed by a byte's value minus 0x80, this table gives the code point for each byte from 0x80 to
// 0xFF. Utf8ToCp850 searches it in reverse.
constexpr char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2,
    0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4,
    0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD,
    0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0,
    0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// Writes only the one-, two- and three-byte forms. Its only caller passes table entries, and being
// char16_t values they are all below 0x10000.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 character at s[i]; returns its length or 0 when invalid.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    std::size_t len;
    if (b0 < 0x80) { cp = b0; return 1; }
    // Lead bytes 0xC0, 0xC1 and 0xF5 and up are refused, because they could only start overlong or
    // out-of-range forms. A stray continuation byte from 0x80 to 0xBF also ends here with 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text counts as invalid and is never read past the end.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong three- and four-byte forms, code points above 0x10FFFF and surrogates; the
    // 0xC2 lower bound has already excluded two-byte overlongs. Example: E0 80 80 decodes to 0 and
    // is refused.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Empty text counts as valid.
bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        std::size_t n = DecodeUtf8(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// When this clock is set, Now returns its value instead of the system time. SetClock with an empty
// function clears it.
std::function<DateTime()> gClock;
// When this is non-null, console output is appended here unchanged, still in CP850, and nothing
// goes to stdout.
std::string* gConsoleSink = nullptr;

// If errno is zero, the code 5 is passed in its place, so FailInternal always receives a non-zero
// code.
[[noreturn]] void Fail(Where where) { FailInternal(errno != 0 ? errno : 5, where); }

// File.name keeps the name exactly as given; only the system call sees the converted name. The
// descriptor is opened close-on-exec.
File OpenWith(std::string_view name, int flags, Where where) {
    File f;
    f.name = std::string(name);
    std::string sys = SystemFileName(name);
    f.fd = ::open(sys.c_str(), flags | O_CLOEXEC, 0666);
    if (f.fd < 0) Fail(where);
    // An appending file gets position -1. That marks its offset as owned by the system, so
    // PlaceOsOffset never moves it and Write never advances it.
    f.position = f.osPosition = (flags & O_APPEND) != 0 ? -1 : 0;
    return f;
}

// Written bytes are gathered up to 256 KiB before a single write. Reads shorter than 64 KiB go
// through a 64 KiB read-ahead buffer, and larger ones go straight into the caller's buffer.
constexpr std::size_t kWriteGather = 256 * 1024;
constexpr std::size_t kReadAhead = 64 * 1024;

// Brings the system's file offset to `offset` (not for appending files).
void PlaceOsOffset(File& file, std::int64_t offset, Where where) {
    // Skips lseek when the offset is already there, so sequential reads or writes need no seek
    // between them.
    if (file.osPosition < 0 || file.osPosition == offset) return;
    if (::lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0) Fail(where);
    file.osPosition = offset;
}

void HandOver(File& file, Where where) {
    if (file.pending.empty()) return;
    // position already counts the pending bytes, so they belong at position minus their length.
    // Example: position 300 with 100 pending bytes writes them at offset 200.
    if (file.position >= 0)
        PlaceOsOffset(file, file.position - static_cast<std::int64_t>(file.pending.size()), where);
    const char* data = file.pending.data();
    std::size_t n = file.pending.size();
    std::size_t done = 0;
    // Short writes are continued from where they stopped, and EINTR is retried.
    while (done < n) {
        ssize_t put = ::write(file.fd, data + done, n - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            Fail(where);
        }
        done += static_cast<std::size_t>(put);
    }
    // osPosition grows only while it is known; an appending file keeps -1.
    if (file.osPosition >= 0) file.osPosition += static_cast<std::int64_t>(n);
    file.pending.clear();
}

// Reads up to n bytes at the system's offset `offset`; fewer only at the
// end of the file.
std::size_t ReadAt(File& file, std::int64_t offset, char* buffer, std::size_t n, Where where) {
    PlaceOsOffset(file, offset, where);
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::read(file.fd, buffer + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail(where);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    // osPosition records where reading stopped, so the next read at that offset needs no lseek.
    file.osPosition = offset + static_cast<std::int64_t>(done);
    return done;
}

}  // namespace

// Bytes below 0x80 are copied as they are. Each higher byte becomes the two- or three-byte UTF-8
// form of its table entry, so the reserved size is only an estimate.
std::string Cp850ToUtf8(std::string_view cp850) {
    std::string out;
    out.reserve(cp850.size() + cp850.size() / 4);
    for (char ch : cp850) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            AppendUtf8(out, kCp850High[b - 0x80]);
    }
    return out;
}

// Returns nullopt for invalid UTF-8 or for any code point missing from the table. Each non-ASCII
// character costs a linear search of the 128 entries.
std::optional<std::string> Utf8ToCp850(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        std::size_t n = DecodeUtf8(utf8, i, cp);
        if (n == 0) return std::nullopt;
        i += n;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        bool found = false;
        for (int k = 0; k < 128; ++k) {
            if (kCp850High[k] == cp) {
                out += static_cast<char>(0x80 + k);
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return out;
}

std::string SystemFileName(std::string_view name) {
    // A name that is valid UTF-8 already (plain ASCII, or bytes that CP850
    // could not take) is the system's own; otherwise it is CP850 text.
    if (IsValidUtf8(name)) return std::string(name);
    return Cp850ToUtf8(name);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        fd = other.fd;
        name = std::move(other.name);
        position = other.position;
        osPosition = other.osPosition;
        pending = std::move(other.pending);
        ahead = std::move(other.ahead);
        aheadLength = other.aheadLength;
        aheadStart = other.aheadStart;
        mapped = other.mapped;
        mappedLength = other.mappedLength;
        mappedReleased = other.mappedReleased;
        // The source is left with no descriptor, no mapping and no read-ahead, so closing or
        // destroying it cannot close the file or unmap memory that now belongs to the target.
        other.fd = -1;
        other.mapped = nullptr;
        other.mappedLength = 0;
        other.aheadLength = 0;
    }
    return *this;
}

namespace {
// Files smaller than 256 KiB, non-regular files, and files whose size cannot be read or that
// cannot be mapped stay unmapped and use the read-ahead path.
constexpr std::int64_t kMapAtLeast = 256 * 1024;

// Maps a large file that is opened for reading; a file that cannot be
// mapped is read the ordinary way.
void MapForReading(File& file) {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kMapAtLeast) return;
    // The mapping covers the size at open time. Read fetches any bytes past that size through the
    // read-ahead path.
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (p == MAP_FAILED) return;
    ::madvise(p, static_cast<std::size_t>(st.st_size), MADV_SEQUENTIAL);
    file.mapped = static_cast<const char*>(p);
    file.mappedLength = static_cast<std::size_t>(st.st_size);
}

void Unmap(File& file) {
    if (file.mapped != nullptr) ::munmap(const_cast<char*>(file.mapped), file.mappedLength);
    file.mapped = nullptr;
    file.mappedLength = 0;
    // Resetting mappedReleased lets a later mapping start releasing from its own beginning.
    file.mappedReleased = 0;
}

// Pages well behind the reading position are handed back, so a mapped
// file does not grow the program's memory as it is read; should they be
// read again, the system brings them back from the file.
void ReleaseReadPages(File& file) {
    constexpr std::size_t kStep = 512 * 1024;
    auto position = static_cast<std::size_t>(file.position);
    // Releases only when at least 1 MiB lies past the released mark, and it keeps the 512 KiB
    // before the position mapped, rounded down to a page. Example with 4 KiB pages, nothing
    // released and position 1,100,000: 1,100,000 − 524,288 = 575,712, which rounds down to
    // 573,440.
    if (position < file.mappedReleased + 2 * kStep) return;
    std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t upTo = (position - kStep) / page * page;
    ::madvise(const_cast<char*>(file.mapped) + file.mappedReleased, upTo - file.mappedReleased,
              MADV_DONTNEED);
    file.mappedReleased = upTo;
}
}  // namespace

File OpenForReading(std::string_view name, Where where) {
    File f = OpenWith(name, O_RDONLY, where);
    // Unlike the other openers, only this one maps the file.
    MapForReading(f);
    return f;
}
File CreateFile(std::string_view name, Where where) {
    // O_TRUNC empties an existing file, and O_CREAT makes a missing one.
    return OpenWith(name, O_WRONLY | O_CREAT | O_TRUNC, where);
}
File OpenForAppend(std::string_view name, Where where) {
    // With O_APPEND the position stays -1. Write does not advance it, and HandOver leaves the
    // offset to the system.
    return OpenWith(name, O_WRONLY | O_CREAT | O_APPEND, where);
}
// Without O_CREAT, a missing file goes to Fail; without O_TRUNC, the existing content stays until
// it is overwritten.
File OpenForOverwrite(std::string_view name, Where where) { return OpenWith(name, O_WRONLY, where); }

// Accepts only an existing regular file that can be opened for both reading and writing; the test
// descriptor is closed again at once.
bool CanOpenForUpdate(std::string_view name) {
    if (name.empty()) return false;
    std::string sys = SystemFileName(name);
    struct stat st {};
    if (::stat(sys.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int fd = ::open(sys.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Unlike OpenForReading, a failure returns false instead of going to Fail. Directories are
// refused, but other kinds of entry are accepted. Earlier pending bytes, read-ahead and mapping in
// this File are dropped before the new file is mapped.
bool TryOpenForReading(File& file, std::string_view name) {
    if (name.empty()) return false;
    std::string sys = SystemFileName(name);
    struct stat st {};
    if (::stat(sys.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    int fd = ::open(sys.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    file.fd = fd;
    file.name = std::string(name);
    file.position = file.osPosition = 0;
    file.pending.clear();
    file.aheadLength = 0;
    Unmap(file);
    MapForReading(file);
    return true;
}

// Serves the bytes in stages: from the mapping while the position lies inside it, then from the
// read-ahead buffer. The rest is read straight into the caller's buffer when 64 KiB or more is
// still wanted; otherwise the buffer is refilled at the position. Fewer than n bytes come back
// only at the end of the file.
std::size_t Read(File& file, char* buffer, std::size_t n, Where where) {
    HandOver(file, where);
    std::size_t done = 0;
    if (file.mapped != nullptr && file.position >= 0 &&
        file.position < static_cast<std::int64_t>(file.mappedLength)) {
        auto from = static_cast<std::size_t>(file.position);
        done = std::min(n, file.mappedLength - from);
        std::memcpy(buffer, file.mapped + from, done);
        file.position += static_cast<std::int64_t>(done);
        ReleaseReadPages(file);
    }
    while (done < n) {
        std::int64_t aheadEnd = file.aheadStart + static_cast<std::int64_t>(file.aheadLength);
        if (file.position >= file.aheadStart && file.position < aheadEnd) {
            auto from = static_cast<std::size_t>(file.position - file.aheadStart);
            std::size_t take = std::min(n - done, file.aheadLength - from);
            std::memcpy(buffer + done, file.ahead.data() + from, take);
            done += take;
            file.position += static_cast<std::int64_t>(take);
            continue;
        }
        if (n - done >= kReadAhead) {
            std::size_t got = ReadAt(file, file.position, buffer + done, n - done, where);
            done += got;
            file.position += static_cast<std::int64_t>(got);
            break;
        }
        // The buffer is refilled from the current position, so the next turn of the loop serves
        // from it. An empty refill means the end of the file.
        if (file.ahead.size() < kReadAhead) file.ahead.resize(kReadAhead);
        file.aheadStart = file.position;
        file.aheadLength = ReadAt(file, file.position, file.ahead.data(), kReadAhead, where);
        if (file.aheadLength == 0) break;
    }
    return done;
}

void Write(File& file, const char* data, std::size_t n, Where where) {
    // Any write discards the read-ahead, so a later read cannot return bytes that were in the file
    // before this write.
    file.aheadLength = 0;
    file.pending.append(data, n);
    if (file.position >= 0) file.position += static_cast<std::int64_t>(n);
    if (file.pending.size() >= kWriteGather) HandOver(file, where);
}

void Seek(File& file, std::int64_t offset, Where where) {
    HandOver(file, where);
    // Only the logical position moves. The system offset is placed by the next read or hand-over.
    file.position = offset;
}

std::int64_t SizeOf(File& file, Where where) {
    HandOver(file, where);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) Fail(where);
    return static_cast<std::int64_t>(st.st_size);
}

void Sync(File& file, Where where) {
    HandOver(file, where);
    // EINVAL and EROFS from fsync are ignored; they mean the file cannot be synced, and that is
    // not treated as a failure.
    if (::fsync(file.fd) != 0 && errno != EINVAL && errno != EROFS) Fail(where);
}

void Close(File& file, Where where) {
    if (file.fd < 0) return;
    // If the last hand-over throws, the file is still closed quietly before the failure
    // propagates.
    if (!file.pending.empty()) {
        try {
            HandOver(file, where);
        } catch (...) {
            CloseQuietly(file);
            throw;
        }
    }
    Unmap(file);
    int fd = file.fd;
    // The descriptor is cleared before close, so a failing close leaves nothing to close a second
    // time. EINTR from close is not treated as a failure.
    file.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail(where);
}

// Drops unwritten bytes and ignores every error. Close relies on it when the final hand-over
// fails.
void CloseQuietly(File& file) {
    Unmap(file);
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    file.pending.clear();
    file.aheadLength = 0;
}

// Any kind of entry counts, including directories.
bool Exists(std::string_view name) {
    if (name.empty()) return false;
    struct stat st {};
    return ::stat(SystemFileName(name).c_str(), &st) == 0;
}

void Remove(std::string_view name, Where where) {
    if (::unlink(SystemFileName(name).c_str()) != 0) Fail(where);
}

void Rename(std::string_view from, std::string_view to, Where where) {
    if (::rename(SystemFileName(from).c_str(), SystemFileName(to).c_str()) != 0) Fail(where);
}

FileTime ModificationTime(std::string_view name, Where where) {
    struct stat st {};
    if (::stat(SystemFileName(name).c_str(), &st) != 0) Fail(where);
    return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                    static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

void SetModificationTime(std::string_view name, FileTime time, Where where) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time alone, so only the modification time is set, to the
    // nanosecond.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time.seconds);
    times[1].tv_nsec = static_cast<long>(time.nanoseconds);
    if (::utimensat(AT_FDCWD, SystemFileName(name).c_str(), times, 0) != 0) Fail(where);
}

std::optional<std::uint64_t> FreeDiskSpace(std::string_view folder) {
    // An empty folder means the current directory. The result counts the blocks available to
    // unprivileged users, and nullopt means statvfs failed.
    std::string sys = folder.empty() ? std::string(".") : SystemFileName(folder);
    struct statvfs vfs {};
    if (::statvfs(sys.c_str(), &vfs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

DateTime Now() {
    if (gClock) return gClock();
    // The progress display asks once per block; the local time of a second
    // is worked out once.
    static std::time_t lastSecond = -1;
    static DateTime lastTime;
    std::time_t t = std::time(nullptr);
    if (t != lastSecond) {
        std::tm local{};
        localtime_r(&t, &local);
        // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
        lastTime = DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                            local.tm_hour,        local.tm_min,     local.tm_sec};
        lastSecond = t;
    }
    return lastTime;
}

void SetClock(std::function<DateTime()> clock) { gClock = std::move(clock); }

void SleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void ConsoleWrite(std::string_view cp850) {
    if (gConsoleSink != nullptr) {
        gConsoleSink->append(cp850);
        return;
    }
    // Only output to stdout is converted to UTF-8; captured output keeps its CP850 bytes.
    std::string utf8 = Cp850ToUtf8(cp850);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void ConsoleLine(std::string_view cp850) {
    ConsoleWrite(cp850);
    ConsoleWrite("\n");
}

void ConsoleFlush() {
    if (gConsoleSink == nullptr) std::fflush(stdout);
}

// Waits for a whole line and discards its content. It returns false when input ends before a
// newline.
bool ConsoleReadLine() {
    ConsoleFlush();
    for (;;) {
        int c = std::fgetc(stdin);
        if (c == EOF) return false;
        if (c == '\n') return true;
    }
}

void CaptureConsole(std::string* sink) { gConsoleSink = sink; }

// Text that is valid UTF-8 and fits the table becomes CP850. Anything else, including UTF-8 with
// characters the table lacks, is returned unchanged.
std::string ArgumentToCp850(std::string_view raw) {
    if (auto converted = Utf8ToCp850(raw)) return *converted;
    return std::string(raw);
}

std::optional<std::string> Environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return ArgumentToCp850(value);
}

namespace {
// Finds the line that starts with key followed by a colon and reads the number after it, which
// /proc/meminfo gives in kB. It returns -1 if the key is missing or the file cannot be read.
std::int64_t MemInfoKb(std::string_view key) {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() &&
            line[key.size()] == ':')
            return std::atoll(line.c_str() + key.size() + 1);
    }
    return -1;
}

// Returns -1 when there is no limit or the limit cannot be read. Otherwise it returns the limit
// minus the process's current size, which statm gives in pages, and never less than 0.
std::int64_t AddressSpaceLeft() {
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return -1;
    std::ifstream in("/proc/self/statm");
    std::int64_t pages = 0;
    in >> pages;
    std::int64_t used = pages * ::sysconf(_SC_PAGESIZE);
    std::int64_t left = static_cast<std::int64_t>(lim.rlim_cur) - used;
    return left < 0 ? 0 : left;
}
}  // namespace

// Prefers MemAvailable and falls back to sysinfo's free RAM, or 0 if that fails too, then caps the
// result by the address space left under a limit. Example: 4,000,000 kB available with 1 GiB left
// under the limit gives 1,073,741,824.
std::int64_t TotalFreeMemory() {
    std::int64_t kb = MemInfoKb("MemAvailable");
    std::int64_t bytes;
    if (kb >= 0) {
        bytes = kb * 1024;
    } else {
        struct sysinfo info {};
        bytes = ::sysinfo(&info) == 0
                    ? static_cast<std::int64_t>(info.freeram) * info.mem_unit
                    : 0;
    }
    std::int64_t left = AddressSpaceLeft();
    if (left >= 0 && left < bytes) bytes = left;
    return bytes;
}

std::int64_t LargestFreeBlock() {
    // Without an address-space limit the largest block is bounded by the
    // free memory; under a limit by what is left of the address space.
    return TotalFreeMemory();
}

void* ObtainPages(std::size_t bytes, std::size_t alignment) {
    // Ask for more and trim both ends to the alignment.
    std::size_t span = bytes + alignment;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    // alignment must be a power of two for this mask to work. Example: a raw start of 0x10001000
    // with 2 MiB alignment gives 0x10200000, so 0x1FF000 is trimmed before the block and 0x1000
    // after it.
    std::uintptr_t aligned = (start + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    std::size_t before = aligned - start;
    std::size_t after = span - before - bytes;
    if (before > 0) ::munmap(raw, before);
    if (after > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), after);
    // Blocks of whole 2 MB units are backed by huge pages where the system
    // offers them: lookups that jump around a large block then do not
    // wait on the address translation of each small page.
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // Huge pages are only asked for; the result of madvise is not checked, and the block stays
    // usable either way.
    if (bytes % kHugePage == 0 && alignment % kHugePage == 0)
        ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

// bytes must be the size given to ObtainPages for the whole block to be unmapped.
void ReleasePages(void* block, std::size_t bytes) { ::munmap(block, bytes); }

bool CanObtain(std::size_t n) {
    // Tries a malloc of n bytes and frees it at once. A size of 0 is tried as 1, because malloc(0)
    // may return null even when memory is free.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) return false;
    std::free(p);
    return true;
}

}  // namespace kw::platform

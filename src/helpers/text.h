// Bounded CP850 texts. Every text the program handles has a fixed width;
// the width is part of the type, and every assignment or append cuts the
// text silently at that width, so no call site can forget the cut.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

template <std::size_t N>
struct Text {
    static_assert(N >= 1 && N <= 255, "texts hold at most 255 characters");
    static constexpr std::size_t width = N;

    std::array<char, N> bytes{};
    std::uint8_t length = 0;

    Text() = default;
    Text(std::string_view s) { Assign(s); }  // NOLINT: implicit by design
    Text(const char* s) { Assign(std::string_view(s)); }  // NOLINT
    template <std::size_t M>
    Text(const Text<M>& other) { Assign(other.view()); }  // NOLINT

    Text& operator=(std::string_view s) { Assign(s); return *this; }
    Text& operator=(const char* s) { Assign(std::string_view(s)); return *this; }
    template <std::size_t M>
    Text& operator=(const Text<M>& other) { Assign(other.view()); return *this; }

    void Assign(std::string_view s) {
        // The source may overlap our own bytes (a part of ourselves).
        std::size_t n = s.size() < N ? s.size() : N;
        for (std::size_t i = 0; i < n; ++i) bytes[i] = s[i];
        length = static_cast<std::uint8_t>(n);
    }
    void Append(std::string_view s) {
        std::size_t room = N - length;
        std::size_t n = s.size() < room ? s.size() : room;
        for (std::size_t i = 0; i < n; ++i) bytes[length + i] = s[i];
        length = static_cast<std::uint8_t>(length + n);
    }
    void Append(char c) {
        if (length < N) bytes[length++] = c;
    }
    Text& operator+=(std::string_view s) { Append(s); return *this; }
    Text& operator+=(char c) { Append(c); return *this; }

    // Keeps the first n characters (no-op when the text is shorter).
    void Truncate(std::size_t n) {
        if (n < length) length = static_cast<std::uint8_t>(n);
    }
    void Clear() { length = 0; }

    std::string_view view() const { return std::string_view(bytes.data(), length); }
    operator std::string_view() const { return view(); }  // NOLINT
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    const char* data() const { return bytes.data(); }
    char& operator[](std::size_t i) { return bytes[i]; }
    char operator[](std::size_t i) const { return bytes[i]; }

    friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
};

using Str255 = Text<255>;

// Joins pieces into a bounded text of width N, cutting at N.
template <std::size_t N = 255, typename... Parts>
Text<N> Concat(const Parts&... parts) {
    Text<N> t;
    (t.Append(std::string_view(parts)), ...);
    return t;
}

}  // namespace kw

// The in-memory store of ID pairs (Maus-ID <-> Internet message ID) with
// its age list and two tables of hash chains, one chain for every value of
// the 16-bit hash.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "helpers/text.h"

namespace kw {

// A pair fills two cache lines: the first holds what a lookup by Internet
// ID reads (its chain link, hash and text), the second what a lookup by
// Maus-ID reads, so a pair in a chain costs one memory access to test.
struct alignas(64) IdPair {
    // The ID text of at most kInlineId characters (most IDs are shorter)
    // is held in the pair itself, a longer one on the heap.
    static constexpr std::size_t kInlineId = 40;

    IdPair* InternetChainNext = nullptr;
    std::int32_t InternetHash = 0;
    // The Internet ID (for a derived pair only the prefix before the
    // first "."), exactly as long as it is.
    std::uint8_t InternetIdLength = 0;
    bool Derived = false;
    bool Dropped = false;
    union {
        char inlineText[kInlineId];
        char* heapText;
    } InternetId{};
    IdPair* Next = nullptr;

    IdPair* MausChainNext = nullptr;
    std::int32_t MausHash = 0;
    Text<11> MausKey;  // "#" + Maus-ID
    IdPair* Prev = nullptr;

    IdPair() = default;
    IdPair(const IdPair&) = delete;
    // Pairs come from a pool of large blocks, densely packed without the
    // heap's own bookkeeping: a store of a million pairs takes less memory
    // and loads faster.
    static void* operator new(std::size_t size);
    static void operator delete(void* pair) noexcept;
    IdPair& operator=(const IdPair&) = delete;
    ~IdPair() { ReleaseText(); }

    std::string_view InternetIdText() const {
        return std::string_view(
            InternetIdLength <= kInlineId ? InternetId.inlineText : InternetId.heapText,
            InternetIdLength);
    }
    void SetInternetId(std::string_view text);

  private:
    void ReleaseText() {
        if (InternetIdLength > kInlineId) delete[] InternetId.heapText;
        InternetIdLength = 0;
    }
};

// One chain per 16-bit hash value: a lookup walks only the pairs whose hash
// equals the key's, which keeps lookups fast in stores of a million pairs.
// Chains are linked one way only, so linking a pair in never touches the
// pair it goes in front of; the oldest pair, which is the only one ever
// removed, stands at the end of its chains.
constexpr std::size_t kIdBuckets = 65536;
inline std::size_t BucketOf(std::int32_t hash) { return static_cast<std::size_t>(hash) & (kIdBuckets - 1); }

struct IdStore {
    IdPair* Oldest = nullptr;
    IdPair* Newest = nullptr;
    std::array<IdPair*, kIdBuckets> InternetBuckets{};
    // For every Internet chain, the tags of its pairs (see ChainTag) or'ed
    // together: a lookup whose tag is missing there knows the ID is not in
    // the chain without reading a pair of it.
    std::array<std::uint16_t, kIdBuckets> InternetTags{};
    std::array<IdPair*, kIdBuckets> MausBuckets{};
    std::int32_t Count = 0;
    std::int32_t NewPairs = 0;
};

extern IdStore idStore;

// One of 16 bits, taken from the text of an Internet ID; a derived pair,
// which holds only the start of its ID, stands for all of them.
std::uint16_t InternetIdTag(std::string_view internetId);
std::uint16_t ChainTag(const IdPair& pair);

void Reset();
void Insert(IdPair* pair);
void AddPair(std::string_view mausId, std::string_view internetId);
Str255 FullInternetId(const IdPair& pair);
// "#" + Maus-ID of the newest pair with this full Internet ID, or "".
Str255 FindMausKey(std::string_view internetId);
// "<" + full Internet ID + ">" of the newest pair with "#" + mausId, or "".
Str255 FindInternetId(std::string_view mausId);
Str255 ResolveByLocalCrc(std::uint32_t crc, std::string_view hostPart);
void RemoveOldest();

}  // namespace kw

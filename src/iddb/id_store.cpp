/*
 * Keeps the global idStore. Each pair sits on an age list from oldest to newest and in two tables
 * of hash chains: one keyed by the hash of the local part of the full Internet ID, the other by
 * the hash of the "#" + Maus-ID key. Insert appends a pair to the age list and puts it at the head
 * of both chains, so each chain runs newest first. Lookups walk one chain and compare the stored
 * hash and then the text. RemoveOldest unlinks the oldest pair from both chains and rebuilds its
 * Internet bucket's tag, and Reset frees every pair.
 */
#include "iddb/id_store.h"

#include <cstring>

#include "control/run_state.h"
#include "helpers/helpers.h"
#include "idforms/maus_ids.h"

namespace kw {

IdStore idStore;

namespace {

// The text before the first "@"; the empty text when there is none.
std::string_view LocalPart(std::string_view id) {
    std::size_t at = id.find('@');
    return at == std::string_view::npos ? std::string_view() : id.substr(0, at);
}

std::int32_t Hash16(std::string_view text) {
    // The low 16 bits of the CRC, which is the same value that the file's hash lines store.
    return static_cast<std::int32_t>(Crc32Text(text) & 0xFFFFu);
}

// True when the full Internet ID of the pair is exactly id. A derived
// pair is rebuilt only when its prefix and the dot behind it match.
bool HasFullInternetId(const IdPair& pair, std::string_view id) {
    std::string_view stored = pair.InternetIdText();
    if (!pair.Derived) return stored == id;
    // A cheap check before the ID is rebuilt: for a stored prefix "P", only an id beginning with
    // "P." can match, such as "P.a12345@xy" followed by the domain suffix.
    if (id.size() <= stored.size() || id[stored.size()] != '.' ||
        id.substr(0, stored.size()) != stored)
        return false;
    return FullInternetId(pair).view() == id;
}

// Takes the pair out of the chain that starts at head.
void Unchain(IdPair*& head, const IdPair* pair, IdPair* IdPair::*next) {
    // Walking through a pointer to each link treats the head and the inner links alike. If the
    // pair is not in the chain, nothing changes.
    for (IdPair** link = &head; *link != nullptr; link = &((*link)->*next)) {
        if (*link == pair) {
            *link = pair->*next;
            return;
        }
    }
}

}  // namespace

std::uint16_t InternetIdTag(std::string_view internetId) {
    // Eight bytes at a time, mixed by multiplication; the top bits of the
    // product depend on every byte.
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
    // Seeding with the length makes IDs that differ only by trailing zero bytes hash differently.
    std::uint64_t h = internetId.size();
    std::size_t i = 0;
    for (; i + 8 <= internetId.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, internetId.data() + i, 8);
        h = (h ^ word) * kMix;
    }
    if (i < internetId.size()) {
        std::uint64_t word = 0;
        // The last 1 to 7 bytes are zero-padded to one more word.
        std::memcpy(&word, internetId.data() + i, internetId.size() - i);
        h = (h ^ word) * kMix;
    }
    // The top four bits pick one of 16 bits, so the tag has exactly one bit set.
    return static_cast<std::uint16_t>(1u << (h >> 60));
}

std::uint16_t ChainTag(const IdPair& pair) {
    // A lookup's tag comes from the full ID text, which a derived pair does not hold. All bits set
    // means a chain with a derived pair is never skipped.
    return pair.Derived ? std::uint16_t{0xFFFF} : InternetIdTag(pair.InternetIdText());
}

void IdPair::SetInternetId(std::string_view text) {
    // Cut to 255 characters, so the length fits InternetIdLength.
    if (text.size() > 255) text = text.substr(0, 255);
    char* heap = nullptr;
    if (text.size() > kInlineId) {
        // Allocated before the old text goes: a failed allocation may free
        // pairs of the store, never this one's text.
        heap = new char[text.size()];
        std::memcpy(heap, text.data(), text.size());
    }
    // Frees any earlier heap text and sets the length to 0.
    ReleaseText();
    if (heap != nullptr)
        InternetId.heapText = heap;
    else if (!text.empty())
        std::memcpy(InternetId.inlineText, text.data(), text.size());
    InternetIdLength = static_cast<std::uint8_t>(text.size());
}

void Reset() {
    IdPair* pair = idStore.Oldest;
    while (pair != nullptr) {
        // The next pointer is read before the pair is freed.
        IdPair* next = pair->Next;
        delete pair;
        pair = next;
    }
    // A fresh IdStore clears every bucket, tag, Count and NewPairs.
    idStore = IdStore{};
}

void Insert(IdPair* pair) {
    if (idStore.Oldest == nullptr) {
        idStore.Oldest = pair;
        idStore.Newest = pair;
        // Count restarts at 0 here and becomes 1 below.
        idStore.Count = 0;
        pair->Prev = nullptr;
    } else {
        pair->Prev = idStore.Newest;
        idStore.Newest->Next = pair;
        idStore.Newest = pair;
    }
    pair->Next = nullptr;
    ++idStore.Count;

    // A stored hash of 0 counts as missing. The hash comes from the full ID, so a derived pair
    // hashes like its rebuilt ID and is found by it.
    if (pair->InternetHash == 0) pair->InternetHash = Hash16(LocalPart(FullInternetId(*pair)));
    std::size_t internetBucket = BucketOf(pair->InternetHash);
    pair->InternetChainNext = idStore.InternetBuckets[internetBucket];
    idStore.InternetBuckets[internetBucket] = pair;
    // Tag bits are only added here; RemoveOldest is where they are rebuilt.
    idStore.InternetTags[internetBucket] |= ChainTag(*pair);

    if (pair->MausHash == 0) pair->MausHash = Hash16(pair->MausKey);
    IdPair*& mausHead = idStore.MausBuckets[BucketOf(pair->MausHash)];
    pair->MausChainNext = mausHead;
    mausHead = pair;
}

void AddPair(std::string_view mausId, std::string_view internetId) {
    // Skipped pairs are not counted in NewPairs.
    if (IsMausId(internetId) && !options.externalMausIds) return;
    ++idStore.NewPairs;
    auto pair = std::make_unique<IdPair>();
    // The key keeps at most 11 characters, which is "#" and 10 of the Maus-ID; for example
    // "A123456789012" becomes "#A123456789".
    pair->MausKey = Concat<11>("#", mausId);
    // For an ID in the MausNet domain only the part before the first dot is kept, and
    // FullInternetId rebuilds the rest from the Maus key.
    if (IsMausNetDomainId(internetId)) {
        std::size_t dot = internetId.find('.');
        pair->SetInternetId(internetId.substr(0, dot));
        pair->Derived = true;
    } else {
        pair->SetInternetId(internetId);
        pair->Derived = false;
    }
    // From here on the store owns the pair, and Reset or RemoveOldest deletes it.
    Insert(pair.release());
}

Str255 FullInternetId(const IdPair& pair) {
    if (!pair.Derived) return Str255(pair.InternetIdText());
    return DerivedInternetId(pair.InternetIdText(), pair.MausKey);
}

// A chain holds the pairs of one 16-bit hash, newest first; the stored hash
// is compared too, so a pair whose stored hash does not match its texts is
// not found by them.
Str255 FindMausKey(std::string_view internetId) {
    std::uint32_t crc = Crc32Text(LocalPart(internetId));
    auto hash = static_cast<std::int32_t>(crc & 0xFFFFu);
    std::size_t bucket = BucketOf(hash);
    // If the tag bit is missing from the chain's tags, no pair with this exact ID is in the chain,
    // so no pair is read.
    if ((idStore.InternetTags[bucket] & InternetIdTag(internetId)) == 0) return Str255();
    for (IdPair* pair = idStore.InternetBuckets[bucket]; pair != nullptr;
         pair = pair->InternetChainNext) {
        // Hash and text are compared exactly, so letter case counts.
        if (pair->InternetHash == hash && HasFullInternetId(*pair, internetId))
            return Str255(pair->MausKey);
    }
    return Str255();
}

Str255 FindInternetId(std::string_view mausId) {
    Str255 key = Concat("#", mausId);
    std::uint32_t crc = Crc32Text(key);
    auto hash = static_cast<std::int32_t>(crc & 0xFFFFu);
    for (IdPair* pair = idStore.MausBuckets[BucketOf(hash)]; pair != nullptr;
         pair = pair->MausChainNext) {
        // The key comparison is case-sensitive, and the "#" is added here, so passing "#A1@X"
        // searches for "##A1@X".
        if (pair->MausHash == hash && pair->MausKey.view() == key.view())
            return Concat("<", FullInternetId(*pair), ">");
    }
    return Str255();
}

Str255 ResolveByLocalCrc(std::uint32_t crc, std::string_view hostPart) {
    auto hash = static_cast<std::int32_t>(crc & 0xFFFFu);
    for (IdPair* pair = idStore.InternetBuckets[BucketOf(hash)]; pair != nullptr;
         pair = pair->InternetChainNext) {
        if (pair->InternetHash != hash) continue;
        // The candidate's ID is rebuilt, because the check needs its full 32-bit local CRC and its
        // host.
        Str255 full = FullInternetId(*pair);
        std::string_view id = full;
        std::size_t at = id.find('@');
        // The bucket only matched the low 16 bits; this compares all 32.
        if (Crc32Text(LocalPart(id)) != crc) continue;
        std::string_view host =
            at == std::string_view::npos ? std::string_view() : id.substr(at + 1);
        if (host == hostPart) return full;
    }
    return Str255();
}

void RemoveOldest() {
    IdPair* p = idStore.Oldest;
    if (p == nullptr) return;

    std::size_t internetBucket = BucketOf(p->InternetHash);
    // The oldest pair stands last in each chain, so Unchain walks the whole chain to reach it.
    Unchain(idStore.InternetBuckets[internetBucket], p, &IdPair::InternetChainNext);
    // A single bit cannot be cleared, because other pairs may share it, so the tags are rebuilt
    // from the pairs that remain.
    std::uint16_t tags = 0;
    for (const IdPair* q = idStore.InternetBuckets[internetBucket]; q != nullptr; q = q->InternetChainNext)
        tags |= ChainTag(*q);
    idStore.InternetTags[internetBucket] = tags;
    Unchain(idStore.MausBuckets[BucketOf(p->MausHash)], p, &IdPair::MausChainNext);

    idStore.Oldest = p->Next;
    // If no pair is left, Newest must be cleared as well.
    if (idStore.Oldest != nullptr)
        idStore.Oldest->Prev = nullptr;
    else
        idStore.Newest = nullptr;
    --idStore.Count;
    delete p;
}

}  // namespace kw

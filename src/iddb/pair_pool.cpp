// The pool the ID pairs live in: blocks of 2 MB, aligned to their size,
// cut into slots of one pair. A block whose pairs are all freed goes back
// to the system at once, so freeing the oldest pairs under memory
// pressure really gives memory back.
#include <cstddef>
#include <cstdint>
#include <new>

#include "iddb/id_store.h"
#include "iddb/memory_pressure.h"
#include "platform/platform.h"

#if defined(__SANITIZE_ADDRESS__)
#define KW_PAIR_POOL 0  // AddressSanitizer checks pairs only on its own heap
#else
#define KW_PAIR_POOL 1
#endif

namespace kw {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

struct FreeSlot {
    FreeSlot* next;
};

// The head of a block; the slots follow it.
struct Block {
    std::int32_t live = 0;
    FreeSlot* freeSlots = nullptr;
    char* unused = nullptr;  // the first slot never handed out
    char* end = nullptr;
    Block* prevOpen = nullptr;  // the blocks with room, but for the current one
    Block* nextOpen = nullptr;
    bool open = false;
};

// Slots keep the pairs' alignment to cache lines.
constexpr std::size_t kSlotBytes = (sizeof(IdPair) + alignof(IdPair) - 1) / alignof(IdPair) * alignof(IdPair);
constexpr std::size_t kHeadBytes = (sizeof(Block) + alignof(IdPair) - 1) / alignof(IdPair) * alignof(IdPair);

Block* current = nullptr;
Block* openBlocks = nullptr;

Block* BlockOf(void* slot) {
    return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(slot) &
                                    ~(static_cast<std::uintptr_t>(kBlockBytes) - 1));
}

bool HasRoom(const Block* b) { return b->freeSlots != nullptr || b->unused + kSlotBytes <= b->end; }

void Unlink(Block* b) {
    if (!b->open) return;
    if (b->prevOpen != nullptr) b->prevOpen->nextOpen = b->nextOpen;
    else openBlocks = b->nextOpen;
    if (b->nextOpen != nullptr) b->nextOpen->prevOpen = b->prevOpen;
    b->prevOpen = b->nextOpen = nullptr;
    b->open = false;
}

void LinkOpen(Block* b) {
    if (b->open || b == current) return;
    b->prevOpen = nullptr;
    b->nextOpen = openBlocks;
    if (openBlocks != nullptr) openBlocks->prevOpen = b;
    openBlocks = b;
    b->open = true;
}

Block* NewBlock() {
    void* pages = platform::ObtainPages(kBlockBytes, kBlockBytes);
    if (pages == nullptr) return nullptr;
    Block* b = new (pages) Block;
    b->unused = static_cast<char*>(pages) + kHeadBytes;
    b->end = static_cast<char*>(pages) + kBlockBytes;
    return b;
}

void* TakeSlot() {
    if (current == nullptr || !HasRoom(current)) {
        Block* next = openBlocks;
        if (next != nullptr) Unlink(next);
        else next = NewBlock();
        if (next == nullptr) return nullptr;
        current = next;
    }
    void* slot;
    if (current->freeSlots != nullptr) {
        slot = current->freeSlots;
        current->freeSlots = current->freeSlots->next;
    } else {
        slot = current->unused;
        current->unused += kSlotBytes;
    }
    ++current->live;
    return slot;
}

}  // namespace

static_assert(sizeof(IdPair) == 128, "a pair fills two cache lines");

void* IdPair::operator new(std::size_t size) {
    if (!KW_PAIR_POOL || size > kSlotBytes)
        return ::operator new(size, std::align_val_t{alignof(IdPair)});
    for (;;) {
        if (void* slot = TakeSlot()) return slot;
        // Freeing the oldest pairs opens slots in their blocks, or gives
        // whole blocks back for a new one.
        HeapFailureHandler(size);
    }
}

void IdPair::operator delete(void* pair) noexcept {
    if (pair == nullptr) return;
    if (!KW_PAIR_POOL) {
        ::operator delete(pair, std::align_val_t{alignof(IdPair)});
        return;
    }
    Block* b = BlockOf(pair);
    auto* slot = static_cast<FreeSlot*>(pair);
    slot->next = b->freeSlots;
    b->freeSlots = slot;
    if (--b->live == 0) {
        Unlink(b);
        if (b == current) current = nullptr;
        b->~Block();
        platform::ReleasePages(b, kBlockBytes);
        return;
    }
    LinkOpen(b);
}

}  // namespace kw

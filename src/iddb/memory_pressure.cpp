// The heap-failure hook. The program's operator new is replaced here so
// that the hook learns the size of the failed request: when malloc cannot
// supply a block, HeapFailureHandler frees the oldest ID pairs and the
// allocation is tried again.
#include "iddb/memory_pressure.h"

#include <cstdlib>
#include <new>

#include "control/abort.h"
#include "iddb/id_store.h"
#include "platform/platform.h"

namespace kw {

bool (*AllocationFailureSeam)(std::size_t size) = nullptr;

namespace {

bool handlerInstalled = false;
bool handlerActive = false;     // the handler's active mark
bool reportingFailure = false;  // the abort for a re-entered handler is on its way

constexpr std::size_t kMinimumNeed = 1000;

struct ClearOnExit {
    bool& flag;
    ~ClearOnExit() { flag = false; }
};

void* TryAllocate(std::size_t size, std::size_t alignment) {
    if (AllocationFailureSeam != nullptr && AllocationFailureSeam(size)) return nullptr;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* p = nullptr;
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    return ::posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* Allocate(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = TryAllocate(size, alignment)) return p;
        if (handlerInstalled) {
            HeapFailureHandler(size);
            continue;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

// The nothrow forms may not end the run: they free the oldest pairs as
// the handler does and give up (null) when there is nothing left to free.
void* AllocateNoThrow(std::size_t size, std::size_t alignment) noexcept {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = TryAllocate(size, alignment)) return p;
        if (!handlerInstalled) {
            try {
                return Allocate(size, alignment);
            } catch (...) {
                return nullptr;
            }
        }
        if (handlerActive || idStore.Oldest == nullptr) return nullptr;
        handlerActive = true;
        ClearOnExit clear{handlerActive};
        std::size_t need = size < kMinimumNeed ? kMinimumNeed : size;
        for (int i = 0; i < 20 && idStore.Oldest != nullptr; ++i) RemoveOldest();
        while (idStore.Oldest != nullptr && !platform::CanObtain(need)) RemoveOldest();
    }
}

}  // namespace

void InstallHeapFailureHandler() { handlerInstalled = true; }

void HeapFailureHandler(std::size_t size) {
    if (size == 0) return;
    if (handlerActive) {
        // The abort itself needs a little memory; should that fail too,
        // the run stops without its message.
        if (reportingFailure) throw RunStop{18, 0};
        reportingFailure = true;
        ClearOnExit clear{reportingFailure};
        Abort(18, "Fehler in der Speicherverwaltung");
    }
    handlerActive = true;
    ClearOnExit clear{handlerActive};
    ReleaseMemory(size);
}

void ReleaseMemory(std::size_t size) {
    std::size_t need = size < kMinimumNeed ? kMinimumNeed : size;
    for (int i = 0; i < 20; ++i) {
        if (idStore.Oldest == nullptr)
            Abort(14, "Es steht Kettwerk nicht gen\x81gend Speicher zur Verf\x81gung. (17)");
        RemoveOldest();
    }
    while (!platform::CanObtain(need)) {
        if (idStore.Oldest == nullptr)
            Abort(14, "Es steht Kettwerk nicht gen\x81gend Speicher zur Verf\x81gung. (16)");
        RemoveOldest();
    }
}

}  // namespace kw

// The replaceable allocation functions of the program.

void* operator new(std::size_t size) { return kw::Allocate(size, 0); }
void* operator new[](std::size_t size) { return kw::Allocate(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return kw::AllocateNoThrow(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return kw::AllocateNoThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return kw::Allocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return kw::Allocate(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return kw::AllocateNoThrow(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return kw::AllocateNoThrow(size, static_cast<std::size_t>(align));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

/*
 * An atomic flag makes the replaced operator new throw before malloc is tried; both deletes ignore
 * it, so memory can still be freed meanwhile.
 */
#include "tests/support/no_memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_noMemory{false};
}  // namespace

namespace qsm::support {
void SetNoMemory(bool on) { g_noMemory = on; }
}  // namespace qsm::support

void* operator new(std::size_t size) {
    if (g_noMemory) throw std::bad_alloc();
    // Asks for one byte when size is 0, since malloc(0) may return null.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

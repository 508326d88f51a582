// Allocation of large blocks: see block.h for why 2 MiB pages.
#include "fs/block.h"

#include <new>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace fennotra::fs::detail {
namespace {

#ifdef __linux__
constexpr std::size_t kLargePage = std::size_t{2} << 20;

bool isLarge(std::size_t bytes) {
    return bytes >= kLargePage;
}

// Whole large pages only: a partial one at the end would be made of small ones.
void* allocateLarge(std::size_t& bytes) {
    if (bytes > static_cast<std::size_t>(-1) - kLargePage)
        throw std::bad_alloc();
    bytes = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    void* memory = ::operator new(bytes, std::align_val_t{kLargePage});
    ::madvise(memory, bytes, MADV_HUGEPAGE); // only advice: where refused, small pages
    return memory;
}

void releaseLarge(void* memory) noexcept {
    ::operator delete(memory, std::align_val_t{kLargePage});
}
#else
// Elsewhere every block is an ordinary one.
bool isLarge(std::size_t) {
    return false;
}
void* allocateLarge(std::size_t&) {
    throw std::bad_alloc();
}
void releaseLarge(void*) noexcept {}
#endif

} // namespace

void* allocateBlock(std::size_t& bytes) {
    if (isLarge(bytes))
        return allocateLarge(bytes);
    return ::operator new(bytes == 0 ? 1 : bytes);
}

void releaseBlock(void* memory, std::size_t bytes) noexcept {
    if (isLarge(bytes))
        return releaseLarge(memory);
    ::operator delete(memory);
}

} // namespace fennotra::fs::detail

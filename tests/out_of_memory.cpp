// The tests' operator new, which runs out of memory when a test says so. It
// stands alone in this file, so that no other code sees how it allocates.
#include "out_of_memory.h"

#include <cstdlib>
#include <new>

std::atomic<long> allocationsLeft{-1};

void* operator new(size_t size)
{
    if (allocationsLeft.load() >= 0 && allocationsLeft.fetch_sub(1) <= 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

// A test's way of running out of memory: while `allocationsLeft` is not
// negative, it counts allocations down, and the one at which it reaches zero
// fails with std::bad_alloc, as do all after it until it is set back to -1.
#pragma once

#include <atomic>

extern std::atomic<long> allocationsLeft;

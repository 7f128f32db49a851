// Allocation wrappers with the failure hook the tests use.
#include "model/gco_alloc.h"

#include <cstdlib>
#include <cstring>

// Passes requests on to the C allocator, first asking a shared countdown whether this call must
// fail. With the countdown at 2, two calls succeed, the third returns null, and it drops back to
// -1, which is off. A size of 0 still yields a block, so null means failure.
static long allocs_before_failure = -1;

static bool allocation_should_fail()
{
    if (allocs_before_failure < 0) return false;
    if (allocs_before_failure == 0) {
        allocs_before_failure = -1;
        return true;
    }
    --allocs_before_failure;
    return false;
}

void gco_fail_alloc_after(long n) { allocs_before_failure = n; }

bool gco_alloc_failure_pending() { return allocs_before_failure >= 0; }

void* gco_malloc(size_t size)
{
    if (allocation_should_fail()) return nullptr;
    return std::malloc(size ? size : 1);
}

void* gco_calloc(size_t count, size_t size)
{
    if (allocation_should_fail()) return nullptr;
    if (count == 0 || size == 0) return std::calloc(1, 1);
    return std::calloc(count, size);
}

void* gco_realloc(void* block, size_t size)
{
    // The old block is untouched on a forced failure and still belongs to the caller.
    if (allocation_should_fail()) return nullptr;
    return std::realloc(block, size ? size : 1);
}

char* gco_strdup(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(gco_malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Test support for tests that read STEP files with OpenCASCADE's translators.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// While alive, LeakSanitizer does not report allocations: the toolkit's STEP translators keep
// process-wide tables and lose a few small arrays per transfer.
struct untracked_allocations {
    untracked_allocations() { __lsan_disable(); }
    ~untracked_allocations() { __lsan_enable(); }
};
#else
struct untracked_allocations {};
#endif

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
// A guard that does nothing, with a constructor of its own so that a guard object is no unused
// variable.
struct untracked_allocations {
    untracked_allocations() {}
};
#endif

// Allocation for the entity library's records. Every create and copy routine of the
// model takes its memory here, so that a test can make the n-th allocation fail and
// walk the failure paths (error 6) under the sanitizers.
#pragma once

#include <cstddef>

void* gco_malloc(size_t size);
void* gco_calloc(size_t count, size_t size);
void* gco_realloc(void* block, size_t size);
char* gco_strdup(const char* text);   // null for a null text

// Test hook: the allocation after `n` more successful ones fails (n = 0: the next one);
// a negative n switches failures off again.
void gco_fail_alloc_after(long n);
// Test hook: true while a failure set by gco_fail_alloc_after has not happened yet.
bool gco_alloc_failure_pending();

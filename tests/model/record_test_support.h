// Test support for the entity records: capture of the library error lines and a driver
// that fails each allocation of an operation in turn.
#pragma once

#include "model/gco_alloc.h"

#include <gtest/gtest.h>
#include <string>

// Runs `body` with standard output captured and returns what it printed.
template <class Body>
std::string captured_output(Body body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

inline std::string gco_error_line(int code, const std::string& routine)
{
    static const char* texts[] = {"NO ERROR FOUND",
                                  "BAD OBJECT TYPE",
                                  "BAD ARGUMENT SENT TO CREATELIB",
                                  "BAD ARGUMENT SENT TO MODIFYLIB",
                                  "BAD ARGUMENT SENT TO COPYLIB",
                                  "BAD GCO POINTER FOUND",
                                  "MALLOC / REALLOC RETURNED A NULL POINTER",
                                  "NULL POINTER"};
    return "\n%GCO_ERR% " + std::to_string(code) + " in Function [" + routine + "]\n [" + texts[code] + "]\n";
}

// Fails the first, second, ... allocation of `make` in turn. Each run must either give
// a null result after printing a library error line, or a record that `release` frees;
// the sanitizers catch leaks and invalid accesses of the failure paths. The last run,
// with no failure reached, must succeed.
template <class Make, class Release>
void exercise_allocation_failures(Make make, Release release, int max_allocations = 80)
{
    bool succeeded = false;
    for (int n = 0; n <= max_allocations; n++) {
        gco_fail_alloc_after(n);
        decltype(make()) record = nullptr;
        std::string out = captured_output([&] { record = make(); });
        gco_fail_alloc_after(-1);
        succeeded = record != nullptr;
        if (record) {
            release(record);
        } else {
            EXPECT_NE(out.find("%GCO_ERR% "), std::string::npos) << "allocation " << n << ": no error line";
        }
    }
    EXPECT_TRUE(succeeded) << "more allocations than the test allows";
}

// Test support for the entity library: capture of the progress printers' output and a
// sweep that makes each allocation of an operation fail in turn.
#pragma once

#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <cstdio>
#include <functional>
#include <string>

// Redirects the progress printers into a temporary file while alive.
class ProgressCapture {
public:
    ProgressCapture() : saved_(progress_stream), file_(std::tmpfile()) { progress_stream = file_; }
    ~ProgressCapture()
    {
        progress_stream = saved_;
        if (file_) std::fclose(file_);
    }
    std::string text()
    {
        std::string out;
        if (!file_) return out;
        std::fflush(file_);
        long end = std::ftell(file_);
        std::rewind(file_);
        out.resize(end > 0 ? static_cast<size_t>(end) : 0);
        size_t got = out.empty() ? 0 : std::fread(&out[0], 1, out.size(), file_);
        out.resize(got);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }

private:
    FILE* saved_;
    FILE* file_;
};

// Runs `attempt` with allocation k failing, for k = 0, 1, ... until an attempt succeeds with
// the hook left unconsumed. Each attempt must clean up after itself (the sanitizers check
// leaks at exit) and return true on success. Returns the number of failing runs.
inline int sweep_allocation_failures(const std::function<bool()>& attempt, int limit = 400)
{
    int failures = 0;
    for (int k = 0; k < limit; ++k) {
        gco_fail_alloc_after(k);
        bool ok = attempt();
        gco_fail_alloc_after(-1);
        if (ok) return failures;
        ++failures;
    }
    return -1;
}

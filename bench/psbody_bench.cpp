// The solid road through the kernel stand-in: 1,000 closed solids of a mixed set (boxes,
// cylinders, hollow cylinders, frusta, spheres, tori, made by the primitive builders) built
// through create_solid_body_ps; prints the time per solid of each phase of the timing file (in
// milliseconds), the share of the time spent inside the kernel stand-in and the peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "model/psol_records.h"
#include "model/settings.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_session.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"
#include "psbody/ps_solid_body.h"

namespace {

// One solid of the mix. A box reads p1 as its origin and p2 as its three edge lengths, leaving v1
// and v2 unread; for the other kinds, p1 and p2 go to the origin and axis of a prot, and v1 and v2
// to its param1 and param2.
struct Shape {
    int kind;  // 0 box, else the rotational psol kind
    double p1[3], p2[3], v1, v2;
};

// main takes these in turn by i % 6, so 1,000 solids use the first four rows 167 times each and
// the last two 166 times each. A row added or removed needs that 6 changed too.
const Shape kShapes[] = {
    {0, {1, 2, 3}, {10, 20, 30}, 0, 0},        {3, {2, 3, -1}, {2, 3, 9}, 0.0, 4.0},
    {3, {-1, 5, 2}, {-1, 8, 6}, 0.75, 2.0},    {4, {0, 0, 0}, {0, 0, 2}, 1.0, 3.0},
    {1, {10.5, -3, 7}, {0, 0, 0}, 0, 2.5},     {5, {0, 0, 0}, {0, 0, 1}, 3.0, 1.0},
};

// Wraps one shape in a psol entry and lets create_psol_brep turn it into an entity array. The
// result is its return code, 0 for success; on success the caller releases *items with
// release_prim_entity_array.
int build(const Shape& s, gco_data** items, int* count)
{
    entity_header header{};
    header.type = GCO_PSOL;
    prot rot{};
    ppipd box{};
    psol record{};
    record.type = GCO_PSOL;
    if (s.kind == 0) {
        const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        std::memcpy(box.origin, s.p1, sizeof box.origin);
        std::memcpy(box.axis1, x, sizeof x);
        std::memcpy(box.axis2, y, sizeof y);
        std::memcpy(box.axis3, z, sizeof z);
        std::memcpy(box.length, s.p2, sizeof box.length);
        record.prim_type = PSOL_PPIPED;
        record.sub = &box;
    } else {
        std::memcpy(rot.origin, s.p1, sizeof rot.origin);
        std::memcpy(rot.axis, s.p2, sizeof rot.axis);
        rot.param1 = s.v1;
        rot.param2 = s.v2;
        rot.param3 = 1.0;
        record.prim_type = s.kind;
        record.sub = &rot;
    }
    // The block and the records it points to live on this stack frame, so they are valid only
    // until build returns. Entries 0 and 1 stay zeroed; the psol sits at index 2, the index passed
    // below.
    gco_data block[3] = {};
    block[2].header = &header;
    block[2].data = &record;
    block[2].he_id = 1;
    int rc = create_psol_brep(block, 2, items, count);
    // Ids become distinct and follow the array order: three entries get 1000, 1001 and 1002. After
    // a failure the loop does not run, so *items is not read.
    for (int i = 0; rc == 0 && i < *count; ++i) (*items)[i].he_id = 1000 + i;
    return rc;
}

}  // namespace

int main()
{
    reset_option_settings();
    psk_session_reset(1);
    const int n = 1000;
    psk_kernel_seconds_reset();
    ps_phase_time = ps_phase_totals{};
    double build_ms = 0;
    int made = 0, failed = 0;
    for (int i = 0; i < n; ++i) {
        gco_data* items = nullptr;
        int count = 0;
        if (build(kShapes[i % 6], &items, &count) != 0) {
            ++failed;
            continue;
        }
        // The clock starts after build and stops before the clean-up, so build_ms covers
        // create_solid_body_ps alone, failed calls included.
        auto t0 = std::chrono::steady_clock::now();
        // Stays non-positive if the call sets no tag, which keeps DELENT below from being given
        // one.
        int body = -1;
        if (create_solid_body_ps(items, 0, &body) == 0 && body > 0)
            ++made;
        else
            ++failed;
        build_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        release_prim_entity_array(items, count);
        // Tests the tag rather than the return code, so a body left by a failed call is deleted as
        // well.
        if (body > 0) {
            int ifail = 0;
            DELENT(&body, &ifail);
        }
        psk_call_log_clear();
    }
    // Indexed by phase number, so the order must match the phase constants.
    const char* names[PS_PHASE_COUNT] = {"copy",        "prepare", "tolerant model 1", "topology",
                                         "faces",       "edges",   "vertices",         "tolerant model 2",
                                         "repair",      "simplify", "overall"};
    std::printf("solid road: %d solids built, %d failed, of %d (boxes, cylinders, hollow cylinders, frusta, spheres, tori)\n",
                made, failed, n);
    std::printf("time per solid by phase (ms):\n");
    for (int p = 0; p < PS_PHASE_COUNT; ++p)
        std::printf("  %-18s %9.3f\n", names[p], ps_phase_time.solids ? ps_phase_time.ms[p] / ps_phase_time.solids : 0.0);
    double kernel_ms = psk_kernel_seconds() * 1000.0;
    std::printf("time inside the kernel stand-in: %.1f %% of %.1f ms\n", build_ms > 0 ? 100.0 * kernel_ms / build_ms : 0.0,
                build_ms);
    rusage usage{};
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024; it is the peak of the whole
    // process.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return failed == 0 ? 0 : 1;
}

// Test support for curve and surface evaluation: a small entity block that owns typed
// records and frees them by type, and builders of the records used as fixtures.
#pragma once

#include "geom/eval/base/geom_constants.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Relative tolerance of closed-form comparisons.
const double TIGHT = 1e-12;

inline bool near_rel(double a, double b, double rel = TIGHT)
{
    return std::fabs(a - b) <= rel * (1.0 + std::fabs(b));
}

#define EXPECT_VEC3_NEAR(actual, e0, e1, e2)                    \
    do {                                                        \
        EXPECT_TRUE(near_rel((actual)[0], (e0))) << (actual)[0] << " vs " << (e0); \
        EXPECT_TRUE(near_rel((actual)[1], (e1))) << (actual)[1] << " vs " << (e1); \
        EXPECT_TRUE(near_rel((actual)[2], (e2))) << (actual)[2] << " vs " << (e2); \
    } while (0)

// A block of entries whose typed records are freed with the block.
class TestBlock {
public:
    TestBlock() { entries_.reserve(64); headers_.reserve(64); }
    ~TestBlock();
    TestBlock(const TestBlock&) = delete;
    TestBlock& operator=(const TestBlock&) = delete;

    // Adds an entry of the type holding data (taken over); returns its gco_id.
    int add(int type, void* data);
    gco_data* entries() { return entries_.data(); }

private:
    std::vector<gco_data> entries_;
    std::vector<entity_header> headers_;
};

// Frees a record of the given entity type (curves and surfaces).
void free_record(int type, void* data);

// Curves.
conic* make_arc(const double* centre, double radius, double start, double end,
                const double* x_axis = nullptr, const double* normal = nullptr);
conic* make_conic(char form, const double* vertex, double theta, double a, double b,
                  double start, double end);
string* make_string(const std::vector<double>& xyz);
pcurve* make_nurbs(int degree, const std::vector<double>& poles4, const std::vector<double>& knots,
                   int rational, const double* origin = nullptr);
generator* make_generator(int type, void* curve);   // takes a copy; the caller keeps curve

// Owns a psurface record for a test and frees it on every exit.
struct PsurfaceDeleter {
    void operator()(psurface* s) const { free_psurface(&s); }
};
using PsurfacePtr = std::unique_ptr<psurface, PsurfaceDeleter>;

// Surfaces.
psurface* make_psurface(char form, int du, int dv, int ncols, int nrows,
                        const std::vector<double>& poles4, const std::vector<double>& uknots,
                        const std::vector<double>& vknots, int rational);

// The lines that f writes into the progress stream (captured in a temporary file, removed).
std::string capture_progress_lines(const std::function<void()>& f);

// Largest distance of the points (three doubles each) from surface entity surf, by inversion
// at the given tolerance; infinite when a point does not invert (the support code also serves
// the benchmarks, which have no test framework).
double largest_surface_distance(gco_data* entries, int surf, const std::vector<double>& pts, double tol);

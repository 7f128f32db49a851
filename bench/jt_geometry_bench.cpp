// Throughput of the JT geometry writer: 10,000 mixed faces (cylinders, cones, spheres, tori and
// bicubic B-spline sheets, each a free surface written as a one-face JT B-rep region) and a
// facetted solid of one million triangles, each then exported to a JT file through the kernel
// hooks (exact faces meshed). Each case runs in a child process so that its peak memory is its
// own. Prints the writer's time and rate, the export time, the file size and peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "jtout/geometry/jt_brep_writer.h"
#include "jtout/geometry/jt_fsol_shapes.h"
#include "model/entity_header.h"
#include "model/fsol_records.h"
#include "model/gco_entries.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/psk_jt/psk_jt_hooks.h"

namespace fs = std::filesystem;

namespace {

// Two cases share one path: records are built into an entity block, the geometry writer turns them
// into a JT part, and the exporter saves that part to disk. Timestamps between these steps keep
// set-up, writing and export apart. The parent forks one child per case and waits for it before
// starting the next. Within a child the hooks go in before the entity factory starts, and the two
// are taken down in reverse order after the export.
const int FACES = 10000;
const int GRID_ROWS = 500, GRID_COLS = 1000;   // 2 x 500 x 1000 = 1,000,000 triangles

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long peak_mb()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in kilobytes, so one division by 1024 yields megabytes.
    return u.ru_maxrss / 1024;
}

void put(gco_block* block, int type, void* record)
{
    // There is no bounds check here: the caller must have allocated room for one more item. Ids
    // start at 1 while indexes start at 0, so the record at index 0 gets he_id 1.
    gco_data& e = block->items[block->count];
    e.header = create_entity_header(HEADER_CREATE_FIELDS, type, 1, 'm', 'y', 'y', 'n');
    e.he_id = block->count + 1;
    e.mark = -1;
    e.data = record;
    ++block->count;
}

// A bicubic bump sheet of 5 x 4 poles at an offset.
psurface* bump_sheet(double offset)
{
    std::vector<double> poles;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 5; c++)
            poles.insert(poles.end(), {10.0 * c + offset, 8.0 * r, 3.0 * std::sin(c + 0.7 * r), 1.0});
    // The knot vectors leave out the extra repeated knot at each end, so their length is poles +
    // degree - 1: 5 + 3 - 1 = 7 in u and 4 + 3 - 1 = 6 in v. The inner knot 0.4 splits u into two
    // spans, while v has one.
    const double uk[7] = {0, 0, 0, 0.4, 1, 1, 1}, vk[6] = {0, 0, 0, 1, 1, 1}, o[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, 3, 3, 5, 4, poles.data(), 0.0, uk, vk, o, 0, 0, 0, 0, 0, 0, 0);
}

// Mixed free surfaces, one face each.
void fill_mixed_surfaces(gco_block* block)
{
    for (int i = 0; i < FACES; ++i) {
        // Places the surfaces on a grid 50 apart, 100 to a row. For example, i = 233 gives x = 50
        // * 33 = 1650 and y = 50 * 2 = 100, and 233 % 5 = 3 makes it a torus.
        const double at[3] = {50.0 * (i % 100), 50.0 * (i / 100), 0};
        switch (i % 5) {
        case 0: put(block, GCO_CYLINDER, create_cylinder(3002, 5.0 + i % 7, at)); break;
        case 1: put(block, GCO_CONE, create_cone(3102, 4.0, 0.3, at)); break;
        case 2: put(block, GCO_SPHERE, create_sphere(3202, 6.0, at)); break;
        case 3: put(block, GCO_TORUS, create_torus(3302, 10.0, 3.0, at)); break;
        default: put(block, GCO_PSURFACE, bump_sheet(at[0])); break;
        }
    }
}

// A plain facetted solid: a wavy grid of triangles.
fsol* triangle_grid()
{
    const int nverts = (GRID_ROWS + 1) * (GRID_COLS + 1);
    fsol* s = create_fsol(FSOL_ARRAYS, nverts, 2 * GRID_ROWS * GRID_COLS);
    for (int r = 0; r <= GRID_ROWS; ++r)
        for (int c = 0; c <= GRID_COLS; ++c) {
            // Vertices are stored row by row with a stride of GRID_COLS + 1; the facet indices
            // below rely on the same layout.
            double* p = s->verts[r * (GRID_COLS + 1) + c];
            p[0] = c;
            p[1] = r;
            p[2] = 0.5 * std::sin(0.1 * c) * std::cos(0.1 * r);
        }
    int f = 0;
    for (int r = 0; r < GRID_ROWS; ++r)
        for (int c = 0; c < GRID_COLS; ++c) {
            // Corners of one cell: a and b on row r, d and e above them on row r + 1. With r = 1
            // and c = 2 they are a = 1003, b = 1004, d = 2004, e = 2005. Both triangles share the
            // diagonal a-e and run counter-clockwise seen from +z, which agrees with the positive
            // z normal set below.
            const int a = r * (GRID_COLS + 1) + c, b = a + 1, d = a + GRID_COLS + 1, e = d + 1;
            const int tri[2][3] = {{a, b, e}, {a, e, d}};
            for (const auto& t : tri) {
                fsol_facet& facet = s->facets[f++];
                facet.nloops = 1;
                // A loop is stored as its vertex count followed by its vertex indexes, so a
                // triangle needs four integers, such as 3, 1003, 1004, 2005.
                facet.loops = (int32_t*)malloc(4 * sizeof(int32_t));
                facet.loops[0] = 3;
                for (int k = 0; k < 3; ++k) facet.loops[k + 1] = t[k];
                facet.normal[2] = 1;
            }
        }
    return s;
}

void run_case(int which, const fs::path& dir)
{
    psk_jt_install_hooks(nullptr);
    JtkEntityFactory::init(1, 0, nullptr);
    gco_block block = {};
    // Must match the number of put calls made below: one per face in the first case, a single
    // solid in the second.
    block.capacity = which == 0 ? FACES : 1;
    block.items = (gco_data*)calloc((size_t)block.capacity, sizeof(gco_data));
    JtkPart* part = JtkEntityFactory::createPart(which == 0 ? "mixed_faces" : "million_facets");
    part->ref();
    const double t0 = now_s();
    int written = 0;
    if (which == 0) {
        fill_mixed_surfaces(&block);
        begin_jt_geometry_export(block.items, block.count, 2);
        modelviews = 0;
        JtkBrep* brep = JtkEntityFactory::createBrep(-1);
        // Taken after the surfaces are filled in and the export is begun, so the rate covers only
        // the conversion loop.
        const double t1 = now_s();
        for (int i = 0; i < block.count; ++i) {
            int status = 0;
            JtkRegion* region = WR_Surface_to_JT(block.items, i, &status, nullptr, 0);
            // A surface that yields no region is left out of the count, which shows up as fewer
            // faces written than FACES.
            if (!region) continue;
            brep->addRegion(region);
            written += region->getShell(0) ? region->getShell(0)->numFaces() : 0;
        }
        const double t2 = now_s();
        part->setBrep(brep);
        printf("mixed faces: %d of %d written in %.2f s (%.0f faces/s; set-up %.2f s)\n", written, FACES, t2 - t1,
               written / (t2 - t1), t1 - t0);
    } else {
        put(&block, GCO_FSOL, triangle_grid());
        const double t1 = now_s();
        WR_Fsol_to_JT(block.items, 0, nullptr, part);
        const double t2 = now_s();
        // Counted from the finished part after the clock has stopped, so the figure reflects what
        // the writer produced, not what was put in.
        long triangles = 0;
        for (int s = 0; s < part->numPolyShapes(0); ++s) triangles += part->getPolyShape(0, s)->numPrimitives();
        printf("facetted solid: %ld triangles in %d shapes written in %.2f s (%.0f triangles/s; set-up %.2f s)\n",
               triangles, part->numPolyShapes(0), t2 - t1, triangles / (t2 - t1), t1 - t0);
    }
    JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
    exporter->ref();
    exporter->setOutputDirectory(dir.string().c_str());
    exporter->setOption(JtkMONOLITHIC);
    const double t3 = now_s();
    const int ok = exporter->exportAssembly(part);
    const double t4 = now_s();
    long bytes = 0;
    for (const std::string& f : exporter->writtenFiles()) bytes += (long)fs::file_size(f);
    printf("  export %s in %.2f s, %.1f MB, peak %ld MB\n", ok ? "written" : "FAILED", t4 - t3, bytes / 1e6, peak_mb());
    JtkEntityFactory::fini();
    psk_jt_remove_hooks();
    free_gco_block(&block);
}

}  // namespace

int main()
{
    // Has to be a writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qn_jt_geometry_bench_XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) return 1;
    const fs::path dir(made);
    for (int which = 0; which < 2; ++which) {
        // Empties the buffer before the fork; otherwise the child would inherit pending text and
        // print it a second time.
        fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            run_case(which, dir / std::to_string(which));
            // _exit does not flush stdio, so without this the results could be lost when output
            // goes to a pipe or file.
            fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    fs::remove_all(dir);
    return 0;
}

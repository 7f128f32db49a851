// JT export of a part made only of polylines, points and B-rep wires: time per entity and file
// bytes per entity. Entities: line strips of 10 points, single points (one point set), and wires
// of one cubic B-spline curve of 4 spans (sampled into polylines on export).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"

namespace fs = std::filesystem;

namespace {

// Builds one part from up to three kinds of line geometry and times repeated exports of it. The
// three benchmark arguments set how many strips, points and wires the part holds, and a count of
// zero leaves that kind out altogether. Building the part and setting up the exporter happen
// before the timed loop, and the file size is read after it.
const int kStripPoints = 10;

JtkPart* lines_part(int n_strips, int n_points, int n_wires) {
  JtkPart* part = JtkEntityFactory::createPart("lines", 0, 1);
  if (n_strips > 0) {
    JtkLineStripSet* strips = JtkEntityFactory::createLineStripSet(0, 0, 0);
    float v[3 * kStripPoints];
    for (int s = 0; s < n_strips; ++s) {
      for (int k = 0; k < kStripPoints; ++k) {
        v[3 * k] = (float)k;
        v[3 * k + 1] = 0.01f * (float)s;
        v[3 * k + 2] = 0.1f * std::sin(0.3f * (float)(k + s));
      }
      strips->addPrimitive(v, kStripPoints);
    }
    part->addPolyShape(strips, 0);
  }
  if (n_points > 0) {
    JtkPointSet* points = JtkEntityFactory::createPointSet(0, 0);
    for (int i = 0; i < n_points; ++i) {
      // Lays the points out 1000 to a row, 0.5 apart: i = 2500 gives x = 0.5 * 500 = 250 and y =
      // 0.5 * 2 = 1.
      float p[3] = {0.5f * (float)(i % 1000), 0.5f * (float)(i / 1000), 0.25f};
      points->addPrimitive(p, 1);
    }
    part->addPolyShape(points, 0);
  }
  if (n_wires > 0) {
    JtkBrep* brep = JtkEntityFactory::createBrep(-1);
    // A clamped cubic needs poles + degree + 1 knots, here 7 + 3 + 1 = 11. The end knots repeat
    // four times, so the curve starts and ends on its outer poles.
    const double knots[11] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    for (int w = 0; w < n_wires; ++w) {
      JtkXYZCurve* c = JtkEntityFactory::createXYZCurve(3, 7);
      double poles[21];
      for (int i = 0; i < 7; ++i) {
        poles[3 * i] = i;
        poles[3 * i + 1] = 0.01 * w;
        poles[3 * i + 2] = (i % 2) ? 1.0 : -1.0;
      }
      c->setKnots(knots, 11);
      c->setControlPoints(poles, 7, 3);
      JtkWire* wire = JtkEntityFactory::createWire(w);
      wire->addCurve(c);
      brep->addWire(wire);
    }
    part->setBrep(brep);
  }
  return part;
}

void BM_JtExportLines(benchmark::State& state) {
  const int n_strips = (int)state.range(0), n_points = (int)state.range(1), n_wires = (int)state.range(2);
  JtkEntityFactory::init(1, 0, nullptr);
  // The process id keeps benchmark processes running at the same time out of each other's
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("qn_jt_lines_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  JtkPart* part = lines_part(n_strips, n_points, n_wires);
  part->ref();
  JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
  exporter->ref();
  exporter->setOutputDirectory(dir.string().c_str());
  exporter->setOption(JtkMONOLITHIC);
  for (auto _ : state) {
    if (exporter->exportAssembly(part, nullptr) != 1) state.SkipWithError("export failed");
  }
  const double entities = (double)n_strips + n_points + n_wires;
  // The file takes its name from the part, so this must change along with the name given in
  // lines_part.
  const double bytes = (double)fs::file_size(dir / "lines.jt");
  state.counters["entities"] = entities;
  state.counters["file_bytes"] = bytes;
  // Needs at least one non-zero count in each Args row, or this divides by zero.
  state.counters["bytes_per_entity"] = bytes / entities;
  // The count is for one iteration; this flag multiplies it by the iterations run before dividing
  // by the elapsed time.
  state.counters["entities_per_s"] = benchmark::Counter(entities, benchmark::Counter::kIsIterationInvariantRate);
  JtkEntityFactory::fini();
  fs::remove_all(dir);
}

}  // namespace

// Polylines alone, points alone, wires alone, and all three together.
BENCHMARK(BM_JtExportLines)
    ->Args({100000, 0, 0})
    ->Args({0, 100000, 0})
    ->Args({0, 0, 10000})
    ->Args({100000, 100000, 10000})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

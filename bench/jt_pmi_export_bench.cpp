// JT export of a part with 10,000 PMI entities (notes, dimensions, frames, datums, finishes,
// welds, reference points, coordinate systems, model views and sections in turn, each 2-D one
// with a frame, a text and eight stroked polylines of six points): the whole export, and the
// PMI segment alone (mapping and serialisation). Counters: entities per second and the file's
// bytes per entity beyond the same part without PMI.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/jtk/jt_pmi_segment.h"
#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"

namespace fs = std::filesystem;

namespace {

const int kPmiEntities = 10000;
const int kPolylines = 8, kPointsPerPolyline = 6;

// One entity of the kind that comes at position i of the cycle.
void add_bench_entity(JtkPart* part, int i) {
  static const int kinds[] = {JtkPMI_NOTE, JtkPMI_DIMENSION, JtkPMI_FEATURE_CONTROL_FRAME,
                              JtkPMI_DATUM_FEATURE_SYMBOL, JtkPMI_SURFACE_FINISH, JtkPMI_SPOT_WELD,
                              JtkPMI_REFERENCE_POINT, JtkPMI_COORDINATE_SYSTEM, JtkPMI_MODEL_VIEW, JtkPMI_SECTION};
  const int kind = kinds[i % (int)(sizeof kinds / sizeof kinds[0])];
  JtkPMIEntity* e = JtkEntityFactory::createPMI(kind, part);
  e->setId(i + 1);
  e->setName(JtkString("PMI " + std::to_string(i)));
  if (auto* v = dynamic_cast<JtkPMIVisualEntity*>(e)) {
    const double origin[3] = {(double)i, 0, 0}, x_point[3] = {(double)i + 1, 0, 0}, y_point[3] = {(double)i, 1, 0};
    v->setVisualFrame(origin, x_point, y_point);
    v->setVisualTextHeight(3.5);
    std::vector<int> index, styles = {kPolylines / 2, 0, kPolylines, 8};
    std::vector<double> points;
    for (int l = 0; l <= kPolylines; ++l) index.push_back(l * kPointsPerPolyline);
    for (int p = 0; p < kPolylines * kPointsPerPolyline; ++p) {
      points.push_back(i + 0.1 * p);
      points.push_back(0.05 * p * p);
      points.push_back(0);
    }
    v->setVisualPolylines(3, (int)index.size(), (int)styles.size(), index.data(), styles.data(), points.data());
    const double placement[6] = {(double)i, 0, 0, 1, 0, 0};
    v->addVisualTextData(JtkString("TEXT " + std::to_string(i % 97)), placement, 0);
  }
  if (auto* point = dynamic_cast<JtkPMIReferencePoint*>(e)) point->setPoint(i, 1, 2);
  if (auto* view = dynamic_cast<JtkPMIModelView*>(e)) {
    const double direction[4] = {0, 0, -1, 0}, eye[3] = {0, 0, 100}, target[3] = {0, 0, 0};
    view->setEyeDirection(direction);
    view->setEyePosition(eye);
    view->setTargetPoint(target);
    view->addMember(i, JtkPMI_NOTE, JtkString(""), -1);
  }
}

JtkPart* bench_part(int n_pmi) {
  JtkPart* part = JtkEntityFactory::createPart("pmi_part", 0, 1);
  JtkTriStripSet* strip = JtkEntityFactory::createTriStripSet(0, 0, 0);
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  strip->addPrimitive(corners, 3);
  part->addPolyShape(strip, 0);
  for (int i = 0; i < n_pmi; ++i) add_bench_entity(part, i);
  part->ref();
  return part;
}

// Exports the part into one file in `dir`; returns the file's size.
uintmax_t export_bench_part(JtkPart* part, const fs::path& dir) {
  JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
  exporter->ref();
  exporter->setOutputDirectory(dir.string().c_str());
  exporter->setOption(JtkMONOLITHIC);
  exporter->exportAssembly(part);
  exporter->unref();
  std::error_code ec;
  return fs::file_size(dir / "pmi_part.jt", ec);
}

void BM_JtExportPartWithPmi(benchmark::State& state) {
  JtkEntityFactory::init(1, 0, nullptr);
  const fs::path dir = fs::temp_directory_path() / ("qn_pmi_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  JtkPart* plain = bench_part(0);
  const uintmax_t plain_bytes = export_bench_part(plain, dir);
  JtkPart* part = bench_part(kPmiEntities);
  uintmax_t bytes = 0;
  for (auto _ : state) bytes = export_bench_part(part, dir);
  state.counters["entities/s"] = benchmark::Counter((double)kPmiEntities, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes/entity"] = (double)(bytes - plain_bytes) / kPmiEntities;
  state.counters["file MB"] = (double)bytes / 1e6;
  part->unref();
  plain->unref();
  JtkEntityFactory::fini();
  fs::remove_all(dir);
}
BENCHMARK(BM_JtExportPartWithPmi)->Unit(benchmark::kMillisecond);

// The PMI element alone (before compression): mapping from the model and serialisation.
void BM_JtPmiElement(benchmark::State& state) {
  JtkEntityFactory::init(1, 0, nullptr);
  JtkPart* part = bench_part(kPmiEntities);
  size_t element_bytes = 0;
  for (auto _ : state) {
    JtPMIData data;
    jt_pmi_from_node(part, data, nullptr);
    JtByteWriter element;
    jt_pmi_write_element_data(data, element);
    element_bytes = element.size();
    benchmark::DoNotOptimize(element.data().data());
  }
  state.counters["entities/s"] = benchmark::Counter((double)kPmiEntities, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["raw bytes/entity"] = (double)element_bytes / kPmiEntities;
  part->unref();
  JtkEntityFactory::fini();
}
BENCHMARK(BM_JtPmiElement)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Throughput of the JT toolkit stand-in's exporter: a part of one million triangles (with the C
// library's heap as it comes, and as the programs set it at start), and an assembly of 10,000
// instances of 100 parts (one file and per part). Each case runs in a child process so that its
// peak memory is its own. Prints build and write times, MB/s, triangles/s,
// file sizes, peak resident memory, that peak per distinct triangle written, and the peak's
// growth over the memory resident before the export (the model built) per distinct triangle.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/jtk/jtk_exporter.h"
#include "platform/os/os_system.h"

namespace fs = std::filesystem;

namespace {

double cpu_s() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A wavy grid of `rows` strips with `cols` quads each (2 * rows * cols triangles), per-vertex
// normals, in a tri-strip set.
JtkPart* grid_part(const std::string& name, int rows, int cols, float offset) {
  JtkPart* part = JtkEntityFactory::createPart(name.c_str(), 0, 1);
  JtkTriStripSet* strips = JtkEntityFactory::createTriStripSet(JtkShape::PER_VERTEX, 0, 0);
  std::vector<float> v(3 * (2 * cols + 2)), n(v.size());
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c <= cols; ++c) {
      for (int e = 0; e < 2; ++e) {
        float x = (float)c, y = (float)(r + e);
        float z = offset + 0.5f * std::sin(0.1f * x) * std::cos(0.1f * y);
        float* p = &v[3 * (2 * c + e)];
        p[0] = x;
        p[1] = y;
        p[2] = z;
        float nx = -0.05f * std::cos(0.1f * x) * std::cos(0.1f * y), ny = 0.05f * std::sin(0.1f * x) * std::sin(0.1f * y);
        float len = std::sqrt(nx * nx + ny * ny + 1.0f);
        float* q = &n[3 * (2 * c + e)];
        q[0] = nx / len;
        q[1] = ny / len;
        q[2] = 1.0f / len;
      }
    }
    strips->addPrimitive(v.data(), 2 * cols + 2, n.data(), 2 * cols + 2);
  }
  part->addPolyShape(strips);
  return part;
}

long total_bytes(const JtkCADExporter* e) {
  long n = 0;
  for (const std::string& f : e->writtenFiles()) n += (long)fs::file_size(f);
  return n;
}

struct Result {
  double build_s, write_s, write_cpu_s;
  long bytes, files, triangles, distinct_triangles;
  long resident_before_kb;  // resident memory when the export starts
};

// Resident memory of the process now, in kB (VmRSS), or 0 when it cannot be read.
long resident_kb() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

Result run_case(int which, const fs::path& dir) {
  JtkEntityFactory::init(1, 0, nullptr);
  Result r{};
  double t0 = now_s();
  JtkHierarchy* root = nullptr;
  JtkCADExporter* ex = JtkEntityFactory::createCADExporter();
  ex->ref();
  ex->setOutputDirectory(dir.string().c_str());
  if (which == 0 || which == 3) {
    root = grid_part("big_part", 500, 1000, 0);  // 1,000,000 triangles
    r.triangles = 1000000;
    r.distinct_triangles = r.triangles;
    ex->setOption(JtkMONOLITHIC);
  } else {
    JtkAssembly* a = JtkEntityFactory::createAssembly("big_assembly");
    JtkPart* parts[100];
    for (int p = 0; p < 100; ++p) parts[p] = grid_part("part_" + std::to_string(p), 10, 50, (float)p);  // 1,000 each
    for (int i = 0; i < 10000; ++i) {
      JtkInstance* inst = JtkEntityFactory::createInstance(parts[i % 100]);
      float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 60.0f * (i % 100), 15.0f * (i / 100), 0, 1};
      inst->setTransform(JtkEntityFactory::createTransform(m));
      a->addChild(inst);
    }
    root = a;
    r.triangles = 10000L * 1000;  // placed triangles; 100,000 distinct ones are written
    r.distinct_triangles = 100L * 1000;
    ex->setOption(which == 1 ? JtkMONOLITHIC : JtkPER_PART);
  }
  root->ref();
  r.resident_before_kb = resident_kb();
  double t1 = now_s(), c1 = cpu_s();
  int ok = ex->exportAssembly(root);
  double t2 = now_s();
  r.write_cpu_s = cpu_s() - c1;
  if (!ok) fprintf(stderr, "export failed\n");
  r.build_s = t1 - t0;
  r.write_s = t2 - t1;
  r.bytes = total_bytes(ex);
  r.files = (long)ex->writtenFiles().size();
  JtkEntityFactory::fini();
  return r;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/qn_jtk_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path dir(tmpl);
  const char* names[] = {"part, 1M triangles, one file", "assembly, 10,000 instances of 100 parts, one file",
                         "assembly, 10,000 instances of 100 parts, per part",
                         "part, 1M triangles, one file, programs' heap"};
  // Wall-clock rates, and rates over the writing process's CPU time (steadier on a busy machine).
  printf("%-52s %8s %8s %8s %8s %6s %8s %8s %11s %11s %8s %10s %10s\n", "case", "build s", "write s", "cpu s", "MB",
         "files", "MB/s", "cpu MB/s", "tri/s", "cpu tri/s", "peak MB", "peak B/tri", "grow B/tri");
  for (int which = 0; which < 4; ++which) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      if (which == 3 && os_keep_heap_memory() != 0) _exit(1);
      fs::path sub = dir / std::to_string(which);
      fs::create_directories(sub);
      Result r = run_case(which, sub);
      if (write(pipefd[1], &r, sizeof r) != (ssize_t)sizeof r) _exit(1);
      _exit(0);
    }
    close(pipefd[1]);
    Result r{};
    ssize_t got = read(pipefd[0], &r, sizeof r);
    close(pipefd[0]);
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    if (got != (ssize_t)sizeof r || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      printf("%-52s failed\n", names[which]);
      continue;
    }
    double mb = r.bytes / 1e6;
    // Peak bytes (the model's own memory included) per distinct triangle written, and what the
    // export adds at its peak to the memory resident before it.
    printf("%-52s %8.3f %8.3f %8.3f %8.2f %6ld %8.1f %8.1f %11.3g %11.3g %8.1f %10.1f %10.1f\n", names[which],
           r.build_s, r.write_s, r.write_cpu_s, mb, r.files, mb / r.write_s, mb / r.write_cpu_s,
           r.triangles / r.write_s, r.triangles / r.write_cpu_s, usage.ru_maxrss / 1024.0,
           usage.ru_maxrss * 1024.0 / r.distinct_triangles,
           (usage.ru_maxrss - r.resident_before_kb) * 1024.0 / r.distinct_triangles);
  }
  fs::remove_all(dir);
  return 0;
}

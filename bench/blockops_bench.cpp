// Detail explosion at assembly scale: 100 details of 1,000 entities (points and two-point
// strings), each shared by the same number of standalone dittos, exploded into one flat
// block. Reported per run: time per instance, entities per second and the process's peak
// resident memory; a time per instance that stays flat from 1,000 to 10,000 instances shows
// that the block's growth is amortised.
// The largest case (10,000 instances) builds a block of 10 million entities.
#include "blockops/detail_explosion.h"

#include "model/assembly_records.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <vector>

namespace {

const int detail_count = 100;
const int entities_per_detail = 1000;

void put(gco_block* b, int type, void* record, char state)
{
    if (b->count >= b->capacity) increase_gco_block_size(b, 1);
    gco_data& e = b->items[b->count];
    e.he_id = b->count;
    e.mark = -1;
    e.header = create_entity_header(HEADER_CREATE_FIELDS, type, 0, 'm', 'y', 'y', state);
    e.data = record;
    b->count++;
}

// The assembly: details first, then `instances` dittos spread evenly over them.
void build_assembly(gco_block* b, int instances)
{
    increase_gco_block_size(b, detail_count * (entities_per_detail + 1) + instances);
    std::vector<int32_t> members(entities_per_detail);
    for (int d = 0; d < detail_count; ++d) {
        for (int k = 0; k < entities_per_detail; ++k) {
            members[k] = b->count;
            double x = k, y = d, z = 0.5 * k;
            if (k % 2)
                put(b, GCO_STRING, create_string(302, x, y, z, x + 1, y, z, 304), 'g');
            else
                put(b, GCO_POINT, create_point(POINT_XYZ, x, y, z), 'g');
        }
        put(b, GCO_DETAIL, create_detail(DETAIL_MEMBERS, entities_per_detail, members.data()), 'g');
    }
    for (int i = 0; i < instances; ++i) {
        int detail_id = (i % detail_count) * (entities_per_detail + 1) + entities_per_detail;
        double a = 0.001 * i, c = std::cos(a), s = std::sin(a);
        const double m[12] = {c, s, 0, -s, c, 0, 0, 0, 1, 10.0 * i, 0, 0};
        put(b, GCO_DITTO, create_ditto(DITTO_TRANSFORM, detail_id, 1.0, m), 'n');
    }
}

double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_ExplodeSharedDetails(benchmark::State& state)
{
    int instances = static_cast<int>(state.range(0));
    long entities = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gco_block block{nullptr, 0, 0, 32};
        build_assembly(&block, instances);
        state.ResumeTiming();
        benchmark::DoNotOptimize(explode_gco_block_details(&block));
        state.PauseTiming();
        entities = block.count;
        free_gco_block(&block);
        state.ResumeTiming();
    }
    state.counters["entities"] = static_cast<double>(entities);
    state.counters["s_per_instance"] =
        benchmark::Counter(static_cast<double>(instances) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["entities_per_s"] = benchmark::Counter(static_cast<double>(entities) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

}  // namespace

BENCHMARK(BM_ExplodeSharedDetails)->Arg(1000)->Arg(3000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

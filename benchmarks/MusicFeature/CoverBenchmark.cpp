// One cover decode (MusicActivity::decodeCover at a drawn edge of 112, a 56 pt cover at twice
// the pixels) for every shape of CoverShapes: its time, the most it allocated at once ("peak"),
// whether it was shown, and the file's size.
// Run: build/benchmarks/MusicFeature/CoverBenchmark
#include "MusicFeature/MusicActivity.h"
#include "Support/AllocationMeter/AllocationMeter.h"
#include "Support/CoverShapes.h"

#include <benchmark/benchmark.h>

namespace {

void decode(benchmark::State &state, const CoverShape &shape)
{
    const QByteArray bytes = shape.bytes();
    MusicActivity::Decoded cover;
    {
        AllocationMeter meter;
        cover = MusicActivity::decodeCover(bytes, CoverShapes::edge);
        state.counters["peak"] = benchmark::Counter(double(meter.peak()), benchmark::Counter::kDefaults,
                                                    benchmark::Counter::kIs1024);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(MusicActivity::decodeCover(bytes, CoverShapes::edge));
    state.counters["shown"] = cover.image.isNull() ? 0 : 1;
    state.counters["file"] = benchmark::Counter(double(bytes.size()), benchmark::Counter::kDefaults,
                                                benchmark::Counter::kIs1024);
}

} // namespace

int main(int argc, char **argv)
{
    for (const CoverShape &shape : CoverShapes::all())
        benchmark::RegisterBenchmark(qPrintable(shape.name), decode, shape)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

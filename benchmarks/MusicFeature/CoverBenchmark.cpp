// One cover decode (MusicActivity::decodeCover at a drawn edge of 112, a 56 pt cover at twice
// the pixels) for every shape of CoverShapes and a few of its own: its time, the most it
// allocated at once ("peak"), whether it was shown, and the file's size.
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

// Timed only: what a cover costs whose data is as large as a photo's (the shapes' blocks compress
// to little), at the pixel limit, and arithmetic-coded, there and past the size its coding
// admits; one scan more than a JPEG may have, refused as soon as its
// scans pass the bound on the work; and a PNG whose data is mostly empty deflate blocks, a cost
// that grows with the file's bytes, which the cover fetcher holds to 4 MiB.
const QList<CoverShape> timed{
    {"JPEG 4096² photo", [] { return CoverShapes::photo(4096, 4096, false); }},
    {"JPEG 4096² photo progressive", [] { return CoverShapes::photo(4096, 4096, true); }},
    {"JPEG 4096² photo arithmetic progressive", [] { return CoverShapes::photo(4096, 4096, true, true); }},
    {"JPEG 1400² photo arithmetic progressive", [] { return CoverShapes::photo(1400, 1400, true, true); }},
    {"JPEG 4096² grey, 501 refinement scans", [] { return CoverShapes::jpegRefinements(4096, 501); }},
    {"PNG 16², 4 MiB of empty deflate blocks", [] { return CoverShapes::pngEmptyBlocks(16, 350'000); }},
};

} // namespace

int main(int argc, char **argv)
{
    for (const QList<CoverShape> *shapes : {&CoverShapes::all(), &timed})
        for (const CoverShape &shape : *shapes)
            benchmark::RegisterBenchmark(qPrintable(shape.name), decode, shape)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Saving and loading a scratchpad document of 50,000 UTF-16 units (1,000 paragraphs of mixed
// kinds, levels, styles and links) in files on disk.
// Run: build/benchmarks/ScratchpadFeature/ScratchpadBenchmark
#include "ScratchpadFeature/ScratchpadStore.h"
#include "Support/FakeSecretStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kUnits = 50000;

QList<ScratchBlock> bigDocument()
{
    using K = ScratchBlock::Kind;
    const K kinds[] = {K::text, K::bullet, K::todo, K::toggle, K::heading1, K::text, K::bullet, K::divider};
    QList<ScratchBlock> blocks;
    int units = 0;
    for (int i = 0; units < kUnits; ++i) {
        ScratchBlock block;
        block.type = kinds[i % 8];
        if (block.type != K::divider)
            block.text = QStringLiteral("Paragraph %1: notes on the plan, with a few words more …").arg(i, 4, 10, QLatin1Char('0'));
        block.done = block.type == K::todo && i % 3 == 0;
        if (isIndentable(block.type) && i % 4)
            block.level = i % 4;
        if (i % 5 == 0 && !block.text.isEmpty())
            block.styles = QList<ScratchSpan>{{0, 9, ScratchTextStyle::bold}, {15, 5, ScratchTextStyle::italic}};
        if (i % 7 == 0 && !block.text.isEmpty())
            block.links = {{22, 4, QUrl(QStringLiteral("https://example.com/notes/%1").arg(i))}};
        units += int(block.text.size());
        blocks.append(block);
    }
    return blocks;
}

QCoro::Task<> loadInto(ScratchpadStore &store, std::optional<QList<ScratchBlock>> &out)
{
    out = co_await store.load();
}

struct Fixture
{
    QTemporaryDir dir;
    FakeSecretStore secrets;
    QList<ScratchBlock> blocks = bigDocument();
    std::unique_ptr<ScratchpadStore> store;
};
Fixture *fixture = nullptr;

// The whole write as it runs on the store's worker thread: backup copy, JSON, sealing, atomic
// replacement. The main thread only hands the blocks over.
void saveOnWorker(benchmark::State &state)
{
    for (auto _ : state)
        fixture->store->save(fixture->blocks, true, nullptr);
    state.counters["blocks"] = double(fixture->blocks.size());
}

// The CPU part of a save, without the disk: JSON and sealing.
void encodeAndSeal(benchmark::State &state)
{
    const QByteArray key = ScratchSeal::randomKey();
    for (auto _ : state) {
        auto sealed = ScratchSeal::seal(key, ScratchSeal::encodePayload(fixture->blocks));
        benchmark::DoNotOptimize(sealed);
    }
}

// The disk part of a save: the backup copy and the atomic replacement (QSaveFile syncs the
// temporary file before renaming it).
void backupAndReplace(benchmark::State &state)
{
    const QString main = fixture->store->mainPath();
    const QByteArray bytes = *ScratchSeal::seal(ScratchSeal::randomKey(), ScratchSeal::encodePayload(fixture->blocks));
    const QString scratch = fixture->dir.filePath("scratch.nuvek");
    for (auto _ : state) {
        QFile::remove(scratch);
        QFile::copy(main, scratch);
        QSaveFile file(scratch);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        if (!file.commit())
            state.SkipWithError("write failed");
    }
}

// What the main thread pays to ask for an asynchronous save.
void requestSave(benchmark::State &state)
{
    for (auto _ : state) {
        fixture->store->save(fixture->blocks, false, nullptr);
        state.PauseTiming();
        fixture->store->waitUntilIdle();
        state.ResumeTiming();
    }
}

// Reading, opening and decoding the file at start (the key already in the secret store).
void load(benchmark::State &state)
{
    for (auto _ : state) {
        ScratchpadStore store(fixture->dir.filePath("Nuvek"), "bench", fixture->secrets);
        std::optional<QList<ScratchBlock>> blocks;
        loadInto(store, blocks);
        if (!blocks || blocks->size() != fixture->blocks.size())
            state.SkipWithError("the document did not load");
        benchmark::DoNotOptimize(blocks);
    }
}

}

BENCHMARK(saveOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(encodeAndSeal)->Unit(benchmark::kMillisecond);
BENCHMARK(backupAndReplace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(requestSave)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);
BENCHMARK(load)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Fixture f;
    fixture = &f;
    int units = 0;
    for (const ScratchBlock &block : f.blocks)
        units += int(block.text.size());
    std::printf("document: %lld blocks, %d UTF-16 units, %lld bytes of JSON\n", qlonglong(f.blocks.size()), units,
                qlonglong(ScratchSeal::encodePayload(f.blocks).size()));
    f.store = std::make_unique<ScratchpadStore>(f.dir.filePath("Nuvek"), "bench", f.secrets);
    std::optional<QList<ScratchBlock>> initial;
    loadInto(*f.store, initial);
    f.store->save(f.blocks, true, nullptr); // makes the key and the first file
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    f.store.reset();
    return 0;
}

// The activity store and the export under a year of heavy use: 200,000 intervals in a store
// file on disk. Run: build/benchmarks/SessionStore/SessionStoreBenchmark
#include "SessionStore/LocalStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
constexpr int kIntervals = 200000;
const QDateTime kFirst = QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::LocalTime).toUTC();

struct Fixture
{
    QTemporaryDir home;
    QTemporaryDir exportFolder;
    SystemClock clock;
    std::unique_ptr<LocalStore> store;
    QDateTime last;
};
Fixture *fixture = nullptr;

// Application and site switches of 10 s to almost 5 min, with short gaps, a few long ones
// (up to three hours), spread over a year.
void fill(LocalStore &store, QDateTime &last)
{
    StoreContext &context = store.container().mainContext();
    QDateTime t = kFirst;
    const QUuid session = QUuid::createUuid();
    for (int i = 0; i < kIntervals; ++i) {
        const int length = (i % 5000 == 0) ? 3 * 3600 : 10 + (i * 7919) % 280;
        const bool website = i % 3 == 0;
        const QString key = website ? QStringLiteral("site%1.example.org").arg(i % 40)
                                    : QStringLiteral("org.example.App%1").arg(i % 60);
        const QDateTime end = t.addSecs(length);
        context.insert(std::make_shared<ActivityEntity>(
            ActivityInterval{i % 4 == 0 ? std::optional<QUuid>(session) : std::nullopt, key, key, website, t, end}));
        t = end.addSecs(5);
    }
    if (StoreStatus e = context.save())
        qFatal("fill failed: %s", qPrintable(e->message));
    last = t;
}

QDateTime dayOfYear(int64_t n)
{
    return kFirst.addDays(30 + n % 300);
}

void intervalsOfADay(benchmark::State &state)
{
    int64_t n = 0, rows = 0;
    for (auto _ : state) {
        const auto list = fixture->store->activity().intervals(dayOfYear(n++));
        rows += list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["rows/day"] = double(rows) / double(n);
}
BENCHMARK(intervalsOfADay)->Unit(benchmark::kMillisecond);

void intervalsOfAWeek(benchmark::State &state)
{
    int64_t n = 0;
    for (auto _ : state) {
        const QDateTime monday = dayOfYear(n++);
        for (int d = 0; d < 7; ++d)
            benchmark::DoNotOptimize(fixture->store->activity().intervals(monday.addDays(d)));
    }
}
BENCHMARK(intervalsOfAWeek)->Unit(benchmark::kMillisecond);

void firstDay(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture->store->activity().firstDay());
}
BENCHMARK(firstDay)->Unit(benchmark::kMicrosecond);

void exportCSV(benchmark::State &state)
{
    for (auto _ : state) {
        if (StoreStatus e = fixture->store->exportCSV(fixture->exportFolder.path()))
            state.SkipWithError(qPrintable(e->message));
    }
    state.counters["rows"] = kIntervals;
}
BENCHMARK(exportCSV)->Unit(benchmark::kMillisecond)->Iterations(5);

// Last, because it adds rows.
void recordWithSave(benchmark::State &state)
{
    for (auto _ : state) {
        const QDateTime start = fixture->last;
        fixture->last = start.addSecs(30);
        fixture->store->activity().record(ActivityInterval{std::nullopt, QStringLiteral("org.example.Editor"),
                                                           QStringLiteral("Editor"), false, start, fixture->last});
    }
}
BENCHMARK(recordWithSave)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture f;
    qputenv("XDG_DATA_HOME", f.home.path().toUtf8());
    auto opened = LocalStore::open(false, LocalStoreEnvironment{f.clock});
    if (!opened)
        qFatal("open failed: %s", qPrintable(opened.error().message));
    f.store = std::move(opened.value());
    fill(*f.store, f.last);
    fixture = &f;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}

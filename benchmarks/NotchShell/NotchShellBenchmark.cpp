// The notch's work per pointer move (closed and expanded) and one full repaint of the expanded
// card on the software raster. Run: build/benchmarks/NotchShell/NotchShellBenchmark
#include "NotchShell/ExpandedCard.h"
#include "NotchShell/NotchPanel.h"
#include "NotchShell/NotchRootView.h"
#include "NotchShell/NotchTestRig.h"
#include "Support/ManualFrameTicker.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {
QWidget *page(const QString &id)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    for (int i = 0; i < 8; ++i)
        layout->addWidget(new QLabel(QStringLiteral("%1: a line of text on this page, number %2").arg(id).arg(i)));
    return w;
}

// The test rig with the application's nine sections, an activity in the wings, and either
// recording panels or real ones.
struct Rig
{
    NotchTestRig base;
    ManualFrameTicker ticker;
    std::unique_ptr<NotchController> controller;

    explicit Rig(bool withPanel)
    {
        const char *ids[] = {"screenTime", "calendar", "scratchpad", "call", "welcome", "ready", "music", "timer", "widgets"};
        for (int i = 0; i < 9; ++i)
            base.state.sections.append({QString::fromLatin1(ids[i]), 420, i != 3 && i != 4 && i != 5, i >= 7});
        base.state.activity = true;
        base.state.activityID = QStringLiteral("timer");
        base.state.wingWidth = 60;
        NotchControllerServices services = base.services();
        if (withPanel)
            services.makeSurface = NotchPanel::factory(base.space, ticker, base.motion);
        controller = std::make_unique<NotchController>(NotchTestRig::display(), ScreenStyle::fakeNotch,
                                                       base.state.content(page), base.preferences, services);
        for (const auto &s : controller->content().sections)
            controller->setPageHeight(s.id, 220);
    }
    void movePointer(QPoint p)
    {
        base.cursor = p;
        base.space.movePointer(p);
    }
};

void pointerMoveClosed(benchmark::State &state)
{
    Rig rig(false);
    int i = 0;
    for (auto _ : state) {
        rig.movePointer(QPoint(100 + (i++ & 255), 600));
        benchmark::DoNotOptimize(rig.controller->phase());
    }
}
BENCHMARK(pointerMoveClosed);

void pointerMoveExpanded(benchmark::State &state)
{
    Rig rig(false);
    rig.movePointer(QPoint(960, 10));
    rig.controller->open(true, true);
    int i = 0;
    for (auto _ : state) {
        // Over the card: every move measures the card and tests the keep zone.
        rig.movePointer(QPoint(800 + (i++ & 255), 100));
        benchmark::DoNotOptimize(rig.controller->phase());
    }
    if (rig.controller->phase() != NotchPhase::expanded)
        state.SkipWithError("collapsed");
}
BENCHMARK(pointerMoveExpanded);

void repaintExpandedCard(benchmark::State &state)
{
    Rig rig(true);
    auto *panel = static_cast<NotchPanel *>(rig.controller->surface());
    rig.movePointer(QPoint(960, 10));
    rig.controller->open(true, true);
    QCoreApplication::processEvents();
    rig.ticker.advance(3);
    QCoreApplication::processEvents();
    QImage target(panel->size(), QImage::Format_ARGB32_Premultiplied);
    if (!panel->rootView()->card()->isVisible())
        state.SkipWithError("the card is not shown");
    for (auto _ : state) {
        target.fill(Qt::transparent);
        panel->rootView()->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
    if (qEnvironmentVariableIsSet("NOTCH_BENCH_SHOT"))
        target.save(qEnvironmentVariable("NOTCH_BENCH_SHOT"));
}
BENCHMARK(repaintExpandedCard)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The notch's work per pointer move (closed and expanded) and one full repaint of the expanded
// card on the software raster. Run: build/benchmarks/NotchShell/NotchShellBenchmark
#include "NotchShell/ExpandedCard.h"
#include "NotchShell/NotchPanel.h"
#include "NotchShell/NotchRootView.h"
#include "Platform/DefaultsStore.h"
#include "Support/FakeNotchSpace.h"
#include "Support/ManualFrameTicker.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {
class NullSurface final : public NotchSurface
{
public:
    void setFrame(const QRect &) override {}
    void setExpanded(bool) override {}
    void setInputRect(const QRect &) override {}
    void makeKey() override {}
    bool isKey() const override { return false; }
    quintptr windowId() const override { return 1; }
    void orderOut() override {}
};

class Prefs final : public NotchShellPreferences
{
public:
    QString noNotchStyle() const override { return QStringLiteral("notch"); }
    std::optional<QString> displayUUID() const override { return std::nullopt; }
};

class NoClock final : public Clock
{
public:
    QDateTime now() const override { return {}; }
    ClockTimer after(double, std::function<void()>) override { return {}; }
};

QWidget *page(const QString &id)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    for (int i = 0; i < 8; ++i)
        layout->addWidget(new QLabel(QStringLiteral("%1: a line of text on this page, number %2").arg(id).arg(i)));
    return w;
}

// The application's nine sections, an activity in the wings and a footer.
NotchContent content()
{
    NotchContent c;
    const char *ids[] = {"screenTime", "calendar", "scratchpad", "call", "welcome", "ready", "music", "timer", "widgets"};
    int i = 0;
    for (const char *id : ids) {
        const bool visible = i != 3 && i != 4 && i != 5;
        c.sections.emplace_back(
            QString::fromLatin1(id), QStringLiteral("circle"), QString::fromLatin1(id), [] { return qreal(420); },
            [visible] { return visible; }, i >= 7, [id] { return page(QString::fromLatin1(id)); });
        ++i;
    }
    c.isActivityVisible = [] { return true; };
    c.activityID = [] { return std::optional<QString>(QStringLiteral("timer")); };
    c.wingWidth = [] { return qreal(60); };
    c.bannerGrow = [] { return QSizeF(0, 0); };
    c.alertSize = [] { return QSizeF(0, 0); };
    c.footerHeight = [] { return qreal(0); };
    c.keepsOpen = [] { return false; };
    return c;
}

struct Rig
{
    FakeNotchSpace space;
    DefaultsStore defaults{QString()};
    NoClock clock;
    MotionSettings motion{0.15, false};
    ManualFrameTicker ticker;
    Prefs prefs;
    std::unique_ptr<NotchController> controller;

    explicit Rig(bool withPanel)
    {
        NotchControllerServices services{space, defaults, clock, motion, [] { return QPoint(-100, -100); },
                                         [](QPoint) { return false; },
                                         [](NotchController &) { return std::make_unique<NullSurface>(); }};
        if (withPanel)
            services.makeSurface = NotchPanel::factory(space, ticker, motion);
        controller = std::make_unique<NotchController>(
            NotchDisplay{QStringLiteral("D"), QRect(0, 0, 1920, 1080), 0, std::nullopt, std::nullopt},
            ScreenStyle::fakeNotch, content(), prefs, services);
        for (const auto &s : controller->content().sections)
            controller->setPageHeight(s.id, 220);
    }
};

void pointerMoveClosed(benchmark::State &state)
{
    Rig rig(false);
    int i = 0;
    for (auto _ : state) {
        rig.space.movePointer(QPoint(100 + (i++ & 255), 600));
        benchmark::DoNotOptimize(rig.controller->phase());
    }
}
BENCHMARK(pointerMoveClosed);

void pointerMoveExpanded(benchmark::State &state)
{
    Rig rig(false);
    rig.space.movePointer(QPoint(960, 10));
    rig.controller->open(true, true);
    int i = 0;
    for (auto _ : state) {
        // Over the card: every move measures the card and tests the keep zone.
        rig.space.movePointer(QPoint(800 + (i++ & 255), 100));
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
    rig.space.movePointer(QPoint(960, 10));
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

#include "OnboardingFeature/Tour.h"
#include "OnboardingFeature/TourRow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace {

const QList<TourStop> fiveStops{
    {QStringLiteral("timer"), QStringLiteral("Start a session.")},
    {QStringLiteral("calendar"), QStringLiteral("Your day.")},
    {QStringLiteral("screentime"), QStringLiteral("See where the time goes.")},
    {QStringLiteral("scratchpad"), QStringLiteral("Jot a thought.")},
    {QStringLiteral("ready"), QStringLiteral("Calls and music show here.")},
};

QList<TourStop> firstStops(int count)
{
    return fiveStops.mid(0, count);
}

std::optional<int> position(int value)
{
    return value < 0 ? std::nullopt : std::optional<int>(value);
}

// What the tour's hook saw each time it ran.
struct HookLog
{
    QList<std::optional<int>> indexes;
    QList<std::optional<QString>> currentIds;

    void attach(Tour &tour)
    {
        tour.setOnEnd([this, &tour] {
            indexes.append(tour.index());
            const auto current = tour.current();
            currentIds.append(current ? std::optional<QString>(current->id) : std::nullopt);
        });
    }
};

// The opacity of each dot, read from the drawn pixels at the dots' centres.
QList<qreal> drawnDotOpacities(QWidget *dots, int count)
{
    QImage image(dots->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    dots->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QList<qreal> out;
    for (int i = 0; i < count; ++i)
        out.append(qAlpha(image.pixel(i * 10 + 2, dots->height() / 2)) / 255.0);
    return out;
}

} // namespace

class TourTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // From a starting position (-1: not running), one call; the hook's runs, what it saw, the
    // index afterwards and the number of notifications.
    void startNextEnd_data()
    {
        QTest::addColumn<int>("stops");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("hookSawIndex"); // -2: the hook did not run
        QTest::addColumn<QString>("hookSawStop");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("notifications");

        QTest::newRow("start when not running") << 5 << -1 << "start" << -2 << "" << 0 << 1;
        QTest::newRow("start at stop 0 notifies nobody") << 5 << 0 << "start" << -2 << "" << 0 << 0;
        QTest::newRow("start at stop 3 returns to 0 without the hook") << 5 << 3 << "start" << -2 << "" << 0 << 1;
        QTest::newRow("next moves on") << 5 << 1 << "next" << -2 << "" << 2 << 1;
        QTest::newRow("next on the last stop ends after the hook") << 5 << 4 << "next" << 4 << "ready" << -1 << 1;
        QTest::newRow("next on a one-stop tour ends it") << 1 << 0 << "next" << 0 << "timer" << -1 << 1;
        QTest::newRow("next when not running does nothing") << 5 << -1 << "next" << -2 << "" << -1 << 0;
        QTest::newRow("end at a stop runs the hook there") << 5 << 2 << "end" << 2 << "screentime" << -1 << 1;
        QTest::newRow("end when not running still runs the hook") << 5 << -1 << "end" << -1 << "" << -1 << 0;
    }
    void startNextEnd()
    {
        QFETCH(int, stops);
        QFETCH(int, from);
        QFETCH(QString, call);
        QFETCH(int, hookSawIndex);
        QFETCH(QString, hookSawStop);
        QFETCH(int, after);
        QFETCH(int, notifications);

        Tour tour(firstStops(stops));
        tour.setIndex(position(from));
        HookLog hook;
        hook.attach(tour);
        QSignalSpy changed(&tour, &Tour::indexChanged);

        if (call == QLatin1String("start"))
            tour.start();
        else if (call == QLatin1String("next"))
            tour.next();
        else
            tour.end();

        if (hookSawIndex == -2) {
            QVERIFY(hook.indexes.isEmpty());
        } else {
            QCOMPARE(hook.indexes, QList<std::optional<int>>{position(hookSawIndex)});
            const std::optional<QString> stop =
                hookSawStop.isEmpty() ? std::nullopt : std::optional<QString>(hookSawStop);
            QCOMPARE(hook.currentIds, QList<std::optional<QString>>{stop});
        }
        QCOMPARE(tour.index(), position(after));
        QCOMPARE(tour.current().has_value(), after >= 0);
        QCOMPARE(changed.count(), notifications);
    }

    void indexNotifiesOnlyRealChangesAndOnlyValidStops()
    {
        Tour tour(firstStops(3));
        QSignalSpy changed(&tour, &Tour::indexChanged);
        tour.setIndex(std::nullopt);
        tour.setIndex(1);
        tour.setIndex(1);
        QCOMPARE(changed.count(), 1);
        tour.setIndex(3);
        tour.setIndex(-1);
        QCOMPARE(tour.index(), std::optional<int>(1));
        QCOMPARE(tour.current(), std::optional<TourStop>(fiveStops.at(1)));
        QCOMPARE(changed.count(), 1);

        Tour empty({});
        empty.start();
        QCOMPARE(empty.index(), std::optional<int>());
    }

    // The hook runs as a copy, so it may replace itself; the next end runs the new one.
    void hookMayReplaceItself()
    {
        Tour tour(firstStops(2));
        int first = 0;
        int second = 0;
        tour.setOnEnd([&] {
            ++first;
            tour.setOnEnd([&] { ++second; });
        });
        tour.start();
        tour.end();
        tour.start();
        tour.end();
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
    }

    void rowShowsStop_data()
    {
        QTest::addColumn<int>("stops");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("button");
        QTest::newRow("one stop shows one dot and Done") << 1 << 0 << "Done";
        QTest::newRow("a middle stop") << 5 << 2 << "Next";
        QTest::newRow("the last stop") << 5 << 4 << "Done";
    }
    void rowShowsStop()
    {
        QFETCH(int, stops);
        QFETCH(int, at);
        QFETCH(QString, button);
        Tour tour(firstStops(stops));
        tour.setIndex(at);
        TourRow row(tour);
        row.resize(560, TourRow::footerHeight);
        row.show();
        QCOMPARE(row.sizeHint().height(), TourRow::footerHeight);
        QCOMPARE(row.shown(), at);
        QCOMPARE(row.stopText(), fiveStops.at(at).text);
        QCOMPARE(row.nextButton()->text(), button);
        QCOMPARE(row.dots()->size(), QSize(stops * 5 + (stops - 1) * 5, 5));
        const QList<qreal> opacities = drawnDotOpacities(row.dots(), stops);
        for (int i = 0; i < stops; ++i)
            QVERIFY2(qAbs(opacities.at(i) - (i == at ? 1.0 : 0.3)) < 0.05, qPrintable(QString::number(i)));
    }

    // Walking the tour with the row's buttons: Next until the last stop, where it reads Done;
    // Done ends the tour through the hook and the row keeps the last stop.
    void nextWalksToDoneAndRowKeepsLastStop()
    {
        Tour tour(fiveStops);
        HookLog hook;
        hook.attach(tour);
        TourRow row(tour);
        row.resize(560, TourRow::footerHeight);
        row.show();
        tour.start();
        QStringList titles;
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(row.shown(), i);
            titles << row.nextButton()->text();
            QTest::mouseClick(row.nextButton(), Qt::LeftButton);
        }
        QCOMPARE(titles, QStringList({"Next", "Next", "Next", "Next", "Done"}));
        QCOMPARE(hook.indexes, QList<std::optional<int>>{4});
        QCOMPARE(tour.index(), std::optional<int>());
        QCOMPARE(row.shown(), 4);
        QCOMPARE(row.stopText(), fiveStops.at(4).text);
        QCOMPARE(row.nextButton()->text(), QStringLiteral("Done"));
    }

    void skipEndsAtAnyStopAndRowKeepsIt()
    {
        Tour tour(fiveStops);
        HookLog hook;
        hook.attach(tour);
        TourRow row(tour);
        row.show();
        tour.start();
        tour.next();
        QTest::mouseClick(row.skipButton(), Qt::LeftButton);
        QCOMPARE(hook.indexes, QList<std::optional<int>>{1});
        QCOMPARE(tour.index(), std::optional<int>());
        QCOMPARE(row.shown(), 1);
        QCOMPARE(row.stopText(), fiveStops.at(1).text);
    }

    void rowMadeDuringTourCatchesUpWhenShown()
    {
        Tour tour(fiveStops);
        tour.setIndex(2);
        TourRow row(tour);
        row.show();
        QCOMPARE(row.shown(), 2);
        QCOMPARE(row.stopText(), fiveStops.at(2).text);
        QCOMPARE(drawnDotOpacities(row.dots(), 5).at(2), 1.0);
    }
};

QTEST_MAIN(TourTest)
#include "TourTest.moc"

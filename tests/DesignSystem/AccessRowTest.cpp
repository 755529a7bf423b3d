#include "DesignSystem/AccessRow.h"
#include "Support/ManualClock.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

struct Probe
{
    AccessStatus status = AccessStatus::notAsked;
    int statusCalls = 0;
    int requestsStarted = 0;
    int requestsFinished = 0;
    int settingsOpened = 0;
};

// A request that takes two seconds of the test's clock and then refuses (changes nothing).
QCoro::Task<> slowRequest(Probe *probe, Clock *clock)
{
    ++probe->requestsStarted;
    co_await clock->sleep(2);
    ++probe->requestsFinished;
}

AccessItem itemFor(Probe &probe, Clock &clock, QString ask = QStringLiteral("Allow"))
{
    QImage mask(32, 32, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    return AccessItem{
        QStringLiteral("bluetooth"),
        QStringLiteral("Bluetooth"),
        QStringLiteral("Shows your headphones' battery when they connect."),
        AccessIcon{mask, true},
        [&probe] {
            ++probe.statusCalls;
            return probe.status;
        },
        [&probe, &clock] { return slowRequest(&probe, &clock); },
        [&probe] { ++probe.settingsOpened; },
        std::move(ask),
        QStringLiteral("Allowed"),
        QStringLiteral("No Bluetooth service"),
    };
}

} // namespace

Q_DECLARE_METATYPE(AccessStatus)

class AccessRowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void controlFollowsStatus_data()
    {
        QTest::addColumn<AccessStatus>("status");
        QTest::addColumn<QString>("button"); // empty: a text instead of a button
        QTest::addColumn<QString>("text");
        QTest::newRow("not asked shows the item's ask") << AccessStatus::notAsked << "Allow" << QString();
        QTest::newRow("needs setup ignores the ask") << AccessStatus::needsSetup << "Set up…" << QString();
        QTest::newRow("denied offers the settings") << AccessStatus::denied << "Open Settings" << QString();
        QTest::newRow("granted shows the granted text") << AccessStatus::granted << QString() << "Allowed";
        // Nothing to press that could not help.
        QTest::newRow("unavailable says why") << AccessStatus::unavailable << QString() << "No Bluetooth service";
    }
    void controlFollowsStatus()
    {
        QFETCH(AccessStatus, status);
        QFETCH(QString, button);
        QFETCH(QString, text);
        ManualClock clock;
        Probe probe;
        probe.status = status;
        AccessRow row(itemFor(probe, clock), clock);
        row.show();
        QCOMPARE(row.shownStatus(), status);
        QCOMPARE(row.button()->isVisible(), !button.isEmpty());
        QCOMPARE(row.statusLabel()->isVisible(), button.isEmpty());
        if (button.isEmpty())
            QCOMPARE(row.statusLabel()->text(), text);
        else
            QCOMPARE(row.button()->text(), button);
    }

    // Granted elsewhere: the row notices within a second, without any event.
    void statusChangeShowsWithinASecond()
    {
        ManualClock clock;
        Probe probe;
        AccessRow row(itemFor(probe, clock), clock);
        row.show();
        QVERIFY(row.button()->isVisible());
        probe.status = AccessStatus::granted;
        clock.advance(0.5);
        QVERIFY(row.button()->isVisible());
        clock.advance(0.5);
        QVERIFY(!row.button()->isVisible());
        QCOMPARE(row.statusLabel()->text(), QStringLiteral("Allowed"));
    }

    // Nothing ticks for a row that is not on screen.
    void readsOnlyWhileShown()
    {
        ManualClock clock;
        Probe probe;
        QWidget window;
        auto *row = new AccessRow(itemFor(probe, clock), clock, &window);
        (new QVBoxLayout(&window))->addWidget(row);
        QCOMPARE(clock.pending(), 0);
        window.show();
        QCOMPARE(clock.pending(), 1);
        const int before = probe.statusCalls;
        clock.advance(3);
        QCOMPARE(probe.statusCalls, before + 3);
        window.hide();
        QCOMPARE(clock.pending(), 0);
        clock.advance(10);
        QCOMPARE(probe.statusCalls, before + 3);
        window.show();
        QCOMPARE(clock.pending(), 1);
    }

    void deniedOpensSettings()
    {
        ManualClock clock;
        Probe probe;
        probe.status = AccessStatus::denied;
        AccessRow row(itemFor(probe, clock), clock);
        row.show();
        QTest::mouseClick(row.button(), Qt::LeftButton);
        QCOMPARE(probe.settingsOpened, 1);
        QCOMPARE(probe.requestsStarted, 0);
    }

    // The request is awaited, then the row's window comes forward even though it was refused;
    // the button stays enabled, and a second press starts a second request.
    void requestThenActivates()
    {
        ManualClock clock;
        Probe probe;
        QWidget window;
        auto *row = new AccessRow(itemFor(probe, clock, QStringLiteral("Allow & continue")), clock, &window);
        (new QVBoxLayout(&window))->addWidget(row);
        window.show();
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        QCOMPARE(row->button()->text(), QStringLiteral("Allow && continue")); // shown as "Allow & continue"
        QTest::mouseClick(row->button(), Qt::LeftButton);
        QCOMPARE(probe.requestsStarted, 1);
        QVERIFY(row->button()->isEnabled());
        QTest::mouseClick(row->button(), Qt::LeftButton);
        QCOMPARE(probe.requestsStarted, 2);
        QCOMPARE(QApplication::activeWindow(), &other);

        clock.advance(2);
        QCOMPARE(probe.requestsFinished, 2);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
    }

    // A request still running when the row goes away finishes without touching it.
    void rowMayGoAwayDuringARequest()
    {
        ManualClock clock;
        Probe probe;
        auto *row = new AccessRow(itemFor(probe, clock), clock);
        row->show();
        QTest::mouseClick(row->button(), Qt::LeftButton);
        delete row;
        clock.advance(2);
        QCOMPARE(probe.requestsFinished, 1);
    }

    void iconLooks()
    {
        ManualClock clock;
        Probe probe;
        // A template mask: white on the blue square. A coloured image: its own colours.
        QImage mask(32, 32, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QImage red(32, 32, QImage::Format_ARGB32_Premultiplied);
        red.fill(QColor(220, 30, 30));
        AccessItem templated = itemFor(probe, clock);
        AccessItem coloured = itemFor(probe, clock);
        // Made once, when a row first draws it, whichever copy of the item that row holds.
        int made = 0;
        coloured.icon = AccessIcon{[&made, red] { ++made; return red; }, false};
        const AccessItem copy = coloured;

        AccessRow a(templated, clock);
        AccessRow b(coloured, clock);
        a.resize(400, 40);
        b.resize(400, 40);
        QCOMPARE(made, 0);
        const auto iconPixel = [](AccessRow &row) {
            QImage img = row.grab().toImage();
            const QRect icon = row.childAt(13, row.height() / 2)->geometry();
            return img.pixelColor(icon.left() + 2, icon.center().y());
        };
        const QColor blue = iconPixel(a);
        QVERIFY2(blue.blue() > 200 && blue.red() < 60, qPrintable(blue.name()));
        const QColor own = iconPixel(b);
        QVERIFY2(own.red() > 200 && own.blue() < 60, qPrintable(own.name()));
        AccessRow c(copy, clock);
        c.resize(400, 40);
        QCOMPARE(iconPixel(c), own);
        QCOMPARE(made, 1);
    }

    // NUVEK_DESIGN_SHOTS=<folder> writes the rows in each state, in a dark window, to look at.
    void renderShots()
    {
        const QString dir = qEnvironmentVariable("NUVEK_DESIGN_SHOTS");
        if (dir.isEmpty())
            QSKIP("set NUVEK_DESIGN_SHOTS to a folder to write the renderings");
        ManualClock clock;
        QWidget window;
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Button, QColor(70, 70, 70));
        dark.setColor(QPalette::ButtonText, Qt::white);
        window.setPalette(dark);
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(14);
        std::vector<std::unique_ptr<Probe>> probes;
        const QList<AccessStatus> states{AccessStatus::notAsked, AccessStatus::needsSetup, AccessStatus::denied,
                                         AccessStatus::granted, AccessStatus::unavailable};
        for (AccessStatus status : states) {
            probes.push_back(std::make_unique<Probe>());
            probes.back()->status = status;
            AccessItem item = itemFor(*probes.back(), clock);
            QImage mask(64, 64, QImage::Format_ARGB32_Premultiplied);
            mask.fill(Qt::transparent);
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::black);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(12, 12, 40, 40));
            p.end();
            item.icon = AccessIcon{mask, status != AccessStatus::denied};
            if (status == AccessStatus::denied) {
                QImage own(64, 64, QImage::Format_ARGB32_Premultiplied);
                own.fill(QColor(52, 199, 89));
                item.icon = AccessIcon{own, false};
            }
            column->addWidget(new AccessRow(std::move(item), clock));
        }
        window.resize(460, window.sizeHint().height());
        window.show();
        QImage img(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(2);
        window.render(&img);
        QDir().mkpath(dir);
        QVERIFY(img.save(dir + QStringLiteral("/access-rows.png")));
    }
};

QTEST_MAIN(AccessRowTest)
#include "AccessRowTest.moc"

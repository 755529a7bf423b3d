#include "DesignSystem/ProgressRing.h"
#include "DesignSystem/Symbols.h"
#include "DeviceFeature/DeviceActivity.h"
#include "DeviceFeature/DeviceViews.h"
#include "Domain/DeviceService.h"
#include "Support/FakeDeviceService.h"
#include "Support/ManualClock.h"
#include "Support/Screenshot.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

ConnectedDevice device(const QString &name, std::optional<int> battery = 80,
                       std::optional<QString> imagePath = std::nullopt)
{
    return ConnectedDevice{name, "headphones", imagePath, battery};
}

void shoot(QWidget *w, const QString &name)
{
    saveScreenshot(w, name, 4);
}

} // namespace

class DeviceBannerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QCoreApplication::processEvents(); } // finished streams end their readers
    void hidesFiveSecondsAfterTheLastShow();
    void keepStaysUntilTheNextShow();
    void watchShowsEachDevice();
    void batteryRing_data();
    void batteryRing();
    void pictureOrSymbol();
    void closedNotchWings();

private:
    ManualClock clock;
};

void DeviceBannerTest::hidesFiveSecondsAfterTheLastShow()
{
    DeviceActivity activity(clock);
    QSignalSpy changed(&activity, &DeviceActivity::deviceChanged);
    activity.show(device("Buds"), false);
    clock.advance(3);
    activity.show(device("Headset"), false); // replaces at once, hidden 8 s after the first
    QCOMPARE(activity.device()->name, QString("Headset"));
    clock.advance(4.9);
    QVERIFY(activity.device());
    clock.advance(0.2);
    QVERIFY(!activity.device());
    QCOMPARE(changed.count(), 3);

    // An equal device again: no notification, but the wait starts over.
    activity.show(device("Buds"), false);
    clock.advance(3);
    activity.show(device("Buds"), false);
    QCOMPARE(changed.count(), 4);
    clock.advance(4.9);
    QVERIFY(activity.device());
    clock.advance(0.2);
    QVERIFY(!activity.device());
}

void DeviceBannerTest::keepStaysUntilTheNextShow()
{
    DeviceActivity activity(clock);
    activity.show(device("Buds"), false);
    clock.advance(1);
    activity.show(device("Sample"), true); // cancels the pending hide
    clock.advance(60);
    QCOMPARE(activity.device()->name, QString("Sample"));
    activity.show(device("Buds"), false); // and a later show hides again
    clock.advance(DeviceActivity::hideDelay);
    QVERIFY(!activity.device());
    QCOMPARE(clock.pending(), 0);
}

void DeviceBannerTest::watchShowsEachDevice()
{
    FakeDeviceService service;
    DeviceActivity activity(clock);
    watchDevices(service, activity);
    service.sender.send(device("Buds"));
    QTRY_VERIFY(activity.device().has_value());
    clock.advance(DeviceActivity::hideDelay);
    QVERIFY(!activity.device());
}

void DeviceBannerTest::batteryRing_data()
{
    QTest::addColumn<std::optional<int>>("battery");
    QTest::addColumn<bool>("ring");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("green");
    QTest::newRow("21 green") << std::optional(21) << true << 0.21 << true;
    QTest::newRow("20 red") << std::optional(20) << true << 0.2 << false;
    QTest::newRow("5 red") << std::optional(5) << true << 0.05 << false;
    QTest::newRow("100 full") << std::optional(100) << true << 1.0 << true;
    QTest::newRow("no battery, no ring") << std::optional<int>() << false << 0.0 << false;
}

void DeviceBannerTest::batteryRing()
{
    QFETCH(std::optional<int>, battery);
    QFETCH(bool, ring);
    QFETCH(double, fraction);
    QFETCH(bool, green);
    DeviceActivity activity(clock);
    DeviceWingLeading leading(activity);
    DeviceWingTrailing trailing(activity);
    QVERIFY(!leading.image() && !trailing.ring()); // nothing without a device
    activity.show(device("Buds", battery), false);
    QVERIFY(leading.image()); // the picture shows with or without a battery
    QCOMPARE(trailing.ring() != nullptr, ring);
    if (ring) {
        QCOMPARE(ProgressRing::drawnFraction(trailing.ring()->progress()), fraction);
        QCOMPARE(trailing.ring()->color(), green ? batteryColor(100) : batteryColor(0));
        QCOMPARE(trailing.ring()->size(), QSize(14, 14));
    }
    QVERIFY(batteryColor(100) != batteryColor(0));
    clock.advance(DeviceActivity::hideDelay);
    QVERIFY(!leading.image() && !trailing.ring());
}

void DeviceBannerTest::pictureOrSymbol()
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("buds.png");
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    QVERIFY(image.save(picture));
    QFile broken(dir.filePath("broken.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    QVERIFY(DeviceImage(device("A", 50, picture), 18).showsPicture());
    QVERIFY(!DeviceImage(device("A", 50, broken.fileName()), 18).showsPicture());
    QVERIFY(!DeviceImage(device("A", 50, dir.filePath("missing.png")), 18).showsPicture());
    QVERIFY(!DeviceImage(device("A"), 18).showsPicture());

    // Every symbol the device and audio services name can be drawn.
    for (const char *name : {"headphones", "airpods", "airpodspro", "airpodsmax", "hifispeaker",
                             "laptopcomputer", "display", "mic"})
        QVERIFY2(Symbols::codepoint(name), name);
}

void DeviceBannerTest::closedNotchWings()
{
    // The two wings beside a stand-in for the camera housing, for review.
    DeviceActivity activity(clock);
    QWidget notch;
    notch.setAttribute(Qt::WA_StyledBackground);
    notch.setStyleSheet("background: black");
    auto *row = new QHBoxLayout(&notch);
    row->setContentsMargins(10, 4, 10, 4);
    auto *leading = new DeviceWingLeading(activity);
    leading->setFixedSize(30, 24);
    auto *trailing = new DeviceWingTrailing(activity);
    trailing->setFixedSize(30, 24);
    row->addWidget(leading);
    row->addSpacing(180);
    row->addWidget(trailing);
    activity.show(device("Buds", 76), true);
    shoot(&notch, "device-wings-battery-76");
    activity.show(device("Buds", 15), true);
    shoot(&notch, "device-wings-battery-15");
    activity.show(ConnectedDevice{"Earbuds", "airpods", std::nullopt, std::nullopt}, true);
    shoot(&notch, "device-wings-no-battery");
    QVERIFY(leading->image() && !trailing->ring());
}

QTEST_MAIN(DeviceBannerTest)
#include "DeviceBannerTest.moc"

#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/ViewMotion.h"
#include "MusicFakes.h"
#include "MusicFeature/DeviceMenu.h"
#include "MusicFeature/MusicActivity.h"
#include "Support/ManualClock.h"
#include "Support/ManualFrameTicker.h"
#include "Support/Screenshot.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

enum class Press { output, microphone, row, leave };
enum class State { closed, outputs, inputs };

void put(DeviceMenu &menu, State state)
{
    if (state == State::outputs)
        menu.toggle(false);
    else if (state == State::inputs)
        menu.toggle(true);
}

State stateOf(const DeviceMenu &menu)
{
    return !menu.shows() ? State::closed : menu.inputs() ? State::inputs : State::outputs;
}

AudioRoute route()
{
    return AudioRoute{{{"Speakers", "hifispeaker", "speakers"}, {"Headset", "headphones", "headset"},
                       {"HDMI", "display", "hdmi"}},
                      "headset",
                      {{"Built-in microphone", "laptopcomputer", "builtin"}, {"Headset microphone", "mic", "headset-mic"}},
                      "builtin",
                      true};
}

void shoot(QWidget *w, const QString &name)
{
    saveScreenshot(w, name, 3);
}

// A notch page, expanded and current, holding a device list.
struct ListPage
{
    QWidget page;
    DeviceMenu menu;
    DeviceList *list;

    explicit ListPage(MusicActivity &activity)
    {
        NotchEnvironment::setIsExpanded(&page, true);
        NotchEnvironment::setPageIsCurrent(&page, true);
        list = new DeviceList(menu, activity);
        (new QVBoxLayout(&page))->addWidget(list);
        page.resize(300, 200);
    }
};

bool between(double v, double a, double b)
{
    return v > std::min(a, b) + 1e-6 && v < std::max(a, b) - 1e-6;
}

} // namespace

Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(State)

class DeviceMenuTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toggleTable_data();
    void toggleTable();
    void listShowsTheRoute_data();
    void listShowsTheRoute();
    void leavingThePageCloses();
    void listSpringsOpenAndClosed();

private:
    ManualClock clock;
    FakeMediaService service;
};

void DeviceMenuTest::toggleTable_data()
{
    QTest::addColumn<State>("from");
    QTest::addColumn<Press>("press");
    QTest::addColumn<State>("to");
    QTest::addColumn<QStringList>("selected"); // outputs, then inputs chosen
    const QStringList none;
    QTest::newRow("closed, output") << State::closed << Press::output << State::outputs << none;
    QTest::newRow("closed, microphone") << State::closed << Press::microphone << State::inputs << none;
    QTest::newRow("closed, leave") << State::closed << Press::leave << State::closed << none;
    QTest::newRow("outputs, output") << State::outputs << Press::output << State::closed << none;
    QTest::newRow("outputs, microphone") << State::outputs << Press::microphone << State::inputs << none;
    QTest::newRow("outputs, row") << State::outputs << Press::row << State::closed << QStringList{"speakers"};
    QTest::newRow("outputs, leave") << State::outputs << Press::leave << State::closed << none;
    QTest::newRow("inputs, output") << State::inputs << Press::output << State::outputs << none;
    QTest::newRow("inputs, microphone") << State::inputs << Press::microphone << State::closed << none;
    QTest::newRow("inputs, row") << State::inputs << Press::row << State::closed
                                 << QStringList{"", "builtin"};
    QTest::newRow("inputs, leave") << State::inputs << Press::leave << State::closed << none;
}

void DeviceMenuTest::toggleTable()
{
    QFETCH(State, from);
    QFETCH(Press, press);
    QFETCH(State, to);
    QFETCH(QStringList, selected);
    service.outputs.clear();
    service.inputs.clear();
    MusicActivity activity(service, clock);
    activity.updateRoute(route());
    ListPage listPage(activity);
    auto &[page, menu, list] = listPage;
    page.show();
    put(menu, from);
    switch (press) {
    case Press::output:
        menu.toggle(false);
        break;
    case Press::microphone:
        menu.toggle(true);
        break;
    case Press::row:
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::mouseClick(list->rows().first(), Qt::LeftButton);
        break;
    case Press::leave:
        NotchEnvironment::setPageIsCurrent(&page, false);
        break;
    }
    QCOMPARE(stateOf(menu), to);
    QCOMPARE(list->isVisible(), to != State::closed);
    QCOMPARE(service.outputs, selected.value(0).isEmpty() ? QStringList() : QStringList{selected.value(0)});
    QCOMPARE(service.inputs, selected.value(1).isEmpty() ? QStringList() : QStringList{selected.value(1)});
}

void DeviceMenuTest::listShowsTheRoute_data()
{
    QTest::addColumn<std::optional<AudioRoute>>("route");
    QTest::addColumn<bool>("inputs");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("current"); // row with the checkmark, −1 for none
    AudioRoute missing = route();
    missing.output = "gone";
    QTest::newRow("outputs") << std::optional(route()) << false << QStringList{"Speakers", "Headset", "HDMI"} << 1;
    QTest::newRow("inputs") << std::optional(route()) << true
                            << QStringList{"Built-in microphone", "Headset microphone"} << 0;
    QTest::newRow("current output not listed") << std::optional(missing) << false
                                               << QStringList{"Speakers", "Headset", "HDMI"} << -1;
    QTest::newRow("no route yet") << std::optional<AudioRoute>() << false << QStringList{} << -1;
}

void DeviceMenuTest::listShowsTheRoute()
{
    QFETCH(std::optional<AudioRoute>, route);
    QFETCH(bool, inputs);
    QFETCH(QStringList, names);
    QFETCH(int, current);
    MusicActivity activity(service, clock);
    if (route)
        activity.updateRoute(*route);
    DeviceMenu menu;
    DeviceList list(menu, activity);
    list.setFixedWidth(280);
    NotchEnvironment::setIsExpanded(&list, true);
    menu.toggle(inputs);
    QStringList got;
    int checked = -1;
    for (DeviceRow *row : list.rows()) {
        if (row->isCurrent())
            checked = int(got.size());
        got.append(row->device().name);
    }
    QCOMPARE(got, names);
    QCOMPARE(checked, current);
    list.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    list.adjustSize();
    if (QTest::currentDataTag() == QByteArray("outputs")) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(list.rows().first(), &enter);
        QVERIFY(list.rows().first()->isHovered());
        shoot(&list, "audio-device-list-outputs");
    }
}

void DeviceMenuTest::leavingThePageCloses()
{
    MusicActivity activity(service, clock);
    activity.updateRoute(route());
    QWidget page;
    NotchEnvironment::setIsExpanded(&page, false); // first seen value is not acted on
    DeviceMenu menu;
    DeviceList list(menu, activity, &page);
    page.show();
    menu.toggle(false);
    NotchEnvironment::setIsExpanded(&page, true);
    QVERIFY(menu.shows());
    NotchEnvironment::setIsExpanded(&page, false); // the notch closes
    QVERIFY(!menu.shows());
    NotchEnvironment::setIsExpanded(&page, true); // and opens again: still closed
    QVERIFY(!menu.shows());
}

// The device list springs open to its rows' height and closed to nothing; leaving the page
// closes it at once.
void DeviceMenuTest::listSpringsOpenAndClosed()
{
    ManualFrameTicker ticker;
    MotionSettings settings;
    MusicActivity activity(service, clock);
    activity.updateRoute(route());
    ListPage listPage(activity);
    auto &[page, menu, list] = listPage;
    ViewMotion::setEnvironment(&page, &ticker, &settings);
    page.show();
    QCOMPARE(list->height(), 0);

    menu.toggle(false);
    const int natural = list->naturalHeight();
    QCOMPARE(natural, 3 * 34 + 2 * 2 + 8);
    ticker.advance(0.1);
    QVERIFY(between(list->height(), 0, natural));
    QVERIFY(list->isVisible());
    saveScreenshot(&page, QStringLiteral("music-device-list-opening"), 3);
    ticker.advance(3);
    QCOMPARE(list->height(), natural);
    QVERIFY(!list->graphicsEffect());
    QVERIFY(!ticker.framesRunning());

    menu.toggle(false); // the same button closes it
    ticker.advance(0.1);
    QVERIFY(between(list->height(), 0, natural));
    QVERIFY(list->testAttribute(Qt::WA_TransparentForMouseEvents)); // no clicks on the way out
    ticker.advance(3);
    QCOMPARE(list->height(), 0);
    QVERIFY(list->isHidden());

    menu.toggle(true);
    ticker.advance(0.1);
    NotchEnvironment::setPageIsCurrent(&page, false);
    QVERIFY(!menu.shows());
    QCOMPARE(list->height(), 0);
    QVERIFY(!ticker.framesRunning());
}

QTEST_MAIN(DeviceMenuTest)
#include "DeviceMenuTest.moc"

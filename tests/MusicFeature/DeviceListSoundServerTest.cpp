// The audio device lists over a real sound server, as a user meets them: PulseAudio with null
// devices as they come (no sound card behind them), the real media service over it, and the
// music section in the notch's own panel. The output or microphone button opens the list with
// its rows drawn inside the card, and a row makes its device the server's default; the call
// views' device menu offers and chooses the same devices.
#include "MediaMonitor/MediaRemoteService.h"
#include "MediaMonitor/PulseAudioSystem.h"
#include "MusicFakes.h"
#include "MusicFeature/CallActivity.h"
#include "MusicFeature/CallViews.h"
#include "MusicFeature/DeviceMenu.h"
#include "MusicFeature/MusicActivity.h"
#include "MusicFeature/MusicSection.h"
#include "NotchShell/NotchPanel.h"
#include "NotchShell/NotchRootView.h"
#include "NotchShell/NotchTestRig.h"
#include "Support/ManualFrameTicker.h"
#include "Support/PulseTestServer.h"
#include "Support/Screenshot.h"

#include <QDeadlineTimer>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

// Null devices as `load-module` makes them, two of each kind without a description (so of one
// name), and one filter (a device that passes sound on to another), which is not offered.
const char *kScript = R"(load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers
load-module module-null-sink sink_name=headset sink_properties=device.description=Headset
load-module module-null-sink sink_name=combined sink_properties="device.description=Combined device.class=filter"
load-module module-null-sink sink_name=a
load-module module-null-sink sink_name=b
load-module module-null-source source_name=mic description=Microphone
load-module module-null-source source_name=line description="Line In"
load-module module-null-source source_name=x
load-module module-null-source source_name=y
set-default-sink speakers
set-default-source mic
)";

// The real media service over the test's sound server, and the music activity it feeds.
struct SoundServer
{
    PulseTestServer server;
    std::unique_ptr<QProcess> recording;
    ManualClock clock;
    std::unique_ptr<PulseAudioSystem> audio;
    std::unique_ptr<MediaRemoteService> media;
    std::unique_ptr<MusicActivity> music;

    // Starts it all; with `record`, something records from the default source, so the
    // microphone is in use. An error text on failure.
    QString start(bool record)
    {
        if (!PulseTestServer::available())
            return QStringLiteral("pulseaudio is missing: run scripts/bootstrap.sh");
        if (QString error = server.start(QString::fromLatin1(kScript)); !error.isEmpty())
            return error;
        if (record) {
            recording = std::make_unique<QProcess>();
            recording->setStandardOutputFile(QProcess::nullDevice());
            recording->start(QStringLiteral("parec"), {QStringLiteral("--server=") + server.address()});
        }
        audio = std::make_unique<PulseAudioSystem>(server.address());
        const QDeadlineTimer deadline(10000);
        while (!audio->isReady() || (record && !audio->currentRoute().isMicInUse)) {
            if (deadline.hasExpired())
                return QStringLiteral("the sound server's devices were not read");
            QTest::qWait(10);
        }
        media = std::make_unique<MediaRemoteService>(MediaRemoteServiceOptions{
            .clock = clock, .adapterProgram = QStringLiteral("/nonexistent"), .audio = audio.get()});
        music = std::make_unique<MusicActivity>(*media, clock);
        watchAudioRoute(*media, *music);
        clock.advance(0);
        while (!music->route()) {
            if (deadline.hasExpired())
                return QStringLiteral("the route did not come");
            QTest::qWait(10);
        }
        return {};
    }
    ~SoundServer()
    {
        // The route's stream ends with the media service; its consumer finishes on a later turn of
        // the event loop, which a last test function would otherwise not give it.
        media.reset();
        QCoreApplication::sendPostedEvents();
        if (recording) {
            recording->kill();
            recording->waitForFinished();
        }
    }

    // What `pactl` says, such as the default sink.
    QString pactl(const QString &command) const
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + server.address(), command});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Waits until `pactl command` answers `expected`; what it answered last.
    QString waitFor(const QString &command, const QString &expected) const
    {
        const QDeadlineTimer deadline(10000);
        QString answer;
        while ((answer = pactl(command)) != expected && !deadline.hasExpired())
            QTest::qWait(20);
        return answer;
    }
};

// How many pixels of `area` are bright enough to be text or a symbol on the notch's black.
int brightPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += qGray(image.pixel(x, y)) > 100;
    return count;
}

} // namespace

class DeviceListSoundServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listInTheNotchChooses_data();
    void listInTheNotchChooses();
    void callMenuChooses();
};

void DeviceListSoundServerTest::listInTheNotchChooses_data()
{
    QTest::addColumn<bool>("inputs"); // the microphone button's list, else the output button's
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("serverName");
    const QStringList outputs{"Speakers", "Headset", "Null Output (a)", "Null Output (b)"};
    const QStringList inputs{"Microphone", "Line In", "Null Input (x)", "Null Input (y)"};
    QTest::newRow("outputs") << false << outputs << "Headset" << "get-default-sink" << "headset";
    QTest::newRow("inputs") << true << inputs << "Line In" << "get-default-source" << "line";
    // Devices that share a description are each a row of their own, each chosen by its row.
    QTest::newRow("outputs of one description") << false << outputs << "Null Output (b)" << "get-default-sink" << "b";
    QTest::newRow("inputs of one description") << true << inputs << "Null Input (y)" << "get-default-source" << "y";
}

void DeviceListSoundServerTest::listInTheNotchChooses()
{
    QFETCH(bool, inputs);
    QFETCH(QStringList, rows);
    QFETCH(QString, chosen);
    QFETCH(QString, query);
    QFETCH(QString, serverName);
    SoundServer sound;
    const QString error = sound.start(inputs);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    NowPlaying track;
    track.title = QStringLiteral("Song");
    track.artist = QStringLiteral("Artist");
    track.timestamp = sound.clock.now();
    track.duration = 200;
    sound.music->update(track);

    // The music section as the notch's one page, in the notch's own panel.
    NotchTestRig rig;
    ManualFrameTicker ticker;
    rig.state.sections = {{QStringLiteral("music"), 380, true, true}};
    NotchControllerServices services = rig.services();
    services.makeSurface = NotchPanel::factory(rig.space, ticker, rig.motion);
    MusicSection *section = nullptr;
    NotchController controller(NotchTestRig::display(), ScreenStyle::fakeNotch,
                               rig.state.content([&](const QString &) {
                                   return section = new MusicSection(*sound.music, sound.clock);
                               }),
                               rig.preferences, services);
    auto *panel = static_cast<NotchPanel *>(controller.surface());
    // Every posted layout and the notch's re-layout it asks for, between frames.
    const auto settle = [&] {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            ticker.advance(0.5);
        }
        QCoreApplication::processEvents();
    };
    const auto click = [&](QWidget *w, QPoint at) {
        const QPoint point = w->mapTo(panel, at);
        QVERIFY(panel->takesClickAt(point));
        QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {}, point);
        settle();
    };
    settle();
    rig.clickOpen(controller);
    settle();
    QCOMPARE(controller.phase(), NotchPhase::expanded);
    QVERIFY(section);

    Control *button = inputs ? section->firstControl() : section->outputControl();
    QCOMPARE(button->symbol(), inputs ? QStringLiteral("mic.fill") : QStringLiteral("hifispeaker"));
    click(button, button->rect().center());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(section->menu().shows());
    QCOMPARE(section->menu().inputs(), inputs);

    // Each row is on screen: inside the card as it is drawn now, where a click reaches it, its
    // symbol and name drawn; the current device first, with its checkmark.
    auto *list = section->findChild<DeviceList *>();
    QVERIFY(list);
    const QRectF card = panel->rootView()->drawnRect();
    const QImage shot = panel->grab().toImage();
    QStringList names;
    for (DeviceRow *row : list->rows()) {
        names.append(row->device().name);
        const QRect inPanel(row->mapTo(panel, QPoint()), row->size());
        QVERIFY2(row->isVisible() && !inPanel.isEmpty(), qPrintable(row->device().name));
        QVERIFY2(card.contains(inPanel), qPrintable(QStringLiteral("%1 at (%2, %3) %4×%5, outside the card")
                                                        .arg(row->device().name)
                                                        .arg(inPanel.x())
                                                        .arg(inPanel.y())
                                                        .arg(inPanel.width())
                                                        .arg(inPanel.height())));
        QVERIFY(panel->takesClickAt(inPanel.center()));
        QVERIFY2(brightPixels(shot, inPanel.adjusted(0, 0, -inPanel.width() / 2, 0)) > 30,
                 qPrintable(row->device().name + QStringLiteral(" is not drawn")));
        QCOMPARE(row->isCurrent(), names.size() == 1);
    }
    QCOMPARE(names, rows);
    saveScreenshot(panel, QStringLiteral("music-device-list-%1").arg(QString::fromLatin1(QTest::currentDataTag())), 2);

    // A row makes its device the server's default and closes the list; the route follows.
    DeviceRow *row = list->rows().at(rows.indexOf(chosen));
    click(row, row->rect().center());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sound.waitFor(query, serverName), serverName);
    QVERIFY(!section->menu().shows());
    QTRY_COMPARE(inputs ? sound.music->route()->input : sound.music->route()->output, std::optional<QString>(serverName));

    // Opened again, the list marks the chosen device and no other.
    click(button, button->rect().center());
    if (QTest::currentTestFailed())
        return;
    QStringList marked;
    for (DeviceRow *row : list->rows())
        if (row->isCurrent())
            marked.append(row->device().name);
    QCOMPARE(marked, QStringList{chosen});
    if (QTest::currentDataTag() == QByteArray("outputs of one description"))
        saveScreenshot(panel, QStringLiteral("music-device-list-one-description"), 2);
}

void DeviceListSoundServerTest::callMenuChooses()
{
    SoundServer sound;
    const QString error = sound.start(false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    FakeCallService calls;
    CallActivity activity(calls, sound.clock, {});
    activity.update(Call{QStringLiteral("abc-defg-hij"), QStringLiteral("Chromium"), false, false, std::nullopt});
    CallLayout layout(activity, *sound.music, sound.clock, {});
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));

    QTest::mouseClick(layout.deviceMenuButton(), Qt::LeftButton);
    QMenu *menu = layout.deviceMenu();
    QTRY_VERIFY(menu->isVisible());
    const auto items = [&] {
        QStringList items;
        for (QAction *a : menu->actions())
            items.append((a->isSeparator() ? "# " : a->isChecked() ? "* " : "") + a->text());
        return items;
    };
    QCOMPARE(items(), (QStringList{"# Microphone", "* Microphone", "Line In", "Null Input (x)", "Null Input (y)",
                                   "# Speaker", "* Speakers", "Headset", "Null Output (a)", "Null Output (b)"}));
    // The second of two devices of one description is the one its item chooses, and then the
    // one item checked.
    QAction *second = menu->actions().last();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(second).center());
    QCOMPARE(sound.waitFor(QStringLiteral("get-default-sink"), QStringLiteral("b")), QStringLiteral("b"));
    QTRY_COMPARE(sound.music->route()->output, std::optional<QString>(QStringLiteral("b")));
    QTRY_VERIFY(!menu->isVisible());
    QTest::mouseClick(layout.deviceMenuButton(), Qt::LeftButton);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(items().mid(5), (QStringList{"# Speaker", "Speakers", "Headset", "Null Output (a)", "* Null Output (b)"}));
}

QTEST_MAIN(DeviceListSoundServerTest)
#include "DeviceListSoundServerTest.moc"

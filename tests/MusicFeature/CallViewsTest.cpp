#include "MusicFakes.h"
#include "MusicFeature/CallActivity.h"
#include "MusicFeature/CallViews.h"
#include "MusicFeature/MusicActivity.h"
#include "Support/ManualClock.h"
#include "Support/Screenshot.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QTest>

namespace {

Call call(std::optional<bool> muted, std::optional<bool> cameraOff, std::optional<CallSetup> setup = std::nullopt)
{
    return Call{"abc-defg-hij", "Chrome", muted, cameraOff, setup};
}

void shoot(QWidget *w, const QString &name)
{
    saveScreenshot(w, name, 3);
}

std::optional<QString> titles(const QString &code)
{
    if (code == "abc-defg-hij")
        return QString("Design review");
    return std::nullopt;
}

} // namespace

class CallViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        calls.actions.clear();
        media.inputs.clear();
        media.outputs.clear();
    }
    void timeText_data();
    void timeText();
    void wingGlyphs_data();
    void wingGlyphs();
    void clockRunsWhileShown();
    void controlsAndSetupBanner();
    void deviceMenu();

private:
    ManualClock clock;
    FakeCallService calls;
    FakeMediaService media;
};

void CallViewsTest::timeText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0:00";
    QTest::newRow("59:59") << qint64(3599) << "59:59";
    QTest::newRow("an hour") << qint64(3600) << "1:00:00";
    QTest::newRow("2:05:09") << qint64(2 * 3600 + 5 * 60 + 9) << "2:05:09";
    QTest::newRow("negative") << qint64(-5) << "0:00";
}

void CallViewsTest::timeText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(::timeText(seconds), text);
}

void CallViewsTest::wingGlyphs_data()
{
    QTest::addColumn<std::optional<Call>>("value");
    QTest::addColumn<QString>("mic");
    QTest::addColumn<QColor>("micColor");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QColor>("cameraColor");
    const QColor red(255, 69, 58), green(48, 209, 88), white(Qt::white), grey = QColor::fromRgbF(1, 1, 1, 0.6f);
    QTest::newRow("on") << std::optional(call(false, false)) << "mic.fill" << white << "video.fill" << green;
    QTest::newRow("muted, camera off")
        << std::optional(call(true, true)) << "mic.slash.fill" << red << "video.slash.fill" << grey;
    QTest::newRow("unreadable") << std::optional(call(std::nullopt, std::nullopt)) << "mic.fill" << white
                                << "video.fill" << green;
    QTest::newRow("no call") << std::optional<Call>() << "mic.fill" << white << "video.fill" << green;
}

void CallViewsTest::wingGlyphs()
{
    QFETCH(std::optional<Call>, value);
    QFETCH(QString, mic);
    QFETCH(QColor, micColor);
    QFETCH(QString, camera);
    QFETCH(QColor, cameraColor);
    CallActivity activity(calls, clock, {});
    activity.update(value);
    CallWingLeading wing(activity);
    QCOMPARE(wing.micSymbol(), mic);
    QCOMPARE(wing.micColor().rgba(), micColor.rgba());
    QCOMPARE(wing.cameraSymbol(), camera);
    QCOMPARE(wing.cameraColor().rgba(), cameraColor.rgba());
}

void CallViewsTest::clockRunsWhileShown()
{
    CallActivity activity(calls, clock, {});
    CallWingTrailing wing(activity, clock);
    QCOMPARE(wing.clock()->text(), QString("0:00"));
    clock.advance(0.4);
    activity.update(call(false, false));
    wing.show();
    QVERIFY(wing.clock()->isTicking());
    clock.advance(59.5);
    QCOMPARE(wing.clock()->text(), QString("0:59"));
    QCOMPARE(clock.dueTimes(), QList<QDateTime>{activity.startedAt()->addSecs(60)}); // one wake-up, on the second
    clock.advance(0.5);
    QCOMPARE(wing.clock()->text(), QString("1:00"));
    wing.hide();
    QCOMPARE(clock.pending(), 0); // hidden: no wake-ups
}

void CallViewsTest::controlsAndSetupBanner()
{
    CallActivity activity(calls, clock, titles);
    MusicActivity music(media, clock);
    int setups = 0;
    activity.update(call(false, false, CallSetup::javascript));
    CallLayout layout(activity, music, clock, [&] { ++setups; });
    layout.setFixedWidth(460);
    layout.show();
    QCOMPARE(layout.titleText(), QString("Design review"));
    QCOMPARE(layout.controlsOpacity(), 0.4);
    QCOMPARE(layout.bannerText(), QString("One Chrome setting lets you mute from here."));
    clock.advance(754);
    shoot(&layout, "call-section-setup");

    QTest::mouseClick(layout.micButton(), Qt::LeftButton); // controls work while dimmed
    QCOMPARE(calls.actions, QList<CallAction>{CallAction::toggleMute});
    QVERIFY(layout.micButton()->isOff());
    QCOMPARE(layout.micButton()->symbol(), QString("mic.slash"));
    QTest::mouseClick(layout.setupButton(), Qt::LeftButton);
    QCOMPARE(setups, 1);
    QTest::mouseClick(layout.laterButton(), Qt::LeftButton);
    QVERIFY(activity.setupLater());
    QCOMPARE(layout.bannerText(), QString("OK. We'll show the setup when this call ends."));
    QVERIFY(layout.laterButton()->isHidden() && layout.setupButton()->isHidden());

    activity.update(Call{"zzz-zzzz-zzz", "Edge", true, true, CallSetup::access});
    QCOMPARE(layout.titleText(), QString()); // no title for this code
    activity.setSetupLater(false);
    QCOMPARE(layout.bannerText(), QString("Allow Edge access to mute from here."));

    activity.update(Call{"abc-defg-hij", "Chrome", true, false, std::nullopt});
    QCOMPARE(layout.controlsOpacity(), 1.0);
    QCOMPARE(layout.bannerText(), QString());
    QTest::mouseClick(layout.cameraButton(), Qt::LeftButton);
    QTest::mouseClick(layout.leaveButton(), Qt::LeftButton);
    QCOMPARE(calls.actions.mid(1), (QList<CallAction>{CallAction::toggleCamera, CallAction::leave}));
    QVERIFY(layout.cameraButton()->isOff());
    shoot(&layout, "call-section-muted-camera-off");
}

void CallViewsTest::deviceMenu()
{
    CallActivity activity(calls, clock, {});
    MusicActivity music(media, clock);
    activity.update(call(false, false));
    CallLayout layout(activity, music, clock, {});
    const auto items = [&] {
        QStringList names;
        for (QAction *a : layout.deviceMenu()->actions())
            names.append((a->isSeparator() ? "# " : a->isChecked() ? "* " : "") + a->text());
        return names;
    };
    QTest::mouseClick(layout.deviceMenuButton(), Qt::LeftButton);
    layout.deviceMenu()->hide();
    QCOMPARE(items(), (QStringList{"# Microphone", "# Speaker"})); // no route: headers only

    music.updateRoute(AudioRoute{{{"Speakers", "hifispeaker", "speakers"}, {"Headset", "headphones", "headset"}},
                                 "headset",
                                 {{"Built-in microphone", "laptopcomputer", "builtin"}},
                                 "builtin",
                                 true});
    QTest::mouseClick(layout.deviceMenuButton(), Qt::LeftButton);
    layout.deviceMenu()->hide();
    QCOMPARE(items(), (QStringList{"# Microphone", "* Built-in microphone", "# Speaker", "Speakers", "* Headset"}));
    layout.deviceMenu()->actions()[1]->trigger(); // the current input, chosen again
    layout.deviceMenu()->actions()[3]->trigger();
    QCOMPARE(media.inputs, QStringList{"builtin"});
    QCOMPARE(media.outputs, QStringList{"speakers"});
}

QTEST_MAIN(CallViewsTest)
#include "CallViewsTest.moc"

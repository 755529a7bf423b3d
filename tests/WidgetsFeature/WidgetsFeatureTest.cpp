#include "DesignSystem/Motion.h"
#include "DesignSystem/PillButton.h"
#include "Domain/DictationService.h"
#include "Platform/DefaultsStore.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "Support/FakeLoginItem.h"
#include "Support/ManualClock.h"
#include "Support/ManualFrameTicker.h"
#include "Support/Screenshot.h"
#include "WidgetsFeature/RecordingWings.h"
#include "WidgetsFeature/WidgetsPage.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

namespace {

using RecordingWings::Kind;

// The dictation engine as the views see it, set by the test.
class FakeDictation final : public DictationService
{
public:
    DictationState state() const override { return m_state; }
    float level() const override { return m_level; }
    bool micAllowed() const override { return m_mic; }
    QList<DictationEntry> history() const override { return {}; }

    void set(const DictationState &s)
    {
        m_state = s;
        Q_EMIT stateChanged();
    }
    void setLevel(float l)
    {
        m_level = l;
        Q_EMIT levelChanged();
    }
    void setMic(bool allowed)
    {
        m_mic = allowed;
        Q_EMIT micAllowedChanged();
    }

private:
    DictationState m_state = DictationIdle{};
    float m_level = 0;
    bool m_mic = true;
};

const DictationState listening = DictationListening{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
const DictationState transcribing = DictationTranscribing{};
const DictationState copied = DictationDone{QStringLiteral("hi"), false};
const DictationState pasted = DictationDone{QStringLiteral("hi"), true};
const DictationState noSpeech = DictationFailed{DictationNoSpeech{}};
const DictationState noMic = DictationFailed{DictationNoMicrophone{}};
const DictationState noAccess = DictationFailed{DictationNoAccessibility{}};
const DictationState error = DictationFailed{DictationError{QStringLiteral("disk on fire")}};

struct Rig
{
    FakeDictation service;
    ManualClock clock;
    ManualFrameTicker ticker;
    MotionSettings motion;
    DictationViewEnvironment env() { return {service, clock, ticker, &motion}; }
};

// A strip of the closed notch: the left wing, a gap for the notch, the right wing, on black.
QWidget *closedStrip(Rig &rig)
{
    auto *strip = new QWidget;
    strip->setFixedSize(46 + 180 + 46, 32);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new RecordingLeading(rig.env(), strip));
    row->addSpacing(180);
    row->addWidget(new RecordingTrailing(rig.env(), strip));
    return strip;
}

}

Q_DECLARE_METATYPE(DictationState)
Q_DECLARE_METATYPE(RecordingWings::Kind)

class WidgetsFeatureTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kinds_data()
    {
        QTest::addColumn<DictationState>("state");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("alert");
        QTest::newRow("idle") << DictationState(DictationIdle{}) << Kind::none << false << false;
        QTest::newRow("listening") << listening << Kind::listening << true << false;
        QTest::newRow("transcribing") << transcribing << Kind::transcribing << true << false;
        QTest::newRow("copied") << copied << Kind::copied << true << false;
        QTest::newRow("pasted") << pasted << Kind::none << false << false;
        QTest::newRow("no speech") << noSpeech << Kind::silence << true << false;
        QTest::newRow("no microphone") << noMic << Kind::none << false << true;
        QTest::newRow("no accessibility") << noAccess << Kind::none << false << true;
        QTest::newRow("error") << error << Kind::none << false << true;
    }
    void kinds()
    {
        QFETCH(DictationState, state);
        QFETCH(Kind, kind);
        QFETCH(bool, active);
        QFETCH(bool, alert);
        QCOMPARE(RecordingWings::kind(state), kind);
        QCOMPARE(RecordingWings::isActive(state), active);
        QCOMPARE(RecordingWings::showsAlert(state), alert);
    }

    void motionFormulas()
    {
        for (int i = 0; i < 7; ++i) {
            // Silence: 4.2 high and still; from a level of 0.4 up the bars are the same.
            QCOMPARE(RecordingWings::barHeight(i, 0, 0), 4.2);
            QCOMPARE(RecordingWings::barHeight(i, 0, 123.4), 4.2);
            QCOMPARE(RecordingWings::barHeight(i, 0.4f, 7.7), RecordingWings::barHeight(i, 1.0f, 7.7));
        }
        double highest = 0;
        for (double t = 0; t < 10; t += 0.001)
            highest = std::max(highest, RecordingWings::barHeight(2, 1.0f, t));
        QVERIFY(highest <= 14 && highest > 13.99);

        QCOMPARE(RecordingWings::breath(0), 1.0);
        QCOMPARE(RecordingWings::breath(1.2), 0.25);
        // The dots: the light runs left to right, each 0.2 s behind; negative times wrap.
        QCOMPARE(RecordingWings::dotOpacity(0, 0.48), 1.0);
        QCOMPARE(RecordingWings::dotOpacity(1, 0.68), 1.0);
        QCOMPARE(RecordingWings::dotOpacity(0, 1.0), 0.25);
        QCOMPARE(RecordingWings::dotOpacity(2, 0.1), RecordingWings::dotOpacity(2, 1.3));
        QCOMPARE(RecordingWings::pulseTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1), Qt::UTC)), 1.0);
    }

    void wingsCrossFadeAndPulseOnlyWhileSeen()
    {
        Rig rig;
        std::unique_ptr<QWidget> strip(closedStrip(rig));
        auto *left = strip->findChild<RecordingLeading *>();
        auto *right = strip->findChild<RecordingTrailing *>();
        strip->show();
        QVERIFY(!left->isPulsing());
        QVERIFY(!rig.ticker.framesRunning());

        rig.service.set(listening);
        rig.ticker.advance(0.075);
        QVERIFY(left->layerOpacity(Kind::listening) > 0.2 && left->layerOpacity(Kind::listening) < 0.8);
        rig.ticker.advance(0.1);
        QCOMPARE(left->layerOpacity(Kind::listening), 1.0);
        QVERIFY(!rig.ticker.framesRunning());
        QVERIFY(left->isPulsing() && right->isPulsing());
        rig.service.setLevel(0.3f);
        rig.clock.set(QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0, 300), Qt::UTC));
        saveScreenshot(strip.get(), QStringLiteral("wings-listening"), 4);

        rig.service.set(transcribing);
        rig.ticker.advance(0.2);
        QCOMPARE(left->layerOpacity(Kind::transcribing), 1.0);
        QCOMPARE(left->layerOpacity(Kind::listening), 0.0);
        QVERIFY(!left->isPulsing()); // the gray microphone stands still
        QVERIFY(right->isPulsing()); // the dots run
        saveScreenshot(strip.get(), QStringLiteral("wings-transcribing"), 4);

        // Copied: only the clipboard on the left; the right wing is empty and still.
        rig.service.set(copied);
        rig.ticker.advance(0.2);
        QCOMPARE(left->layerOpacity(Kind::copied), 1.0);
        QCOMPARE(right->layerOpacity(Kind::copied), 0.0);
        QCOMPARE(right->layerOpacity(Kind::transcribing), 0.0);
        QVERIFY(!right->isPulsing());
        saveScreenshot(strip.get(), QStringLiteral("wings-copied"), 4);

        rig.service.set(noSpeech);
        rig.ticker.advance(0.2);
        QCOMPARE(left->layerOpacity(Kind::silence), 1.0);
        QCOMPARE(right->layerOpacity(Kind::silence), 1.0);
        saveScreenshot(strip.get(), QStringLiteral("wings-silence"), 4);

        // Pasted, a failure for the alert: nothing in either wing.
        rig.service.set(noMic);
        rig.ticker.advance(0.2);
        for (Kind k : {Kind::listening, Kind::transcribing, Kind::copied, Kind::silence})
            QCOMPARE(left->layerOpacity(k) + right->layerOpacity(k), 0.0);

        // A hidden wing schedules nothing, even while listening.
        rig.service.set(listening);
        rig.ticker.advance(0.2);
        strip->hide();
        QVERIFY(!left->isPulsing() && !right->isPulsing());
        QCOMPARE(rig.clock.pending(), 0);
    }

    void reducedMotion()
    {
        Rig rig;
        rig.motion.setReduceMotion(true);
        rig.service.set(transcribing);
        std::unique_ptr<QWidget> strip(closedStrip(rig));
        auto *left = strip->findChild<RecordingLeading *>();
        auto *right = strip->findChild<RecordingTrailing *>();
        strip->show();
        rig.service.set(listening);
        // No fade, no breath: the microphone is fully there at once and stands still.
        QCOMPARE(left->layerOpacity(Kind::listening), 1.0);
        QVERIFY(!left->isPulsing());
        // The bars still move, ten times a second.
        QVERIFY(right->isPulsing());
        rig.clock.advance(0.05);
        QVERIFY(right->isPulsing());
        QCOMPARE(rig.clock.dueTimes().value(0), rig.clock.now().addMSecs(50));
    }

    void alert_data()
    {
        QTest::addColumn<DictationState>("state");
        QTest::addColumn<bool>("panelsInstalled");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("opens"); // -1: no button
        QTest::newRow("no microphone") << noMic << true << "Turn on the microphone to dictate" << int(DesktopPanel::sound);
        QTest::newRow("no accessibility") << noAccess << true << "Text copied · Allow Accessibility to paste"
                                          << int(DesktopPanel::accessibility);
        QTest::newRow("no microphone, no panel") << noMic << false << "Turn on the microphone to dictate" << -1;
        QTest::newRow("error") << error << true << "Dictation failed" << -1;
        QTest::newRow("other state") << DictationState(DictationIdle{}) << true << "Dictation failed" << -1;
    }
    void alert()
    {
        QFETCH(DictationState, state);
        QFETCH(bool, panelsInstalled);
        QFETCH(QString, message);
        QFETCH(int, opens);
        Rig rig;
        rig.service.set(state);
        QList<DesktopPanel> opened;
        DesktopPanels panels{[&](DesktopPanel) { return panelsInstalled; }, [&](DesktopPanel p) { opened << p; }};
        DictationAlert card(rig.service, panels);
        card.setFixedSize(RecordingWings::alertSize.toSize());
        card.show();
        QCOMPARE(card.message(), message);
        QCOMPARE(card.settingsButton()->isVisible(), opens >= 0);
        if (opens >= 0) {
            QTest::mouseClick(card.settingsButton(), Qt::LeftButton);
            QCOMPARE(opened, QList<DesktopPanel>{DesktopPanel(opens)});
        }
        saveScreenshot(&card, QStringLiteral("alert-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'), 2);
    }

    void widgetPage()
    {
        QTemporaryDir dir;
        DefaultsStore defaults{QString()};
        FakeLoginItem login;
        UserDefaultsPreferences prefs{defaults, login};
        FakeDictation service;
        int settings = 0, mic = 0;
        WidgetsPage page({service, prefs, [&] { ++settings; }, [&] { ++mic; }});
        page.setFixedWidth(620);
        page.show();

        QCOMPARE(page.status(), WidgetsPage::Status::setHotkey);
        service.setMic(false); // whatever the microphone
        QCOMPARE(page.status(), WidgetsPage::Status::setHotkey);
        saveScreenshot(&page, QStringLiteral("widget-page-set-hotkey"));
        QTest::mouseClick(page.setHotkeyButton(), Qt::LeftButton);
        QTest::mouseClick(page.gearButton(), Qt::LeftButton);
        QCOMPARE(settings, 2);

        prefs.setDictationHotkey(Hotkey{0xffec, 0x100000, true, QStringLiteral("Right Super")});
        QCOMPARE(page.status(), WidgetsPage::Status::turnOnMicrophone);
        QVERIFY(page.microphoneButton()->isVisible());
        QTest::mouseClick(page.microphoneButton(), Qt::LeftButton);
        QCOMPARE(mic, 1);
        QCOMPARE(settings, 2);
        saveScreenshot(&page, QStringLiteral("widget-page-microphone"));

        service.setMic(true);
        QCOMPARE(page.statusText(), QStringLiteral("Hold | Right Super | anywhere and speak"));
        saveScreenshot(&page, QStringLiteral("widget-page-ready"));

        // Without a sound settings program the microphone line is only text.
        WidgetsPage bare({service, prefs, [] {}, {}});
        service.setMic(false);
        bare.show();
        QVERIFY(bare.microphoneText()->isVisible());
        QVERIFY(!bare.microphoneButton()->isVisible());
    }
};

QTEST_MAIN(WidgetsFeatureTest)
#include "WidgetsFeatureTest.moc"

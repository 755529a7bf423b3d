#include "Dictation/LocalDictation.h"

#include "Platform/DefaultsStore.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "Support/FakeDictationPorts.h"
#include "Support/FakeLoginItem.h"
#include "Support/ManualClock.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const Hotkey f5{0x47, 0, false, QStringLiteral("F5")};
const Hotkey f6{0x48, 0, false, QStringLiteral("F6")};

// One controller with every dependency faked; dictation on with a ready model and F5.
struct Rig
{
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
    FakeLoginItem login;
    UserDefaultsPreferences prefs{defaults, login};
    ManualClock clock;
    FakeRecorder recorder;
    FakeTranscriber transcriber;
    FakeDelivery delivery;
    FakeTaps taps;
    FakeModels models;
    int changes = 0;
    std::unique_ptr<LocalDictation> c;

    explicit Rig(bool ready = true)
    {
        prefs.setDictationOn(true);
        prefs.setDictationHotkey(f5);
        prefs.setDictationModel(ready ? DictationModelState(DictationModelReady{}) : DictationModelMissing{});
    }
    LocalDictation &make()
    {
        c = std::make_unique<LocalDictation>(LocalDictation::Dependencies{
            dir.path(), prefs, clock, recorder, transcriber, delivery, taps, models, [this] { ++changes; }});
        c->applyPreferences();
        return *c;
    }
    // A press held `seconds` long.
    void press(double seconds)
    {
        taps.callbacks.onDown();
        clock.advance(seconds);
        taps.callbacks.onUp();
    }
    DictationState state() const { return c->state(); }
};

bool listening(const DictationState &s) { return std::holds_alternative<DictationListening>(s); }
const DictationState idle = DictationIdle{};
const DictationState noSpeech = DictationFailed{DictationNoSpeech{}};

}

Q_DECLARE_METATYPE(FocusVerdict)
Q_DECLARE_METATYPE(SpaceVerdict)

class LocalDictationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void holdOrTap_data()
    {
        QTest::addColumn<double>("held");
        QTest::addColumn<bool>("stillListening");
        QTest::newRow("tap toggles") << 0.29 << true;
        QTest::newRow("0.3 s is a hold") << 0.3 << false;
        QTest::newRow("long hold") << 4.0 << false;
    }
    void holdOrTap()
    {
        QFETCH(double, held);
        QFETCH(bool, stillListening);
        Rig rig;
        rig.make();
        rig.press(held);
        QCOMPARE(listening(rig.state()), stillListening);
        QVERIFY(rig.taps.recording == stillListening);
        QCOMPARE(rig.transcriber.warmUps, 1);
        if (stillListening)
            rig.press(0.05); // the next press stops it; its release finds nothing to do
        QCOMPARE(rig.recorder.stops, 1);
        QCOMPARE(rig.delivery.pasted, QStringList{"hello world"});
        QCOMPARE(rig.state(), idle);
        QCOMPARE(rig.c->history().size(), 1);
        QCOMPARE(rig.c->history().first().seconds, 2.0);
    }

    void pressesWhileTranscribingDoNothing()
    {
        Rig rig;
        rig.make();
        rig.transcriber.hold = true;
        rig.press(1);
        QCOMPARE(rig.state(), DictationState(DictationTranscribing{}));
        rig.press(1);
        rig.taps.callbacks.onEscape();
        QCOMPARE(rig.state(), DictationState(DictationTranscribing{}));
        QCOMPARE(rig.recorder.starts, 1);
        Q_EMIT rig.transcriber.gate.opened();
        QCoreApplication::processEvents(); // the awaiting coroutine resumes from the event loop
        QCOMPARE(rig.state(), idle);
        QCOMPARE(rig.delivery.pasted.size(), 1);
    }

    void cancelling()
    {
        Rig rig;
        rig.make();
        for (auto cancel : {&KeyTapCallbacks::onEscape, &KeyTapCallbacks::onChord}) {
            rig.press(0.1);
            QVERIFY(listening(rig.state()));
            (rig.taps.callbacks.*cancel)();
            QCOMPARE(rig.state(), idle);
            QVERIFY(!rig.recorder.capturing && !rig.taps.recording);
        }
        QCOMPARE(rig.transcriber.calls, 0);

        // A failure is dismissed at once; a copied text stays until its time is up.
        rig.recorder.peak = 0;
        rig.press(1);
        QCOMPARE(rig.state(), noSpeech);
        rig.taps.callbacks.onEscape();
        QCOMPARE(rig.state(), idle);
        rig.recorder.peak = 0.5f;
        rig.delivery.focus = FocusVerdict::rejectsText;
        rig.press(1);
        const DictationState copied = DictationDone{QStringLiteral("hello world"), false};
        QCOMPARE(rig.state(), copied);
        rig.taps.callbacks.onEscape();
        QCOMPARE(rig.state(), copied);
    }

    void recordingLimitAndUnload()
    {
        Rig rig;
        rig.make();
        rig.press(0.1);
        rig.clock.advance(299.8);
        QVERIFY(listening(rig.state()));
        rig.clock.advance(0.1); // 300 s after the start
        QCOMPARE(rig.transcriber.calls, 1);
        QCOMPARE(rig.delivery.pasted.size(), 1);

        // The models go 900 s after the recording ended, unless a new one starts first.
        rig.clock.advance(899);
        rig.press(0.5);
        rig.clock.advance(899);
        QCOMPARE(rig.transcriber.unloads, 0);
        rig.clock.advance(1);
        QCOMPARE(rig.transcriber.unloads, 1);
    }

    void outcomes_data()
    {
        QTest::addColumn<float>("peak");
        QTest::addColumn<QString>("recognised");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<qint64>("frontAtEnd"); // the target is 42; 0 means no frontmost application
        QTest::addColumn<FocusVerdict>("focus");
        QTest::addColumn<DictationState>("outcome");
        QTest::addColumn<double>("shownFor");
        QTest::addColumn<QString>("delivered"); // "paste:…" or "copy:…" or empty
        QTest::addColumn<int>("entries");

        const auto accepts = FocusVerdict::acceptsText;
        QTest::newRow("pasted") << 0.5f << " hi " << "" << true << qint64(42) << accepts << idle << 0.0 << "paste:hi" << 1;
        QTest::newRow("focus unknown still pastes")
            << 0.5f << "hi" << "" << true << qint64(42) << FocusVerdict::undetermined << idle << 0.0 << "paste:hi" << 1;
        QTest::newRow("focus rejects text") << 0.5f << "hi" << "" << true << qint64(42) << FocusVerdict::rejectsText
                                            << DictationState(DictationDone{"hi", false}) << 1.5 << "copy:hi" << 1;
        QTest::newRow("another application in front")
            << 0.5f << "hi" << "" << true << qint64(9) << accepts << DictationState(DictationDone{"hi", false}) << 1.5
            << "copy:hi" << 1;
        QTest::newRow("no accessibility") << 0.5f << "hi" << "" << false << qint64(42) << accepts
                                          << DictationState(DictationFailed{DictationNoAccessibility{}}) << 6.0
                                          << "copy:hi" << 1;
        QTest::newRow("peak just below") << 0.0499f << "hi" << "" << true << qint64(42) << accepts << noSpeech << 3.0
                                         << "" << 0;
        QTest::newRow("peak exactly at the floor")
            << 0.05f << "hi" << "" << true << qint64(42) << accepts << idle << 0.0 << "paste:hi" << 1;
        QTest::newRow("blank text") << 0.5f << " \n\t" << "" << true << qint64(42) << accepts << noSpeech << 3.0 << ""
                                    << 0;
        QTest::newRow("recogniser fails") << 0.5f << "" << "model gone" << true << qint64(42) << accepts
                                          << DictationState(DictationFailed{DictationError{"model gone"}}) << 6.0
                                          << "" << 0;
    }
    void outcomes()
    {
        QFETCH(float, peak);
        QFETCH(QString, recognised);
        QFETCH(QString, error);
        QFETCH(bool, trusted);
        QFETCH(qint64, frontAtEnd);
        QFETCH(FocusVerdict, focus);
        QFETCH(DictationState, outcome);
        QFETCH(double, shownFor);
        QFETCH(QString, delivered);
        QFETCH(int, entries);
        Rig rig;
        rig.make();
        rig.recorder.peak = peak;
        rig.transcriber.answer = error.isEmpty() ? Result<QString, QString>(recognised) : Failure{error};
        rig.transcriber.hold = true;
        rig.delivery.isTrusted = trusted;
        rig.delivery.focus = focus;
        rig.press(1);
        if (frontAtEnd)
            rig.delivery.front = frontAtEnd;
        else
            rig.delivery.front.reset();
        Q_EMIT rig.transcriber.gate.opened();
        QCoreApplication::processEvents(); // the awaiting coroutine resumes from the event loop

        QCOMPARE(rig.state(), outcome);
        QStringList got;
        for (const QString &t : rig.delivery.pasted)
            got << "paste:" + t;
        for (const QString &t : rig.delivery.copied)
            got << "copy:" + t;
        QCOMPARE(got.join(QLatin1Char('|')), delivered);
        QCOMPARE(rig.c->history().size(), entries);
        QCOMPARE(rig.transcriber.calls, peak >= 0.05f ? 1 : 0);
        if (shownFor > 0) {
            rig.clock.advance(shownFor - 0.01);
            QCOMPARE(rig.state(), outcome);
            rig.clock.advance(0.01);
            QCOMPARE(rig.state(), idle);
        }
    }

    void leadingSpace_data()
    {
        QTest::addColumn<SpaceVerdict>("verdict");
        QTest::addColumn<qint64>("previousTo");   // 0: no earlier paste
        QTest::addColumn<double>("previousAgo");
        QTest::addColumn<QString>("pasted");
        QTest::newRow("field wants a space") << SpaceVerdict::space << qint64(0) << 0.0 << " hi";
        QTest::newRow("field wants none, recent paste") << SpaceVerdict::noSpace << qint64(42) << 10.0 << "hi";
        QTest::newRow("unknown, first paste") << SpaceVerdict::undetermined << qint64(0) << 0.0 << "hi";
        QTest::newRow("unknown, recent paste here") << SpaceVerdict::undetermined << qint64(42) << 599.0 << " hi";
        QTest::newRow("unknown, paste 600 s ago") << SpaceVerdict::undetermined << qint64(42) << 600.0 << "hi";
        QTest::newRow("unknown, recent paste elsewhere") << SpaceVerdict::undetermined << qint64(7) << 10.0 << "hi";
    }
    void leadingSpace()
    {
        QFETCH(SpaceVerdict, verdict);
        QFETCH(qint64, previousTo);
        QFETCH(double, previousAgo);
        QFETCH(QString, pasted);
        Rig rig;
        rig.make();
        rig.transcriber.answer = QStringLiteral("hi");
        if (previousTo) {
            rig.delivery.front = previousTo;
            rig.press(1); // the earlier paste ends when the 1 s press is released
            rig.clock.advance(previousAgo - 1);
        }
        rig.delivery.front = 42;
        rig.delivery.space = verdict;
        // A hold of exactly 1 s, so the paste lands `previousAgo` after the previous one.
        rig.press(1);
        QCOMPARE(rig.delivery.pasted.last(), pasted);
    }

    // A reset still pending from an older outcome does not end a newer recording, nor does one
    // overtaken by a paste touch the state afterwards.
    void generationGuard()
    {
        Rig rig;
        rig.make();
        rig.recorder.peak = 0;
        rig.press(1);
        QCOMPARE(rig.state(), noSpeech);
        rig.recorder.peak = 0.5f;
        rig.clock.advance(1);
        rig.press(0.1); // listening again; the no-speech reset falls due in 2 s
        rig.clock.advance(5);
        QVERIFY(listening(rig.state()));
        rig.press(0.1);
        QCOMPARE(rig.state(), idle);
    }

    void microphoneFailures()
    {
        Rig rig;
        rig.make();
        rig.recorder.failStart = Recorder::StartError{true, QStringLiteral("no input")};
        QSignalSpy micSpy(rig.c.get(), &DictationService::micAllowedChanged);
        rig.press(1);
        QCOMPARE(rig.state(), DictationState(DictationFailed{DictationNoMicrophone{}}));
        QVERIFY(!rig.c->micAllowed());
        rig.recorder.failStart = Recorder::StartError{false, QStringLiteral("device busy")};
        rig.clock.advance(6);
        rig.press(1);
        QCOMPARE(rig.state(), DictationState(DictationFailed{DictationError{"device busy"}}));
        rig.recorder.failStart.reset();
        rig.clock.advance(6);
        rig.press(0.1);
        QVERIFY(listening(rig.state()));
        QVERIFY(rig.c->micAllowed());
        QCOMPARE(micSpy.count(), 2);
    }

    void levelAndWords()
    {
        Rig rig;
        rig.prefs.setDictationWords({{"jason", " JSON "}, {"", "  "}});
        rig.make();
        rig.transcriber.answer = QStringLiteral("jason is nice");
        rig.press(0.1);
        rig.recorder.level(1.0f);
        QCOMPARE(rig.c->level(), 0.4f);
        rig.recorder.level(0.0f);
        QCOMPARE(rig.c->level(), 0.4f * 0.6f);
        rig.press(0.1);
        QCOMPARE(rig.c->level(), 0.f);
        QCOMPARE(rig.transcriber.lastWords, QStringList{"JSON"});
        QCOMPARE(rig.delivery.pasted, QStringList{"JSON  is nice"});
    }

    void historyOperations()
    {
        Rig rig;
        rig.make();
        rig.press(1);
        rig.transcriber.answer = QStringLiteral("second");
        rig.press(1);
        QCOMPARE(rig.c->history().first().text, QStringLiteral("second"));
        History file(rig.dir.path());
        QCOMPARE(file.load(rig.clock.now()), rig.c->history());

        const int changes = rig.changes;
        rig.c->deleteEntry(QUuid::createUuid()); // nothing matches: still written and reported
        QCOMPARE(rig.changes, changes + 1);

        const QUuid first = rig.c->history().last().id;
        rig.delivery.pasted.clear();
        rig.c->pasteAgain(QUuid::createUuid());
        rig.c->pasteAgain(first);
        rig.clock.advance(0.29);
        QVERIFY(rig.delivery.pasted.isEmpty());
        rig.clock.advance(0.01);
        QCOMPARE(rig.delivery.pasted, QStringList{"hello world"});
        QCOMPARE(rig.c->history().size(), 2);

        rig.c->deleteEntry(first);
        QCOMPARE(file.load(rig.clock.now()).size(), 1);
        rig.c->clearHistory();
        QVERIFY(rig.c->history().isEmpty());
        QVERIFY(file.load(rig.clock.now()).isEmpty());
        QCOMPARE(rig.changes, changes + 3);
    }

    // A history file that cannot be written keeps the entry in memory and still reports the
    // change; the tap's callbacks do nothing once the controller is gone.
    void unwritableHistoryAndLateCallbacks()
    {
        Rig rig;
        QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("dictation-history.json")));
        rig.make();
        rig.press(1);
        QCOMPARE(rig.c->history().size(), 1);
        QCOMPARE(rig.changes, 1);
        QCOMPARE(rig.delivery.pasted.size(), 1);

        KeyTapCallbacks callbacks = rig.taps.callbacks;
        rig.c.reset();
        callbacks.onDown();
        callbacks.onEscape();
        QCOMPARE(rig.recorder.starts, 1);
    }

    // --- preferences and the model

    void launchCheck_data()
    {
        QTest::addColumn<DictationModelState>("stored");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("reset");
        QTest::newRow("ready and complete") << DictationModelState(DictationModelReady{}) << true << false;
        QTest::newRow("ready without marker") << DictationModelState(DictationModelReady{}) << false << true;
        QTest::newRow("interrupted download") << DictationModelState(DictationModelDownloading{0.4}) << false << true;
        QTest::newRow("missing stays") << DictationModelState(DictationModelMissing{}) << false << false;
    }
    void launchCheck()
    {
        QFETCH(DictationModelState, stored);
        QFETCH(bool, complete);
        QFETCH(bool, reset);
        Rig rig;
        rig.prefs.setDictationModel(stored);
        rig.models.complete = complete;
        rig.c = std::make_unique<LocalDictation>(LocalDictation::Dependencies{
            rig.dir.path(), rig.prefs, rig.clock, rig.recorder, rig.transcriber, rig.delivery, rig.taps, rig.models,
            [&] { ++rig.changes; }});
        QCOMPARE(rig.prefs.dictationModel(), reset ? DictationModelState(DictationModelMissing{}) : stored);
        QCOMPARE(rig.prefs.dictationOn(), !reset);
        QCOMPARE(rig.changes, reset ? 1 : 0);
        QCOMPARE(rig.taps.installs, 0);
    }

    void tapFollowsPreferences()
    {
        Rig rig;
        rig.make();
        QCOMPARE(rig.taps.installs, 1);
        rig.c->applyPreferences();
        QCOMPARE(rig.taps.installs, 1); // same key: untouched

        rig.press(0.1);
        rig.prefs.setDictationHotkey(f6);
        rig.c->applyPreferences();
        QCOMPARE(rig.state(), idle); // the recording was dropped
        QCOMPARE(rig.transcriber.calls, 0);
        QCOMPARE(rig.taps.hotkey, f6);
        QCOMPARE(rig.taps.live, 1);

        rig.press(0.1);
        rig.prefs.setDictationOn(false);
        rig.c->applyPreferences();
        QCOMPARE(rig.taps.live, 0);
        QCOMPARE(rig.state(), idle);
    }

    void accessibilityRetryBacksOff()
    {
        Rig rig;
        rig.taps.refuse = true;
        rig.delivery.isTrusted = false;
        rig.make();
        QCOMPARE(rig.clock.pending(), 1);
        rig.clock.advance(2 + 4 + 8 + 16 + 32 + 60 - 0.1);
        QCOMPARE(rig.clock.dueTimes().first(), rig.clock.now().addMSecs(100)); // still waiting, now every 60 s
        rig.delivery.isTrusted = true;
        rig.taps.refuse = false;
        rig.clock.advance(0.1);
        QCOMPARE(rig.taps.live, 1);
        QCOMPARE(rig.clock.pending(), 0);

        // Switching dictation off stops a waiting retry.
        Rig off;
        off.taps.refuse = true;
        off.make();
        off.prefs.setDictationOn(false);
        off.c->applyPreferences();
        QCOMPARE(off.clock.pending(), 0);
    }

    void download_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("succeeds") << false;
        QTest::newRow("fails") << true;
    }
    void download()
    {
        QFETCH(bool, fails);
        Rig rig(false);
        if (fails)
            rig.models.failWith = QStringLiteral("404");
        rig.make();
        rig.c->applyPreferences();
        QCOMPARE(rig.models.installs, 1);
        QCOMPARE(rig.prefs.dictationModel(), DictationModelState(DictationModelDownloading{0}));
        QCOMPARE(rig.taps.installs, 0);

        // At most one progress write per 0.25 s; the first always goes through.
        rig.models.progress(0.1);
        QCoreApplication::processEvents();
        QCOMPARE(rig.prefs.dictationModel(), DictationModelState(DictationModelDownloading{0.1}));
        rig.clock.advance(0.25);
        rig.models.progress(0.2);
        QCoreApplication::processEvents();
        QCOMPARE(rig.prefs.dictationModel(), DictationModelState(DictationModelDownloading{0.1}));
        rig.clock.advance(0.01);
        rig.models.progress(0.3);
        QCoreApplication::processEvents();
        QCOMPARE(rig.prefs.dictationModel(), DictationModelState(DictationModelDownloading{0.3}));

        Q_EMIT rig.models.gate.opened();
        QCoreApplication::processEvents();
        QCOMPARE(rig.prefs.dictationModel(),
                 fails ? DictationModelState(DictationModelMissing{}) : DictationModelState(DictationModelReady{}));
        QCOMPARE(rig.prefs.dictationOn(), !fails);
        QCOMPARE(rig.taps.live, fails ? 0 : 1);

        // A late progress report writes nothing.
        rig.clock.advance(1);
        rig.models.progress(0.9);
        QCoreApplication::processEvents();
        QVERIFY(!std::holds_alternative<DictationModelDownloading>(rig.prefs.dictationModel()));
    }

    void removeModelDuringDownload()
    {
        Rig rig(false);
        rig.make();
        QCOMPARE(rig.models.installs, 1);
        rig.c->removeModel();
        QCoreApplication::processEvents(); // the cancelled install ends
        QVERIFY(rig.models.cancelled);
        QCOMPARE(rig.models.removes, 1);
        QCOMPARE(rig.transcriber.unloads, 1);
        QCOMPARE(rig.prefs.dictationModel(), DictationModelState(DictationModelMissing{}));
        QVERIFY(!rig.prefs.dictationOn());
        QCOMPARE(rig.models.installs, 1);

        Rig ready;
        ready.make();
        ready.press(0.1);
        ready.c->removeModel();
        QCOMPARE(ready.state(), idle);
        QCOMPARE(ready.taps.live, 0);
    }
};

QTEST_GUILESS_MAIN(LocalDictationTest)
#include "LocalDictationTest.moc"

#include "PreferencesStore/UserDefaultsPreferences.h"

#include "Domain/DictationJson.h"
#include "Platform/DefaultsStore.h"
#include "Platform/LoginItem.h"
#include "Support/FakeLoginItem.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &ctx, const QString &message)
{
    g_log << QString::fromLatin1(ctx.category) + QLatin1Char(' ') + message;
}

const Hotkey kHotkey{61, 0x100000, false, QStringLiteral("⌘ Right Option")};

using Check = std::function<bool(const UserDefaultsPreferences &)>;

// Every change signal, so a test can say exactly which settings were announced.
struct Spies
{
    explicit Spies(UserDefaultsPreferences &p)
        : noNotchStyle(&p, &PreferencesService::noNotchStyleChanged)
        , display(&p, &PreferencesService::displayChanged)
        , endSound(&p, &PreferencesService::endSoundChanged)
        , launchAtLogin(&p, &PreferencesService::launchAtLoginChanged)
        , dictationOn(&p, &PreferencesService::dictationOnChanged)
        , dictationHotkey(&p, &PreferencesService::dictationHotkeyChanged)
        , dictationWords(&p, &PreferencesService::dictationWordsChanged)
        , dictationModel(&p, &PreferencesService::dictationModelChanged)
    {
    }
    QStringList fired() const
    {
        QStringList names;
        const std::pair<const char *, const QSignalSpy *> all[] = {
            {"noNotchStyle", &noNotchStyle}, {"display", &display},           {"endSound", &endSound},
            {"launchAtLogin", &launchAtLogin}, {"dictationOn", &dictationOn}, {"dictationHotkey", &dictationHotkey},
            {"dictationWords", &dictationWords}, {"dictationModel", &dictationModel}};
        for (const auto &[name, spy] : all) {
            for (int i = 0; i < spy->count(); ++i)
                names << QString::fromLatin1(name);
        }
        return names;
    }
    QSignalSpy noNotchStyle, display, endSound, launchAtLogin, dictationOn, dictationHotkey, dictationWords,
        dictationModel;
};
}

Q_DECLARE_METATYPE(Check)

class UserDefaultsPreferencesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyDatabaseGivesDefaultsAndWritesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        DefaultsStore defaults(path);
        FakeLoginItem login;
        login.enabled = true; // construction does not consult the system
        UserDefaultsPreferences prefs(defaults, login);
        QCOMPARE(prefs.noNotchStyle(), NoNotchStyle::notch);
        QCOMPARE(prefs.display(), DisplayChoice(DisplayAll{}));
        QCOMPARE(prefs.endSound(), true);
        QCOMPARE(prefs.launchAtLogin(), false);
        QCOMPARE(prefs.dictationOn(), false);
        QCOMPARE(prefs.dictationHotkey(), std::nullopt);
        QVERIFY(prefs.dictationWords().isEmpty());
        QCOMPARE(prefs.dictationModel(), DictationModelState(DictationModelMissing{}));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(login.calls, 0);
    }

    void storedFormsAreReadAsTheirSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Check>("check");
        auto row = [](const char *name, const char *key, QVariant v, Check c) {
            QTest::newRow(name) << QString::fromLatin1(key) << v << c;
        };
        using P = const UserDefaultsPreferences &;
        row("style island", "prefs.noNotchStyle", QStringLiteral("island"), [](P p) { return p.noNotchStyle() == NoNotchStyle::island; });
        row("style unknown text", "prefs.noNotchStyle", QStringLiteral("Island"), [](P p) { return p.noNotchStyle() == NoNotchStyle::notch; });
        row("style not text", "prefs.noNotchStyle", 2, [](P p) { return p.noNotchStyle() == NoNotchStyle::notch; });
        row("display all", "prefs.display", QStringLiteral("all"), [](P p) { return p.display() == DisplayChoice(DisplayAll{}); });
        row("display uuid", "prefs.display", QStringLiteral("ABC-1"), [](P p) { return p.display() == DisplayChoice(DisplayOne{QStringLiteral("ABC-1")}); });
        row("display empty text", "prefs.display", QString(), [](P p) { return p.display() == DisplayChoice(DisplayOne{QString()}); });
        row("display not text", "prefs.display", true, [](P p) { return p.display() == DisplayChoice(DisplayAll{}); });
        row("end sound false", "prefs.endSound", false, [](P p) { return !p.endSound(); });
        row("end sound text", "prefs.endSound", QStringLiteral("NO"), [](P p) { return p.endSound(); });
        row("end sound number", "prefs.endSound", 0, [](P p) { return p.endSound(); });
        row("login true", "prefs.launchAtLogin", true, [](P p) { return p.launchAtLogin(); });
        row("login text", "prefs.launchAtLogin", QStringLiteral("YES"), [](P p) { return !p.launchAtLogin(); });
        row("dictation on bool", "dictation.on", true, [](P p) { return p.dictationOn(); });
        row("dictation on number", "dictation.on", 1, [](P p) { return p.dictationOn(); });
        row("dictation on text", "dictation.on", QStringLiteral("YES"), [](P p) { return p.dictationOn(); });
        row("hotkey", "dictation.hotkey", toJsonBytes(kHotkey).value(), [](P p) { return p.dictationHotkey() == kHotkey; });
        row("hotkey as text", "dictation.hotkey", QString::fromUtf8(toJsonBytes(kHotkey).value()), [](P p) { return !p.dictationHotkey(); });
        row("hotkey undecodable", "dictation.hotkey", QByteArray("{\"keyCode\":1}"), [](P p) { return !p.dictationHotkey(); });
        row("words", "dictation.words", QByteArray(R"([{"heard":"nu vek","written":"Nuvek"}])"),
            [](P p) { return p.dictationWords() == QList<DictationWord>{{QStringLiteral("nu vek"), QStringLiteral("Nuvek")}}; });
        row("words one bad", "dictation.words", QByteArray(R"([{"heard":"a","written":"b"},{"heard":1,"written":"c"}])"),
            [](P p) { return p.dictationWords().isEmpty(); });
        row("model downloading", "dictation.model", QByteArray(R"({"downloading":{"_0":0.5}})"),
            [](P p) { return p.dictationModel() == DictationModelState(DictationModelDownloading{0.5}); });
        row("model two keys", "dictation.model", QByteArray(R"({"missing":{},"ready":{}})"),
            [](P p) { return p.dictationModel() == DictationModelState(DictationModelMissing{}); });
    }
    void storedFormsAreReadAsTheirSettings()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(Check, check);
        DefaultsStore defaults{QString()};
        defaults.setValue(key, stored);
        FakeLoginItem login;
        UserDefaultsPreferences prefs(defaults, login);
        QVERIFY(check(prefs));
    }

    void everySettingIsWrittenInItsStoredForm()
    {
        DefaultsStore defaults{QString()};
        FakeLoginItem login;
        UserDefaultsPreferences prefs(defaults, login);
        prefs.setNoNotchStyle(NoNotchStyle::hidden);
        prefs.setDisplay(DisplayOne{QStringLiteral("D1")});
        prefs.setEndSound(false);
        prefs.setLaunchAtLogin(true);
        prefs.setDictationOn(true);
        prefs.setDictationHotkey(kHotkey);
        prefs.setDictationWords({{QStringLiteral("a"), QStringLiteral("b")}});
        prefs.setDictationModel(DictationModelReady{});
        QCOMPARE(defaults.objectForKey(QStringLiteral("prefs.noNotchStyle")), QVariant(QStringLiteral("hidden")));
        QCOMPARE(defaults.objectForKey(QStringLiteral("prefs.display")), QVariant(QStringLiteral("D1")));
        QCOMPARE(defaults.objectForKey(QStringLiteral("prefs.endSound")), QVariant(false));
        QCOMPARE(defaults.objectForKey(QStringLiteral("prefs.launchAtLogin")), QVariant(true));
        QCOMPARE(defaults.objectForKey(QStringLiteral("dictation.on")), QVariant(true));
        QCOMPARE(defaults.dataForKey(QStringLiteral("dictation.hotkey")), toJsonBytes(kHotkey).value());
        QCOMPARE(defaults.dataForKey(QStringLiteral("dictation.words")), QByteArray(R"([{"heard":"a","written":"b"}])"));
        QCOMPARE(defaults.dataForKey(QStringLiteral("dictation.model")), QByteArray(R"({"ready":{}})"));
        prefs.setDisplay(DisplayAll{});
        QCOMPARE(defaults.objectForKey(QStringLiteral("prefs.display")), QVariant(QStringLiteral("all")));
        prefs.setDictationHotkey(std::nullopt);
        QVERIFY(!defaults.objectForKey(QStringLiteral("dictation.hotkey")).isValid());
    }

    void onlyARealChangeNotifiesButEveryAssignmentWrites()
    {
        DefaultsStore defaults{QString()};
        FakeLoginItem login;
        UserDefaultsPreferences prefs(defaults, login);
        Spies spies(prefs);
        prefs.setEndSound(true); // unchanged: written, not announced
        QCOMPARE(defaults.objectForKey(QStringLiteral("prefs.endSound")), QVariant(true));
        prefs.setDictationModel(DictationModelDownloading{0.5});
        prefs.setDictationModel(DictationModelDownloading{0.5});
        prefs.setDictationModel(DictationModelDownloading{0.25});
        // An in-place change always announces, even when it changes nothing.
        prefs.modifyDictationWords([](QList<DictationWord> &) {});
        prefs.modifyDictationWords([](QList<DictationWord> &w) { w.append({QStringLiteral("x"), QStringLiteral("y")}); });
        QCOMPARE(spies.fired(), (QStringList{"dictationWords", "dictationWords", "dictationModel", "dictationModel"}));
        QCOMPARE(prefs.dictationWords().size(), 1);
        QCOMPARE(defaults.dataForKey(QStringLiteral("dictation.words")), QByteArray(R"([{"heard":"x","written":"y"}])"));
    }

    void nonFiniteModelFractionRemovesItsKey()
    {
        DefaultsStore defaults{QString()};
        FakeLoginItem login;
        UserDefaultsPreferences prefs(defaults, login);
        prefs.setDictationModel(DictationModelReady{});
        prefs.setDictationModel(DictationModelDownloading{std::nan("")});
        QVERIFY(!defaults.objectForKey(QStringLiteral("dictation.model")).isValid());
    }

    void reloadAnnouncesOnlyWhatChanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        DefaultsStore mine(path);
        FakeLoginItem login;
        UserDefaultsPreferences prefs(mine, login);
        prefs.setDictationOn(true);
        prefs.setNoNotchStyle(NoNotchStyle::island);

        DefaultsStore other(path); // the other instance
        other.setValue(QStringLiteral("prefs.endSound"), false);
        other.setValue(QStringLiteral("prefs.noNotchStyle"), QStringLiteral("island")); // same as ours
        Spies spies(prefs);
        prefs.reload();
        QCOMPARE(spies.fired(), QStringList{"endSound"});
        QCOMPARE(prefs.endSound(), false);

        // A key deleted elsewhere reverts to its default, which is written back.
        other.reload();
        other.remove(QStringLiteral("dictation.on"));
        other.setValue(QStringLiteral("prefs.noNotchStyle"), QStringLiteral("bogus"));
        prefs.reload();
        QCOMPARE(spies.fired(), (QStringList{"noNotchStyle", "endSound", "dictationOn"}));
        QCOMPARE(prefs.dictationOn(), false);
        QCOMPARE(DefaultsStore(path).objectForKey(QStringLiteral("dictation.on")), QVariant(false));
        QCOMPARE(DefaultsStore(path).objectForKey(QStringLiteral("prefs.noNotchStyle")), QVariant(QStringLiteral("notch")));
    }

    void launchAtLoginFollowsTheSystemAndRevertsOnFailure()
    {
        DefaultsStore defaults{QString()};
        FakeLoginItem login;
        UserDefaultsPreferences prefs(defaults, login);
        prefs.setLaunchAtLogin(true);
        QVERIFY(login.enabled);
        // Removed elsewhere: assigning true again registers it again.
        login.enabled = false;
        prefs.setLaunchAtLogin(true);
        QVERIFY(login.enabled);
        QCOMPARE(login.calls, 2);

        login.failWith = QStringLiteral("secret detail");
        QList<bool> heard; // what observers read at each notification
        connect(&prefs, &PreferencesService::launchAtLoginChanged, this, [&] { heard.append(prefs.launchAtLogin()); });
        g_log.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        prefs.setLaunchAtLogin(false);
        qInstallMessageHandler(previous);
        QCOMPARE(login.calls, 3); // the revert does not call the system again
        QCOMPARE(prefs.launchAtLogin(), true);
        QCOMPARE(defaults.objectForKey(QStringLiteral("prefs.launchAtLogin")), QVariant(true));
        QCOMPARE(g_log, QStringList{"app.nuvek.preferences Launch at login failed: <private>"});
        // Observers see the change to false, then the fall back to the system's true.
        QCOMPARE(heard, (QList<bool>{false, true}));
        heard.clear();
        prefs.modifyLaunchAtLogin([](bool &on) { on = false; });
        QCOMPARE(heard, (QList<bool>{false, true}));
        QCOMPARE(login.calls, 4);
    }

    void launchAtLoginWritesAndRemovesTheAutostartEntry()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        DefaultsStore defaults{QString()};
        AutostartLoginItem login(QStringLiteral("/usr/bin/nuvek"));
        UserDefaultsPreferences prefs(defaults, login);
        prefs.setLaunchAtLogin(true);
        QVERIFY(QFile::exists(login.entryPath()));
        prefs.setLaunchAtLogin(false);
        QVERIFY(!QFile::exists(login.entryPath()));
    }
};

QTEST_GUILESS_MAIN(UserDefaultsPreferencesTest)
#include "UserDefaultsPreferencesTest.moc"

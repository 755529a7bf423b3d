#include "Nuvek/SettingsCopy.h"
#include "Platform/DefaultsStore.h"
#include "Support/FakeCalendarService.h"
#include "Support/FakeInstanceRegistry.h"
#include "Support/FakeNotificationBus.h"
#include "Support/UnreadableFile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using Kind = SettingsMessageKind;
using Action = SettingsCopy::SettingsAction;
using MaybeAction = std::optional<Action>;
using Words = std::optional<QString>;

Q_DECLARE_METATYPE(MaybeAction)

namespace {

// One process of the program: its bus, its registry and its messages, sharing a data folder.
struct Process
{
    Process(FakeNotificationHub &hub, FakeInstanceHub &instances, const QString &dataFolder)
        : bus(hub)
        , registry(instances)
        , messages(bus, registry, dataFolder, {[this](const QStringList &arguments) {
                       started << arguments;
                       return true;
                   }})
    {
    }
    FakeNotificationBus bus;
    FakeInstanceRegistry registry;
    InstanceMessages messages;
    QList<QStringList> started;
};

QString name(Kind kind)
{
    return settingsNotificationName(kind);
}

}

class MessagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_notch = std::make_unique<Process>(m_hub, m_instances, m_dir->path());
        QVERIFY(m_notch->messages.registerInstance(false));
    }
    void cleanup()
    {
        m_settings.reset();
        m_notch.reset();
    }

    void wireNames()
    {
        // The names travel between builds of the program: they are fixed.
        const QStringList expected = {"show", "ready", "action", "changed", "dictation", "tour", "export",
                                      "deleteScreenTime", "checkForUpdates", "feedback", "dictationRemove",
                                      "dictationDelete", "dictationClear", "dictationPaste", "closeSignInTab",
                                      "callControls"};
        for (int i = 0; i < expected.size(); ++i) {
            const auto kind = Kind(i);
            QCOMPARE(rawValue(kind), expected.at(i));
            QCOMPARE(settingsMessageKindFromRaw(expected.at(i)), std::optional(kind));
        }
        QCOMPARE(settingsMessageKindFromRaw("exportData"), std::nullopt);
        QCOMPARE(settingsMessageKindFromRaw("Export"), std::nullopt);
        QCOMPARE(name(Kind::exportData), QStringLiteral("app.nuvek.Nuvek.settings.export"));
    }

    void roleAndLaunchPage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("settingsMode");
        QTest::addColumn<std::optional<SettingsPage>>("page");
        QTest::newRow("plain launch") << QStringList{"nuvek"} << false << std::optional<SettingsPage>();
        QTest::newRow("no arguments at all") << QStringList{} << false << std::optional<SettingsPage>();
        QTest::newRow("settings alone") << QStringList{"nuvek", "--settings"} << true << std::optional<SettingsPage>();
        QTest::newRow("settings About") << QStringList{"nuvek", "--settings", "About"} << true
                                        << std::optional(SettingsPage::about);
        QTest::newRow("option anywhere") << QStringList{"nuvek", "x", "--settings", "y", "Sessions"} << true
                                         << std::optional(SettingsPage::sessions);
        QTest::newRow("names no page") << QStringList{"nuvek", "--settings", "Privacy"} << true
                                       << std::optional<SettingsPage>();
        QTest::newRow("page names match exactly") << QStringList{"nuvek", "--settings", "about"} << true
                                                  << std::optional<SettingsPage>();
        QTest::newRow("one dash") << QStringList{"nuvek", "-settings", "General"} << false
                                  << std::optional(SettingsPage::general);
        QTest::newRow("only containing it") << QStringList{"nuvek", "--settings=About"} << false
                                            << std::optional<SettingsPage>();
    }
    void roleAndLaunchPage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, settingsMode);
        QFETCH(std::optional<SettingsPage>, page);
        QCOMPARE(SettingsCopy::isSettingsMode(arguments), settingsMode);
        QCOMPARE(SettingsCopy::launchPage(arguments), page);
    }

    void handOffLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<MaybeAction>("action");
        QTest::newRow("kind") << "export" << MaybeAction(Action{Kind::exportData, {}});
        QTest::newRow("kind and argument") << "dictationDelete 1B4E28BA-2FA1-11D2-883F-0016D3CCA427"
                                           << MaybeAction(Action{Kind::dictationDelete,
                                                                 Words("1B4E28BA-2FA1-11D2-883F-0016D3CCA427")});
        QTest::newRow("two spaces keep one in the argument")
            << "dictationDelete  1B4E28BA-2FA1-11D2-883F-0016D3CCA427"
            << MaybeAction(Action{Kind::dictationDelete, Words(" 1B4E28BA-2FA1-11D2-883F-0016D3CCA427")});
        QTest::newRow("argument with spaces") << "dictationPaste a b " << MaybeAction(Action{Kind::dictationPaste, Words("a b ")});
        QTest::newRow("leading spaces skipped") << "   tour" << MaybeAction(Action{Kind::tour, {}});
        QTest::newRow("nothing after the space") << "feedback " << MaybeAction(Action{Kind::feedback, {}});
        QTest::newRow("empty") << "" << MaybeAction();
        QTest::newRow("spaces only") << "    " << MaybeAction();
        QTest::newRow("unknown kind") << "format disk" << MaybeAction();
        QTest::newRow("case matters") << "Export" << MaybeAction();
        QTest::newRow("a line end is part of the word") << "export\n" << MaybeAction();
        QTest::newRow("tab is no separator") << "export\tx" << MaybeAction();
    }
    void handOffLines()
    {
        QFETCH(QString, text);
        QFETCH(MaybeAction, action);
        QCOMPARE(SettingsCopy::parseSettingsAction(text), action);
        if (action)
            QCOMPARE(SettingsCopy::parseSettingsAction(SettingsCopy::settingsActionText(action->kind, action->argument)),
                     action);
    }

    // Through the file: what is performed and what stays behind.
    void readingTheHandOffFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("performed");
        QTest::newRow("an action") << QByteArray("deleteScreenTime") << true;
        QTest::newRow("an action with an argument") << QByteArray("dictationPaste x") << true;
        QTest::newRow("unknown kind stays") << QByteArray("wipe") << false;
        QTest::newRow("empty file stays") << QByteArray() << false;
        QTest::newRow("spaces only stay") << QByteArray("   ") << false;
        QTest::newRow("not UTF-8 stays") << QByteArray("tour \xff\xfe") << false;
        QTest::newRow("oversized stays") << QByteArray("export ") + QByteArray(5000, 'x') << false;
    }
    void readingTheHandOffFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, performed);
        const QString path = m_notch->messages.settingsActionFile();
        QCOMPARE(path, m_dir->filePath("settings-action"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        int calls = 0;
        m_notch->messages.readPendingSettingsAction([&](Kind, std::optional<QString>) { ++calls; });
        QCOMPARE(calls, performed ? 1 : 0);
        QCOMPARE(QFile::exists(path), !performed);
        // Without a file nothing happens.
        QFile::remove(path);
        m_notch->messages.readPendingSettingsAction([&](Kind, std::optional<QString>) { ++calls; });
        QCOMPARE(calls, performed ? 1 : 0);
    }

    // Something in the file's place that cannot be read is left as it is, and nothing is
    // performed; a named pipe is not waited on.
    void anUnreadableHandOffFileStays_data() { UnreadableFile::addRows(); }
    void anUnreadableHandOffFileStays()
    {
        QFETCH(UnreadableFile::Way, way);
        SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way);
        const QString path = m_notch->messages.settingsActionFile();
        QVERIFY(UnreadableFile::make(path, way, "deleteScreenTime"));
        const QStringList before = UnreadableFile::snapshot(m_dir->path());
        std::atomic<int> calls = 0;
        {
            UnreadableFile::PermissionsHold hold;
            QVERIFY(hold.ok());
            auto reading = std::async(std::launch::async, [&] {
                m_notch->messages.readPendingSettingsAction([&](Kind, std::optional<QString>) { ++calls; });
            });
            if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                // Let a reader waiting for a writer go (it then reads to the end) before failing.
                if (const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                    ::close(writer);
                reading.wait();
                QFAIL("reading the hand-off file waited");
            }
        }
        QCOMPARE(calls.load(), 0);
        QCOMPARE(UnreadableFile::snapshot(m_dir->path()), before);
        QVERIFY(UnreadableFile::remove(path));
    }

    void actionsTravelFromTheSettingsInstance()
    {
        startSettings();
        QList<Action> performed;
        m_notch->messages.performSettingsActions(
            [&](Kind kind, std::optional<QString> argument) { performed << Action{kind, argument}; });

        m_settings->messages.sendSettingsAction(Kind::exportData, std::nullopt, true);
        QCOMPARE(readFile(m_settings->messages.settingsActionFile()), QByteArray("export"));
        QTRY_COMPARE(performed, QList<Action>{(Action{Kind::exportData, {}})});
        QVERIFY(!QFile::exists(m_notch->messages.settingsActionFile()));
        QCOMPARE(m_settings->registry.requests, QStringList{"activate " + m_notch->registry.id()});

        // Two writes before a read: the first `action` performs the second write, the second
        // `action` finds no file.
        m_settings->messages.sendSettingsAction(Kind::dictationDelete, QStringLiteral("A"), false);
        m_settings->messages.sendSettingsAction(Kind::deleteScreenTime, std::nullopt, false);
        QTRY_COMPARE(performed.size(), 2);
        QTest::qWait(20);
        QCOMPARE(performed.last(), (Action{Kind::deleteScreenTime, {}}));
        QCOMPARE(performed.size(), 2);
        QCOMPARE(m_settings->registry.requests.size(), 1); // no activation asked
    }

    // The notch instance installs its handlers over the first turns of its launch; what the
    // settings instance says meanwhile waits for them: the newest message of each kind.
    void messagesBeforeTheirHandlersWaitForThem()
    {
        startSettings();
        m_settings->messages.postSettingsMessage(Kind::ready);
        m_settings->messages.postSettingsMessage(Kind::changed, QStringLiteral("first"));
        m_settings->messages.postSettingsMessage(Kind::changed, QStringLiteral("second"));
        m_settings->messages.sendSettingsAction(Kind::tour, std::nullopt, false);
        QTest::qWait(20);

        QList<std::optional<QString>> changed;
        int ready = 0;
        QList<Action> performed;
        m_notch->messages.observeSettingsMessage(Kind::changed, [&](std::optional<QString> object) { changed << object; });
        m_notch->messages.observeSettingsMessage(Kind::ready, [&](auto) { ++ready; });
        m_notch->messages.performSettingsActions(
            [&](Kind kind, std::optional<QString> argument) { performed << Action{kind, argument}; });
        QCOMPARE(ready, 0); // not inside the step that installs them
        QTRY_COMPARE(performed, QList<Action>{(Action{Kind::tour, {}})});
        QCOMPARE(ready, 1);
        QCOMPARE(changed, QList<std::optional<QString>>{QStringLiteral("second")});
        // Later ones reach them as they come, once each.
        m_settings->messages.postSettingsMessage(Kind::changed);
        QTRY_COMPARE(changed.size(), 2);
        QTest::qWait(20);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(ready, 1);
    }

    // Held (the notch instance's launch, either role's quit), a message waits, the newest of each
    // kind, also where its handler is there; released, each reaches its handlers once, on a later
    // turn. Held again, what comes waits for good.
    void heldMessagesWaitForTheRelease()
    {
        startSettings();
        int ready = 0;
        QList<std::optional<QString>> changed;
        m_notch->messages.observeSettingsMessage(Kind::ready, [&](auto) { ++ready; });
        m_notch->messages.holdMessages();
        m_settings->messages.postSettingsMessage(Kind::ready);
        m_settings->messages.postSettingsMessage(Kind::changed, QStringLiteral("first"));
        m_settings->messages.postSettingsMessage(Kind::changed, QStringLiteral("second"));
        m_notch->messages.observeSettingsMessage(Kind::changed, [&](std::optional<QString> object) { changed << object; });
        QTest::qWait(20);
        QCOMPARE(ready, 0);
        QVERIFY(changed.isEmpty());

        m_notch->messages.releaseMessages();
        QCOMPARE(ready, 0);
        QTRY_COMPARE(ready, 1);
        QTRY_COMPARE(changed, QList<std::optional<QString>>{QStringLiteral("second")});

        m_notch->messages.holdMessages();
        m_settings->messages.postSettingsMessage(Kind::ready);
        QTest::qWait(20);
        QCOMPARE(ready, 1);
    }

    void anActionFromAnotherProgramIsNotPerformed()
    {
        int performed = 0;
        m_notch->messages.performSettingsActions([&](Kind, std::optional<QString>) { ++performed; });
        Process intruder(m_hub, m_instances, m_dir->path());
        intruder.bus.runsThisProgram = false;
        intruder.messages.sendSettingsAction(Kind::deleteScreenTime, std::nullopt, false);
        QTest::qWait(20);
        QCOMPARE(performed, 0);
        QVERIFY(QFile::exists(m_notch->messages.settingsActionFile()));
    }

    void openingAPageStartsASettingsInstanceOnlyWhenNoneRuns_data()
    {
        QTest::addColumn<std::optional<SettingsPage>>("page");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("object");
        QTest::newRow("no page") << std::optional<SettingsPage>() << QStringList{"--settings"} << Words();
        QTest::newRow("About") << std::optional(SettingsPage::about) << QStringList{"--settings", "About"}
                               << Words("About");
    }
    void openingAPageStartsASettingsInstanceOnlyWhenNoneRuns()
    {
        QFETCH(std::optional<SettingsPage>, page);
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QString>, object);
        m_notch->messages.openSettingsPage(page);
        QCOMPARE(m_notch->started, QList<QStringList>{arguments});
        QVERIFY(m_notch->bus.posted.isEmpty());

        startSettings();
        QList<std::optional<QString>> shown;
        m_settings->messages.observeSettingsMessage(Kind::show, [&](std::optional<QString> o) { shown << o; });
        QSignalSpy activated(&m_settings->messages, &InstanceMessages::activationRequested);
        m_notch->messages.openSettingsPage(page);
        QCOMPARE(m_notch->started.size(), 1);
        QTRY_COMPARE(shown, QList<std::optional<QString>>{object});
        QTRY_COMPARE(activated.size(), 1);
    }

    void readyIsAnsweredWithShowWithoutAPage()
    {
        // Nobody to answer: nothing.
        m_notch->messages.showRunningSettings();
        QVERIFY(m_notch->bus.posted.isEmpty());

        startSettings();
        m_notch->messages.observeSettingsMessage(Kind::ready, [this](auto) { m_notch->messages.showRunningSettings(); });
        QList<std::optional<QString>> shown;
        m_settings->messages.observeSettingsMessage(Kind::show, [&](std::optional<QString> o) { shown << o; });
        QSignalSpy activated(&m_settings->messages, &InstanceMessages::activationRequested);
        m_settings->messages.postSettingsMessage(Kind::ready);
        QTRY_COMPARE(shown, QList<std::optional<QString>>{std::nullopt});
        QTRY_COMPARE(activated.size(), 1);
    }

    void changesAreAnnounced()
    {
        startSettings();
        DefaultsStore defaults(QString{});
        FakeCalendarService calendar;
        m_settings->messages.observeDefaultsChanges(defaults, calendar);
        m_notch->messages.trackAccountChanges(calendar);
        int changed = 0;
        m_notch->messages.observeSettingsMessage(Kind::changed, [&](auto) { ++changed; });

        defaults.setValue("prefs.endSound", false);
        defaults.remove("prefs.display");
        QTRY_COMPARE(changed, 2);
        calendar.setAccounts({}); // both instances announce an account change
        QTRY_COMPARE(changed, 4);
    }

    void theNotchInstanceEndsTheOthersAtQuit()
    {
        startSettings();
        QSignalSpy quit(&m_settings->messages, &InstanceMessages::quitRequested);
        QCOMPARE(m_notch->messages.otherInstances(), QStringList{m_settings->registry.id()});
        QCOMPARE(m_settings->messages.otherInstances(), QStringList{m_notch->registry.id()});
        // A second settings launch is refused its role, and its quit ends nobody.
        Process second(m_hub, m_instances, m_dir->path());
        QVERIFY(!second.messages.registerInstance(true));
        second.messages.terminateOtherInstances();
        QCOMPARE(second.registry.requests, QStringList());

        m_notch->messages.terminateOtherInstances();
        QTRY_COMPARE(quit.size(), 1);
    }

private:
    void startSettings()
    {
        m_settings = std::make_unique<Process>(m_hub, m_instances, m_dir->path());
        QVERIFY(m_settings->messages.registerInstance(true));
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    FakeNotificationHub m_hub;
    FakeInstanceHub m_instances;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Process> m_notch;
    std::unique_ptr<Process> m_settings;
};

QTEST_GUILESS_MAIN(MessagesTest)
#include "MessagesTest.moc"

#include "ActivityMonitor/BrowserAccess.h"
#include "DesignSystem/AccessRow.h"
#include "GoogleCalendar/BrowserCallback.h"
#include "Nuvek/AccessItems.h"
#include "Nuvek/SettingsCopy.h"
#include "Nuvek/SettingsInstance.h"
#include "Platform/DefaultsStore.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "SettingsFeature/SettingsView.h"
#include "SettingsFeature/SettingsWindowController.h"
#include "Support/CapturedMessages.h"
#include "Support/FakeInstanceRegistry.h"
#include "Support/FakeLoginItem.h"
#include "Support/FakeNetworkMonitor.h"
#include "Support/FakeNotificationBus.h"
#include "Support/FakeSecretStore.h"
#include "Support/FakeSleepMonitor.h"
#include "Support/ManualClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include "Platform/Network/QtHttpTransport.h"
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Kind = SettingsMessageKind;

namespace {

QAbstractButton *button(QWidget *window, const QString &text)
{
    const auto buttons = window->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

}

// The settings instance in this process, the notch instance beside it on fake buses.
class SettingsInstanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<DefaultsStore>(m_dir->filePath("defaults.json"));
        m_settingsBus = std::make_unique<FakeNotificationBus>(m_hub);
        m_settingsRegistry = std::make_unique<FakeInstanceRegistry>(m_instances);
        m_messages = std::make_unique<InstanceMessages>(*m_settingsBus, *m_settingsRegistry, m_dir->path());
        QVERIFY(m_messages->registerInstance(true));
        m_browser = std::make_unique<BrowserCallback>(*m_settingsBus, m_clock, BrowserCallback::Options{});

        m_notchBus = std::make_unique<FakeNotificationBus>(m_hub);
        m_notchRegistry = std::make_unique<FakeInstanceRegistry>(m_instances);
        m_notch = std::make_unique<InstanceMessages>(*m_notchBus, *m_notchRegistry, m_dir->path());
        QVERIFY(m_notch->registerInstance(false));
        m_notchMessages.clear();
        for (Kind kind : {Kind::ready, Kind::changed, Kind::action})
            m_notch->observeSettingsMessage(kind, [this, kind](auto) { m_notchMessages << rawValue(kind); });
        m_quits = 0;
    }
    void cleanup()
    {
        m_instance.reset();
        m_notch.reset();
        m_notchRegistry.reset();
        m_notchBus.reset();
        m_browser.reset();
        m_messages.reset();
        m_settingsRegistry.reset();
        m_settingsBus.reset();
    }

    void opensAtTheLaunchPageThenTellsItIsReady_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<SettingsPage>("page");
        QTest::newRow("no page") << QStringList{"nuvek", "--settings"} << SettingsPage::general;
        QTest::newRow("About") << QStringList{"nuvek", "--settings", "About"} << SettingsPage::about;
        QTest::newRow("no such page") << QStringList{"nuvek", "--settings", "Privacy"} << SettingsPage::general;
    }
    void opensAtTheLaunchPageThenTellsItIsReady()
    {
        QFETCH(QStringList, arguments);
        QFETCH(SettingsPage, page);
        start(arguments);
        QWidget *window = m_instance->window().window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(m_instance->window().view()->page(), std::optional(page));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Nuvek Settings"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("app.nuvek.Nuvek.Settings"));
        QVERIFY(!m_notchMessages.contains("ready")); // not before the next turn
        QTRY_COMPARE(m_notchMessages, QStringList{"ready"});
    }

    // The calendar section offers a sign-in only where the build has a client identifier.
    void calendarSectionFollowsTheBuildsSignIn_data()
    {
        QTest::addColumn<QString>("clientID");
        QTest::addColumn<bool>("offered");
        QTest::newRow("without a client identifier") << QString() << false;
        QTest::newRow("with one") << QStringLiteral("1234-abc.apps.googleusercontent.com") << true;
    }
    void calendarSectionFollowsTheBuildsSignIn()
    {
        QFETCH(QString, clientID);
        QFETCH(bool, offered);
        start({"nuvek", "--settings"}, {}, clientID);
        QWidget *window = m_instance->window().window();
        QVERIFY(window);
        QCOMPARE(button(window, QStringLiteral("Connect Google account\u2026")) != nullptr, offered);
        bool unavailable = false;
        for (QLabel *label : window->findChildren<QLabel *>())
            unavailable |= label->isVisible() && label->text() == QStringLiteral("Not available in this build");
        QCOMPARE(unavailable, !offered);
    }

    void showMessagesChooseThePage()
    {
        const CapturedMessages log;
        start({"nuvek", "--settings", "About"});
        m_notch->postSettingsMessage(Kind::show, QStringLiteral("Sessions"));
        QTRY_COMPARE(m_instance->window().view()->page(), std::optional(SettingsPage::sessions));
        // Without a page (or with one that names none) the window keeps its page.
        m_notch->postSettingsMessage(Kind::show, QStringLiteral("sessions"));
        m_notch->postSettingsMessage(Kind::show);
        QTest::qWait(20);
        QCOMPARE(m_instance->window().view()->page(), std::optional(SettingsPage::sessions));
        m_instance->window().window()->hide();
        m_notch->postSettingsMessage(Kind::show);
        QTRY_VERIFY(m_instance->window().window()->isVisible());
        // The log tells the page once when the window opens and once per turn to a page; a show
        // without one (as the notch instance answers `ready`) says nothing.
        QCOMPARE(log.of(QStringLiteral("app.nuvek.settings")),
                 QStringList({"settings window shows About", "settings window shows Sessions"}));
    }

    // Messages of the notch instance still on their way when the settings instance goes (its
    // window first) reach nothing of it.
    void messagesAfterTheInstanceWentReachNothing()
    {
        start({"nuvek", "--settings"});
        for (Kind kind : {Kind::show, Kind::changed, Kind::dictation})
            m_notch->postSettingsMessage(kind, QStringLiteral("About"));
        m_instance.reset();
        const CapturedMessages log;
        QTest::qWait(20);
        QCOMPARE(log.of(QStringLiteral("app.nuvek.settings")), QStringList());
        // A new instance hears them again.
        start({"nuvek", "--settings"});
        m_notch->postSettingsMessage(Kind::show, QStringLiteral("About"));
        QTRY_COMPARE(m_instance->window().view()->page(), std::optional(SettingsPage::about));
    }

    void windowActionsGoToTheNotchInstance_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("activates");
        QTest::addColumn<bool>("quits");
        QTest::newRow("tour") << "About" << "Welcome Tour" << "tour" << true << true;
        QTest::newRow("feedback") << "About" << "Send Feedback…" << "feedback" << true << false;
        QTest::newRow("export") << "General" << "Export…" << "export" << true << false;
        QTest::newRow("delete screen time") << "General" << "Delete…" << "deleteScreenTime" << false << false;
    }
    void windowActionsGoToTheNotchInstance()
    {
        QFETCH(QString, page);
        QFETCH(QString, button);
        QFETCH(QString, action);
        QFETCH(bool, activates);
        QFETCH(bool, quits);
        start({"nuvek", "--settings", page});
        QWidget *window = m_instance->window().window();
        QAbstractButton *target = ::button(window, button);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
        if (action == QLatin1String("deleteScreenTime")) {
            QMessageBox *confirm = nullptr;
            QTRY_VERIFY((confirm = window->findChild<QMessageBox *>()));
            QTest::mouseClick(::button(confirm, "Delete"), Qt::LeftButton);
        }
        QFile file(m_messages->settingsActionFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), action.toUtf8());
        QTRY_VERIFY(m_notchMessages.contains("action"));
        QCOMPARE(m_settingsRegistry->requests,
                 activates ? QStringList{"activate " + m_notchRegistry->id()} : QStringList());
        QCOMPARE(m_quits, quits ? 1 : 0);
    }

    // The browser row's buttons have the call-controls guide run by the notch instance, which
    // holds the browser bridge; without one the window says so. Once the notch instance tells of
    // a change, the row shows what the guide found.
    void browserRowHandsTheGuideToTheNotchInstance_data()
    {
        QTest::addColumn<std::optional<bool>>("remembered"); // the notch instance's last answer
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("notchRuns");
        const std::optional<bool> none;
        QTest::newRow("not asked") << none << "Allow…" << true;
        QTest::newRow("needs setup") << std::optional<bool>(true) << "Set up…" << true;
        QTest::newRow("refused") << std::optional<bool>(false) << "Open Settings" << true;
        QTest::newRow("not asked, no notch instance") << none << "Allow…" << false;
        QTest::newRow("refused, no notch instance") << std::optional<bool>(false) << "Open Settings" << false;
    }
    void browserRowHandsTheGuideToTheNotchInstance()
    {
        QFETCH(std::optional<bool>, remembered);
        QFETCH(QString, button);
        QFETCH(bool, notchRuns);
        const QString chrome = QStringLiteral("com.google.Chrome");
        // Chromium is installed (a program of that name on the path) and the default browser.
        QTemporaryDir bin;
        QFile program(bin.filePath("chromium"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());
        const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
        if (remembered)
            m_defaults->setValue(BrowserAccess::rememberedKey(chrome), *remembered);
        if (!notchRuns)
            m_notchRegistry->leave();

        BrowserAccess browsers(nullptr, *m_defaults, m_clock);
        start({"nuvek", "--settings"}, [&](std::function<void(const QString &)> setUpCallControls) {
            AccessServices services;
            services.browsers = &browsers;
            services.defaultBrowser = chrome;
            services.defaults = m_defaults.get();
            services.setUpCallControlsElsewhere = std::move(setUpCallControls);
            return makeAccessItems(services);
        });
        QWidget *window = m_instance->window().window();
        AccessRow *row = nullptr;
        for (AccessRow *r : window->findChildren<AccessRow *>())
            row = r->item().name == QLatin1String("Chromium") ? r : row;
        QVERIFY(row);
        QTRY_VERIFY(row->button()->isVisible());
        QCOMPARE(row->button()->text(), button);
        QTest::mouseClick(row->button(), Qt::LeftButton);

        QFile file(m_messages->settingsActionFile());
        if (!notchRuns) {
            QMessageBox *note = nullptr;
            QTRY_VERIFY((note = window->findChild<QMessageBox *>()));
            QCOMPARE(note->text(), QStringLiteral("Start Nuvek to set up call controls."));
            QCOMPARE(note->informativeText(), QStringLiteral("The setup guide runs in Nuvek itself, which is not running "
                                                             "now. Start Nuvek, then try again here."));
            QVERIFY(!file.exists());
            return;
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("callControls com.google.Chrome"));
        QTRY_VERIFY(m_notchMessages.contains("action"));
        QCOMPARE(m_settingsRegistry->requests, QStringList()); // the guide comes up without the focus

        // The guide found call controls working; the notch instance tells of the change.
        DefaultsStore other(m_defaults->filePath());
        QVERIFY(other.setValue(BrowserAccess::rememberedKey(chrome), true));
        QVERIFY(other.setValue(QStringLiteral("meetScripting.") + chrome, true));
        m_notch->postSettingsMessage(Kind::changed);
        QTRY_VERIFY((m_clock.advance(1), row->statusLabel()->isVisible()));
        QCOMPARE(row->statusLabel()->text(), QStringLiteral("Allowed"));
    }

    void followsTheOtherInstance()
    {
        start({"nuvek", "--settings"});
        QTRY_VERIFY(m_notchMessages.contains("ready"));
        m_notchMessages.clear();

        // A preference written here is announced.
        m_instance->preferences().setEndSound(false);
        QTRY_COMPARE(m_notchMessages, QStringList{"changed"});

        // What the notch instance changed is read again: the accounts on `changed`, ...
        DefaultsStore other(m_defaults->filePath());
        QVERIFY(other.setValue("calendar.accounts", QVariantList{"ada@example.com"}));
        m_notch->postSettingsMessage(Kind::changed);
        QTRY_COMPARE(m_instance->calendar().accounts().size(), 1);
        // ... and the preferences on `dictation`.
        QVERIFY(other.setValue("prefs.endSound", true));
        m_notch->postSettingsMessage(Kind::dictation);
        QTRY_VERIFY(m_instance->preferences().endSound());

        // The other instance asks to come to the front, or to quit.
        m_instance->window().window()->hide();
        m_notchRegistry->activate(m_settingsRegistry->id());
        QTRY_VERIFY(m_instance->window().window()->isVisible());
        m_notchRegistry->quit(m_settingsRegistry->id());
        QTRY_COMPARE(m_quits, 1);
    }

private:
    void start(const QStringList &arguments, decltype(SettingsInstanceDeps::makeAccessItems) makeAccessItems = {},
               const QString &googleClientID = QString())
    {
        m_instance = startSettingsInstance(SettingsInstanceDeps{
            *m_messages,
            m_clock,
            *m_defaults,
            m_loginItem,
            GoogleCalendarDependencies{m_clock, *m_defaults, m_secrets, *m_browser, m_sleep, m_network, m_networkAccess},
            googleClientID,
            std::move(makeAccessItems),
            [](const QUrl &) { return true; },
            arguments,
            [this] { ++m_quits; },
        });
    }

    ManualClock m_clock;
    FakeNotificationHub m_hub;
    FakeInstanceHub m_instances;
    FakeLoginItem m_loginItem;
    FakeSecretStore m_secrets;
    FakeSleepMonitor m_sleep;
    FakeNetworkMonitor m_network;
    QtHttpTransport m_networkAccess;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DefaultsStore> m_defaults;
    std::unique_ptr<FakeNotificationBus> m_settingsBus, m_notchBus;
    std::unique_ptr<FakeInstanceRegistry> m_settingsRegistry, m_notchRegistry;
    std::unique_ptr<InstanceMessages> m_messages, m_notch;
    std::unique_ptr<BrowserCallback> m_browser;
    std::unique_ptr<SettingsInstance> m_instance;
    QStringList m_notchMessages;
    int m_quits = 0;
};

QTEST_MAIN(SettingsInstanceTest)
#include "SettingsInstanceTest.moc"

// One controller per chosen display, display identity, and the four operations.
#include "NotchShell/ScreenManager.h"
#include "NotchTestRig.h"

#include <QtTest>

namespace {
class TestDisplays final : public NotchDisplays
{
public:
    QList<NotchDisplay> displays() const override { return list; }
    std::optional<NotchDisplay> mainDisplay() const override
    {
        return list.isEmpty() ? std::nullopt : std::optional<NotchDisplay>(list.first());
    }
    void set(QList<NotchDisplay> l)
    {
        list = std::move(l);
        Q_EMIT changed();
    }
    QList<NotchDisplay> list;
};

NotchDisplay display(const char *uuid, int x, qreal topInset = 0)
{
    NotchDisplay d{QString::fromLatin1(uuid), QRect(x, 0, 1920, 1080), topInset, std::nullopt, std::nullopt};
    if (!uuid)
        d.uuid.reset();
    return d;
}

struct ManagerRig : NotchTestRig
{
    TestDisplays displays;
    std::unique_ptr<ScreenManager> manager;

    explicit ManagerRig(QList<NotchDisplay> list)
    {
        state.sections = {{QStringLiteral("home")}, {QStringLiteral("music")}};
        displays.list = std::move(list);
        manager = std::make_unique<ScreenManager>(state.content(), preferences, displays, services());
    }
    QStringList uuids() const
    {
        QStringList result;
        for (const auto &[uuid, _] : manager->controllers())
            result.append(uuid);
        return result;
    }
    NotchController *at(const char *uuid) const { return manager->controller(QString::fromLatin1(uuid)); }
};
} // namespace

class ScreenManagerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneControllerPerDisplay();
    void chosenDisplay();
    void preferencesRebuildOnce();
    void open();
    void selectSwitchesOnlyExpandedPanels();
    void focus();
    void collapseAllIgnoresTheVeto();
    void sectionsHandedInLater();
    void displayUUIDs();
};

void ScreenManagerTest::oneControllerPerDisplay()
{
    ManagerRig rig({display("A", 0), display("B", 1920), display("C", 3840), display(nullptr, 5760)});
    QCOMPARE(rig.uuids(), (QStringList{"A", "B", "C"}));
    NotchController *a = rig.at("A");
    NotchController *c = rig.at("C");
    // B's panel goes with its controller: what it recorded is handed over as it is destroyed.
    auto bEnd = std::make_shared<std::optional<bool>>(); // whether it was taken off screen
    rig.surfaces[1]->onEnd = [bEnd](const RecordingSurface &panel) { *bEnd = panel.orderedOut; };
    QCOMPARE(rig.surfaces[2]->frame, QRect(3840 + 460, 0, 1000, 460));
    rig.displays.set({display("A", 0), display("C", 1920)});
    QCOMPARE(rig.uuids(), (QStringList{"A", "C"}));
    QCOMPARE(*bEnd, std::optional<bool>(true)); // destroyed, and off screen before that
    QCOMPARE(rig.at("A"), a); // updated, not recreated
    QCOMPARE(rig.at("C"), c);
    QCOMPARE(rig.surfaces.size(), 3);
    QCOMPARE(rig.surfaces[2]->frame, QRect(1920 + 460, 0, 1000, 460));
}

void ScreenManagerTest::chosenDisplay()
{
    ManagerRig rig({display("A", 0), display("B", 1920)});
    rig.preferences.uuid = QStringLiteral("B");
    rig.preferences.set(rig.preferences.style, QStringLiteral("B"));
    QTRY_COMPARE(rig.uuids(), QStringList{"B"});
    // A display that is not connected: the main display shows the notch meanwhile.
    rig.preferences.set(rig.preferences.style, QStringLiteral("Z"));
    QTRY_COMPARE(rig.uuids(), QStringList{"A"});
}

void ScreenManagerTest::preferencesRebuildOnce()
{
    ManagerRig rig({display("A", 0), display("N", 1920, 32)});
    QCOMPARE(rig.at("A")->style(), ScreenStyle::fakeNotch);
    QCOMPARE(rig.at("N")->style(), ScreenStyle::realNotch);
    NotchController *a = rig.at("A");
    rig.preferences.set(QStringLiteral("hidden"), std::nullopt);
    rig.preferences.set(QStringLiteral("island"), std::nullopt);
    QCOMPARE(a->style(), ScreenStyle::fakeNotch); // not yet: the rebuild runs on the next turn
    QSignalSpy styleChanges(a, &NotchController::changed);
    QTRY_COMPARE(a->style(), ScreenStyle::island);
    QCOMPARE(rig.at("N")->style(), ScreenStyle::realNotch);
    QCOMPARE(rig.at("A"), a);
    QCOMPARE(styleChanges.count(), 1); // one rebuild for the burst, straight to the last value
    rig.preferences.set(QStringLiteral("gibberish"), std::nullopt);
    QTRY_COMPARE(a->style(), ScreenStyle::fakeNotch);
}

void ScreenManagerTest::open()
{
    ManagerRig rig({display("A", 0), display("B", 1920)});
    rig.cursor = QPoint(1920 + 5, 0); // the top row of B
    rig.manager->open(QStringLiteral("music"), true);
    QCOMPARE(rig.at("B")->phase(), NotchPhase::expanded);
    QCOMPARE(rig.at("B")->selectedSectionID(), QStringLiteral("music"));
    QCOMPARE(rig.at("A")->phase(), NotchPhase::closed);
    QVERIFY(!rig.defaults.objectForKey(QString::fromLatin1(NotchController::lastSectionKey)).isValid());
    QVERIFY(rig.surfaces[1]->key);

    // The pointer is on a display without a panel: the panel of the chosen display opens.
    rig.manager->collapseAll();
    rig.preferences.set(rig.preferences.style, QStringLiteral("A"));
    QTRY_COMPARE(rig.uuids(), QStringList{"A"});
    rig.manager->open(QStringLiteral("home"), false);
    QCOMPARE(rig.at("A")->phase(), NotchPhase::expanded);
}

void ScreenManagerTest::selectSwitchesOnlyExpandedPanels()
{
    ManagerRig rig({display("A", 0), display("B", 1920)});
    rig.manager->select(QStringLiteral("music"));
    QCOMPARE(rig.at("A")->selectedSectionID(), QString());
    QCOMPARE(rig.at("B")->selectedSectionID(), QString());
    rig.at("B")->open(false, false);
    rig.manager->select(QStringLiteral("music"));
    QCOMPARE(rig.at("B")->selectedSectionID(), QStringLiteral("music"));
    QCOMPARE(rig.at("B")->stripMotion(), rig.motion.page(0));
    QCOMPARE(rig.at("A")->selectedSectionID(), QString());
    QVERIFY(!rig.defaults.objectForKey(QString::fromLatin1(NotchController::lastSectionKey)).isValid());
}

void ScreenManagerTest::focus()
{
    DefaultsStore defaults{QString()};
    const QString last = QString::fromLatin1(NotchController::lastSectionKey);
    const QString before = QString::fromLatin1(NotchController::beforeFocusKey);
    defaults.setValue(before, QStringLiteral("stale"));
    ScreenManager::focus(defaults, QStringLiteral("welcome")); // fresh installation
    QCOMPARE(defaults.stringForKey(last), QStringLiteral("welcome"));
    QVERIFY(!defaults.objectForKey(before).isValid());
    ScreenManager::focus(defaults, QStringLiteral("call"));
    QCOMPARE(defaults.stringForKey(last), QStringLiteral("call"));
    QCOMPARE(defaults.stringForKey(before), QStringLiteral("welcome"));
    ScreenManager::focus(defaults, QStringLiteral("call")); // same id: nothing changes
    QCOMPARE(defaults.stringForKey(before), QStringLiteral("welcome"));
}

void ScreenManagerTest::collapseAllIgnoresTheVeto()
{
    ManagerRig rig({display("A", 0), display("B", 1920)});
    rig.state.keepsOpen = true;
    rig.at("A")->open(false, false);
    rig.at("B")->open(false, false);
    rig.manager->collapseAll();
    QCOMPARE(rig.at("A")->phase(), NotchPhase::closed);
    QCOMPARE(rig.at("B")->phase(), NotchPhase::closed);
}

// The application may show its panels before their sections exist and hand these in later: every
// panel renders with them, and a panel made afterwards has them too.
void ScreenManagerTest::sectionsHandedInLater()
{
    const auto ids = [](const NotchController *c) {
        QStringList result;
        for (const NotchSectionItem *s : c->visibleSections())
            result.append(s->id);
        return result;
    };
    ManagerRig rig({display("A", 0)});
    rig.manager->setSections({});
    QVERIFY(ids(rig.at("A")).isEmpty());
    QSignalSpy rendered(rig.at("A"), &NotchController::contentChanged);
    rig.manager->setSections(rig.state.content().sections);
    QCOMPARE(ids(rig.at("A")), (QStringList{"home", "music"}));
    QCOMPARE(rendered.count(), 1);
    rig.displays.set({display("A", 0), display("B", 1920)});
    QCOMPARE(ids(rig.at("B")), (QStringList{"home", "music"}));
}

void ScreenManagerTest::displayUUIDs()
{
    const auto a = ScreenDisplays::displayUUID("DEL", "U2720Q", "ABC123", "DP-1");
    QVERIFY(a && QUuid::fromString(*a).version() == QUuid::Sha1);
    QCOMPARE(ScreenDisplays::displayUUID("DEL", "U2720Q", "ABC123", "HDMI-2"), a); // follows the monitor
    QVERIFY(ScreenDisplays::displayUUID("DEL", "U2720Q", "ABC124", "DP-1") != a);
    // Without a serial number the output tells two identical monitors apart.
    QVERIFY(ScreenDisplays::displayUUID("DEL", "U2720Q", "", "DP-1")
            != ScreenDisplays::displayUUID("DEL", "U2720Q", "", "DP-2"));
    QCOMPARE(ScreenDisplays::displayUUID("", "", "", ""), std::nullopt);
    QCOMPARE(*a, a->toUpper());
}

QTEST_GUILESS_MAIN(ScreenManagerTest)
#include "ScreenManagerTest.moc"

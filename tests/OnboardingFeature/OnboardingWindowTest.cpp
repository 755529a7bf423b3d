#include "DesignSystem/FrontWindow.h"
#include "OnboardingFeature/AccessStep.h"
#include "OnboardingFeature/OnboardingWindowController.h"
#include "Support/ManualClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <QWindow>

namespace {

// The start-at-login preference: a value with a change signal, whose setter can refuse (as a
// failed login-item registration corrects the preference back).
class FakeLoginSetting : public QObject
{
    Q_OBJECT
public:
    bool value() const { return m_value; }
    void setValue(bool value)
    {
        ++writes;
        if (refuse || value == m_value)
            return;
        m_value = value;
        Q_EMIT valueChanged();
    }

    bool refuse = false;
    int writes = 0;

Q_SIGNALS:
    void valueChanged();

private:
    bool m_value = false;
};

AccessItem item(const QString &id)
{
    AccessItem item;
    item.id = id;
    item.name = id;
    item.reason = QStringLiteral("Why");
    item.status = [] { return AccessStatus::notAsked; };
    item.request = []() -> QCoro::Task<> { co_return; };
    item.ask = QStringLiteral("Allow");
    item.granted = QStringLiteral("Allowed");
    return item;
}

// One controller with what it needs, counting its closures' calls.
struct Rig
{
    explicit Rig(QList<AccessItem> access = {item(QStringLiteral("calendar")), item(QStringLiteral("bluetooth"))})
        : controller([access] { return access; },
                     BoolBinding::of(&login, &FakeLoginSetting::value, &FakeLoginSetting::setValue,
                                     &FakeLoginSetting::valueChanged),
                     [this] { ++finished; },
                     [this] {
                         ++titles;
                         return QStringLiteral("Welcome");
                     },
                     {clock, front})
    {
    }

    ManualClock clock;
    FrontWindow front;
    FakeLoginSetting login;
    int finished = 0;
    int titles = 0;
    OnboardingWindowController controller;
};

// The close button of the title bar: the window system asks the window to close.
void closeFromTitleBar(QWidget *window)
{
    QVERIFY(window->windowHandle());
    window->windowHandle()->close();
}

// Refuses the application's quit, as the application does while it moves itself.
class QuitRefusal : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit) {
            event->ignore();
            return true;
        }
        return false;
    }
};

QPoint centreOf(const QScreen *screen)
{
    return screen->availableGeometry().center();
}

} // namespace

class OnboardingWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            w->hide();
    }

    void showsNothingUntilShown()
    {
        Rig rig;
        QCOMPARE(rig.controller.window(), nullptr);
        QCOMPARE(rig.titles, 0);
    }

    void everyWayOfClosingFinishesOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Continue") << "continue";
        QTest::newRow("Return") << "return";
        QTest::newRow("close button") << "close button";
    }
    void everyWayOfClosingFinishesOnce()
    {
        QFETCH(QString, how);
        Rig rig;
        rig.controller.show();
        QWidget *window = rig.controller.window();
        QVERIFY(window->isVisible());
        QCOMPARE(rig.controller.step()->continueButton()->text(), QStringLiteral("Continue"));
        if (how == QLatin1String("continue")) {
            QTest::mouseClick(rig.controller.step()->continueButton(), Qt::LeftButton);
        } else if (how == QLatin1String("return")) {
            QTRY_COMPARE(QApplication::activeWindow(), window);
            // Return reaches the default action even with the focus on another control.
            rig.controller.step()->rows().first()->button()->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            closeFromTitleBar(window);
        }
        QVERIFY(!window->isVisible());
        QCOMPARE(rig.finished, 1);
        // The window is kept after it closes.
        QCOMPARE(rig.controller.window(), window);
        QCOMPARE(rig.login.writes, 0);
    }

    void showWhileVisibleKeepsTheWindow()
    {
        Rig rig;
        rig.controller.show();
        QWidget *window = rig.controller.window();
        AccessStep *step = rig.controller.step();
        const int windows = QApplication::topLevelWidgets().size();
        rig.controller.show();
        QCOMPARE(rig.controller.window(), window);
        QCOMPARE(rig.controller.step(), step);
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QCOMPARE(rig.titles, 1);
        QCOMPARE(rig.finished, 0);
    }

    // Each show after a close makes a new window with a new page: 480 × 360, then 480 × 520
    // once it has appeared, centred on the screen; each close finishes again.
    void showAfterCloseMakesAFreshWindow()
    {
        Rig rig;
        QPointer<QWidget> previous;
        for (int round = 1; round <= 2; ++round) {
            rig.controller.show();
            QWidget *window = rig.controller.window();
            QVERIFY(window != previous.data());
            QCOMPARE(window->size(), QSize(480, 360));
            // Centred as well as can be before the window manager's frame is known.
            QVERIFY((window->frameGeometry().center() - centreOf(window->screen())).manhattanLength() <= 4);
            QCOMPARE(rig.controller.step()->titleLabel()->text(), QStringLiteral("Welcome"));
            QCOMPARE(rig.titles, round);
            QTRY_COMPARE(window->size(), QSize(480, 520));
            QCOMPARE(window->frameGeometry().center(), centreOf(window->screen()));
            QCOMPARE(rig.controller.step()->size(), QSize(480, 520));
            QCOMPARE(rig.controller.step()->pos(), QPoint(0, 0));
            // Neither resizable nor minimisable.
            QCOMPARE(window->minimumSize(), window->maximumSize());
            QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
            QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);

            QTest::mouseClick(rig.controller.step()->continueButton(), Qt::LeftButton);
            QCOMPARE(rig.finished, round);
            previous = window;
        }
        // The first window was dropped when the second was made.
        QTRY_VERIFY(QApplication::topLevelWidgets().count(rig.controller.window()) == 1);
    }

    void switchIsBoundBothWays()
    {
        Rig rig;
        rig.controller.show();
        AccessStep *step = rig.controller.step();
        QAbstractButton *toggle = step->startAtLoginSwitch();
        QVERIFY(!toggle->isChecked());

        // A flip writes the preference at once, before any Continue.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(rig.login.value());
        QVERIFY(toggle->isChecked());
        QCOMPARE(rig.finished, 0);

        // A change made elsewhere shows while the window is open.
        rig.login.setValue(false);
        QVERIFY(!toggle->isChecked());

        // A write the preference refuses leaves the switch showing the real value.
        rig.login.refuse = true;
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!rig.login.value());
        QVERIFY(!toggle->isChecked());
    }

    void rowsFollowTheItemsInOrder()
    {
        Rig rig;
        rig.controller.show();
        const QList<AccessRow *> rows = rig.controller.step()->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->item().id, QStringLiteral("calendar"));
        QCOMPARE(rows.at(1)->item().id, QStringLiteral("bluetooth"));
        QVERIFY(rows.at(0)->isVisible() && rows.at(0)->button()->isVisible());
        QVERIFY(rig.controller.step()->rowsBox()->isVisible());
    }

    void emptyAccessListLeavesSwitchAndFooter()
    {
        Rig rig(QList<AccessItem>{});
        rig.controller.show();
        AccessStep *step = rig.controller.step();
        QVERIFY(step->rows().isEmpty());
        QVERIFY(!step->rowsBox()->isVisible());
        QVERIFY(step->startAtLoginSwitch()->isVisible());
        QVERIFY(step->footer()->isVisible());
        QCOMPARE(step->footer()->text(), QStringLiteral("Your data stays on this computer."));
    }

    // Last: these run the application's event loop and quit it.
    // The application closes every window as it quits; that close finishes nothing. A quit that
    // is refused leaves the window open, and the user's own close still finishes.
    void quitClosesWithoutFinishing_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("quit") << false;
        QTest::newRow("refused quit") << true;
    }
    void quitClosesWithoutFinishing()
    {
        QFETCH(bool, refused);
        QuitRefusal refusal;
        if (refused)
            qApp->installEventFilter(&refusal); // asked after the controller, which comes later
        Rig rig;
        rig.controller.show();
        QWidget *window = rig.controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        if (refused)
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(window->isVisible(), refused);
        QCOMPARE(rig.finished, 0);
        if (!refused)
            return;
        QCoreApplication::processEvents();
        QTest::mouseClick(rig.controller.step()->continueButton(), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(rig.finished, 1);
    }
};

QTEST_MAIN(OnboardingWindowTest)
#include "OnboardingWindowTest.moc"

#include "DesignSystem/FrontWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using Policy = FrontWindow::ActivationPolicy;

class FrontWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // No window of one test may count as open in the next.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->hide();
    }

    // As an accessory: becomes regular, shows the window and activates it on the next turn.
    void accessoryBecomesRegularAndActive()
    {
        FrontWindow front;
        QSignalSpy policy(&front, &FrontWindow::activationPolicyChanged);
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        QWidget settings;
        QVERIFY(!front.isWatchingCloses());
        front.bringToFront(&settings);
        QVERIFY(front.isWatchingCloses());
        QVERIFY(settings.isVisible());
        QCOMPARE(front.activationPolicy(), Policy::regular);
        QCOMPARE(policy.count(), 1);
        QTRY_COMPARE(QApplication::activeWindow(), &settings);
    }

    void alreadyRegularActivatesAtOnce()
    {
        FrontWindow front;
        front.setActivationPolicy(Policy::regular);
        QSignalSpy policy(&front, &FrontWindow::activationPolicyChanged);
        QWidget first;
        first.show();
        first.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &first);
        QWidget second;
        front.bringToFront(&second);
        QCOMPARE(policy.count(), 0);
        QTRY_COMPARE(QApplication::activeWindow(), &second);
    }

    // Closing the last titled window makes the application an accessory again.
    void lastTitledWindowRestoresAccessory()
    {
        FrontWindow front;
        QWidget onboarding;
        QWidget feedback;
        front.bringToFront(&onboarding);
        front.bringToFront(&feedback);
        QCOMPARE(front.activationPolicy(), Policy::regular);
        feedback.close();
        QCoreApplication::processEvents();
        QCOMPARE(front.activationPolicy(), Policy::regular);
        onboarding.close();
        QTRY_COMPARE(front.activationPolicy(), Policy::accessory);
    }

    // A window that refuses to close (its closeEvent ignores the event) stays open, so the
    // application stays regular.
    void refusedCloseKeepsRegular()
    {
        struct Stubborn : QWidget
        {
            bool refuse = true;
            void closeEvent(QCloseEvent *event) override { event->setAccepted(!refuse); }
        };
        FrontWindow front;
        Stubborn settings;
        front.bringToFront(&settings);
        QVERIFY(!settings.close());
        QVERIFY(settings.isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(front.activationPolicy(), Policy::regular);
        settings.refuse = false;
        QVERIFY(settings.close());
        QTRY_COMPARE(front.activationPolicy(), Policy::accessory);
    }

    // Windows without a title bar (the notch panels) never change the policy; titled windows
    // that never came to the front this way still count.
    void untitledWindowsAreIgnored()
    {
        FrontWindow front;
        QWidget settings;
        front.bringToFront(&settings);

        QWidget panel(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        QVERIFY(!FrontWindow::isTitled(&panel));
        panel.show();
        panel.close();
        QCoreApplication::processEvents();
        QCOMPARE(front.activationPolicy(), Policy::regular);

        QWidget shownDirectly;
        shownDirectly.show();
        settings.close();
        QCoreApplication::processEvents();
        QCOMPARE(front.activationPolicy(), Policy::regular);
        shownDirectly.close();
        QTRY_COMPARE(front.activationPolicy(), Policy::accessory);
    }
};

QTEST_MAIN(FrontWindowTest)
#include "FrontWindowTest.moc"

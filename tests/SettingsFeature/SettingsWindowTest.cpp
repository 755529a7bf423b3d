#include "SettingsRig.h"

#include "SettingsFeature/DictationSettings.h"
#include "SettingsFeature/GeneralPage.h"
#include "SettingsFeature/SettingsView.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>

Q_DECLARE_METATYPE(std::optional<SettingsPage>)

namespace {

QStringList listed(const SettingsView *view)
{
    QStringList titles;
    for (int row = 0; row < view->sidebar()->count(); ++row)
        titles << view->sidebar()->item(row)->text();
    return titles;
}

QString selectedTitle(const SettingsView *view)
{
    const auto selected = view->sidebar()->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

} // namespace

class SettingsWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pageFromRaw_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<SettingsPage>>("page");
        QTest::newRow("General") << "General" << std::optional(SettingsPage::general);
        QTest::newRow("Widgets") << "Widgets" << std::optional(SettingsPage::widgets);
        QTest::newRow("Sessions") << "Sessions" << std::optional(SettingsPage::sessions);
        QTest::newRow("About") << "About" << std::optional(SettingsPage::about);
        QTest::newRow("lower case") << "general" << std::optional<SettingsPage>();
        QTest::newRow("empty") << "" << std::optional<SettingsPage>();
        QTest::newRow("trailing space") << "About " << std::optional<SettingsPage>();
        QTest::newRow("an option") << "--settings" << std::optional<SettingsPage>();
    }
    void pageFromRaw()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<SettingsPage>, page);
        QCOMPARE(settingsPageFromRaw(raw), page);
        if (page)
            QCOMPARE(rawValue(*page), raw);
    }

    void firstShowOpensGeneral()
    {
        SettingsRig rig;
        SettingsWindowController controller(rig.inputs());
        QVERIFY(!controller.window());

        controller.show(std::nullopt);
        QWidget *window = controller.window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Nuvek Settings"));
        QCOMPARE(window->size(), QSize(680, 640));
        QCOMPARE(window->minimumSize(), window->maximumSize()); // not resizable
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
        const QRect area = window->screen()->availableGeometry();
        const QPoint offCentre = window->geometry().center() - area.center();
        QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1, qPrintable(QDebug::toString(offCentre)));

        SettingsView *view = controller.view();
        QCOMPARE(view->page(), std::optional(SettingsPage::general));
        QCOMPARE(selectedTitle(view), QStringLiteral("General"));
        QCOMPARE(view->detailTitle(), QStringLiteral("General"));
        QVERIFY(qobject_cast<GeneralPage *>(view->currentPage()));
        QCOMPARE(view->sidebar()->parentWidget()->width(), 190); // the sidebar column
    }

    // A page makes the content anew; no page keeps it, open or closed.
    void showKeepsOrReplaces_data()
    {
        QTest::addColumn<SettingsPage>("first");
        QTest::addColumn<bool>("closeBetween");
        QTest::addColumn<std::optional<SettingsPage>>("second");
        QTest::addColumn<SettingsPage>("shown");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("no page keeps Sessions") << SettingsPage::sessions << false << std::optional<SettingsPage>()
                                                << SettingsPage::sessions << false;
        QTest::newRow("no page after a close keeps Sessions")
            << SettingsPage::sessions << true << std::optional<SettingsPage>() << SettingsPage::sessions << false;
        QTest::newRow("a page replaces") << SettingsPage::sessions << false << std::optional(SettingsPage::about)
                                         << SettingsPage::about << true;
        QTest::newRow("the same page replaces too") << SettingsPage::about << true << std::optional(SettingsPage::about)
                                                    << SettingsPage::about << true;
    }
    void showKeepsOrReplaces()
    {
        QFETCH(SettingsPage, first);
        QFETCH(bool, closeBetween);
        QFETCH(std::optional<SettingsPage>, second);
        QFETCH(SettingsPage, shown);
        QFETCH(bool, replaced);

        SettingsRig rig;
        SettingsWindowController controller(rig.inputs());
        controller.show(first);
        QWidget *window = controller.window();
        QPointer<SettingsView> before = controller.view();
        if (closeBetween) {
            controller.close();
            QVERIFY(!window->isVisible());
        }

        controller.show(second);
        QCOMPARE(controller.window(), window); // one window for the life of the controller
        QVERIFY(window->isVisible());
        QCOMPARE(controller.view()->page(), std::optional(shown));
        QCOMPARE(selectedTitle(controller.view()), rawValue(shown));
        QCOMPARE(before.isNull(), replaced);
    }

    void pageReplacesOpenConfirmation()
    {
        SettingsRig rig;
        SettingsWindowController controller(rig.inputs());
        controller.show(std::nullopt);
        auto *general = qobject_cast<GeneralPage *>(controller.view()->currentPage());
        click(general->deleteButton());
        QPointer<QMessageBox> confirmation = general->deleteConfirmation();
        QVERIFY(confirmation && confirmation->isVisible());

        controller.show(SettingsPage::about);
        QVERIFY(confirmation.isNull());
        QCOMPARE(controller.view()->page(), std::optional(SettingsPage::about));
        QCOMPARE(selectedTitle(controller.view()), QStringLiteral("About"));
        QCOMPARE(rig.deletions, 0);
    }

    void sidebarListsWidgetsOnlyWithDictation_data()
    {
        QTest::addColumn<bool>("dictation");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("without") << false << QStringList{"General", "Sessions", "About"};
        QTest::newRow("with") << true << QStringList{"General", "Widgets", "Sessions", "About"};
    }
    void sidebarListsWidgetsOnlyWithDictation()
    {
        QFETCH(bool, dictation);
        QFETCH(QStringList, pages);
        SettingsRig rig;
        DictationSettings settings;
        SettingsWindowController controller(rig.inputs(false, dictation ? &settings : nullptr));
        controller.show(std::nullopt);
        QCOMPARE(listed(controller.view()), pages);
    }

    void widgetsWithoutDictationShowsAnEmptyDetail()
    {
        SettingsRig rig;
        SettingsWindowController controller(rig.inputs());
        controller.show(SettingsPage::widgets);
        SettingsView *view = controller.view();
        QCOMPARE(view->detailTitle(), QStringLiteral("Widgets"));
        QCOMPARE(selectedTitle(view), QString());
        QVERIFY(view->currentPage()->findChildren<QWidget *>().isEmpty());
    }

    void sidebarClickSelectsPage()
    {
        SettingsRig rig;
        SettingsWindowController controller(rig.inputs());
        controller.show(std::nullopt);
        SettingsView *view = controller.view();
        QListWidget *sidebar = view->sidebar();
        for (int row : {2, 1, 0}) {
            const QRect itemRect = sidebar->visualItemRect(sidebar->item(row));
            QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, Qt::NoModifier, itemRect.center());
            const QString title = sidebar->item(row)->text();
            QCOMPARE(view->detailTitle(), title);
            QCOMPARE(view->page(), settingsPageFromRaw(title));
        }
        // Taking the selection away leaves General in the detail.
        sidebar->clearSelection();
        QCOMPARE(view->page(), std::optional<SettingsPage>());
        QCOMPARE(view->detailTitle(), QStringLiteral("General"));
        QVERIFY(qobject_cast<GeneralPage *>(view->currentPage()));
    }

    void closeKeyHidesWindow()
    {
        SettingsRig rig;
        SettingsWindowController controller(rig.inputs());
        controller.show(SettingsPage::sessions);
        QWidget *window = controller.window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keySequence(window, QKeySequence::Close);
        QVERIFY(!window->isVisible());
        controller.show(std::nullopt);
        QCOMPARE(controller.view()->page(), std::optional(SettingsPage::sessions));
    }
};

QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"

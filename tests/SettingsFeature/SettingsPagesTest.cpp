#include "SettingsRig.h"

#include "SettingsFeature/AboutPage.h"
#include "SettingsFeature/AcknowledgementsSheet.h"
#include "SettingsFeature/CalendarAccounts.h"
#include "SettingsFeature/GeneralPage.h"
#include "SettingsFeature/HoverHighlight.h"
#include "SettingsFeature/SessionsPage.h"
#include "SettingsFeature/SettingsView.h"
#include "SettingsFeature/SwitchRow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

GeneralPage::Inputs generalInputs(SettingsRig &rig)
{
    const SettingsWindowInputs in = rig.inputs();
    return {in.preferences, in.calendar, in.access, in.exportData, in.deleteScreenTime};
}

AboutPage::Inputs aboutInputs(SettingsRig &rig, bool withUpdates)
{
    const SettingsWindowInputs in = rig.inputs(withUpdates);
    return {in.showTour, in.checkForUpdates, in.sendFeedback, in.openUrl};
}

QStringList rowTexts(const CalendarAccounts &section)
{
    // Each row as its address and its buttons in order, e.g. "b@x | Sign in again | Disconnect".
    QStringList out;
    for (const CalendarAccounts::Row &row : section.accountRows()) {
        QStringList parts{row.id};
        for (QPushButton *b : row.row->findChildren<QPushButton *>()) {
            if (!b->isHidden())
                parts << b->text();
        }
        out << parts.join(QStringLiteral(" | "));
    }
    return out;
}

QPushButton *messageButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    }
    return nullptr;
}

QColor footerColor(const CalendarAccounts &section)
{
    return section.footer()->palette().color(QPalette::WindowText);
}

} // namespace

class SettingsPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exportCallsOnEveryClick()
    {
        SettingsRig rig;
        GeneralPage page(generalInputs(rig), rig.clock);
        page.show();
        click(page.exportButton());
        click(page.exportButton());
        QCOMPARE(rig.exports, 2);
        QVERIFY(!page.deleteConfirmation());
    }

    // Nothing is deleted until the confirmation's "Delete".
    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("choice"); // the confirmation's button, or "Escape"
        QTest::addColumn<int>("deletions");
        QTest::newRow("Delete") << "Delete" << 1;
        QTest::newRow("Cancel") << "Cancel" << 0;
        QTest::newRow("Escape") << "Escape" << 0;
    }
    void deleteAsksFirst()
    {
        QFETCH(QString, choice);
        QFETCH(int, deletions);
        SettingsRig rig;
        GeneralPage page(generalInputs(rig), rig.clock);
        page.show();
        click(page.deleteButton());
        QPointer<QMessageBox> box = page.deleteConfirmation();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Delete screen time history?"));
        QCOMPARE(box->windowTitle(), QString()); // the title bar shows the window's name, uncut
        QCOMPARE(box->informativeText(),
                 QStringLiteral("This removes all saved app usage from this computer. You cannot undo this."));
        QCOMPARE(rig.deletions, 0);

        if (choice == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            click(messageButton(box, choice));
        QCOMPARE(rig.deletions, deletions);
        QTRY_VERIFY(box.isNull()); // closed and gone; a later "Delete…" asks again
        click(page.deleteButton());
        QVERIFY(page.deleteConfirmation());
        QCOMPARE(rig.deletions, deletions);
    }

    void dataTextsSayComputer()
    {
        SettingsRig rig;
        GeneralPage page(generalInputs(rig), rig.clock);
        QCOMPARE(page.dataSection()->footer()->text(),
                 QStringLiteral("Your data stays on this computer. Nuvek never uploads it."));
        QCOMPARE(page.permissionsSection()->footer()->text(),
                 QStringLiteral("You can switch the browser extension off later on your browser’s extensions page, and Bluetooth in your desktop’s settings."));
        QVERIFY(page.findChild<QLabel *>(QString(), Qt::FindChildrenRecursively));
        QStringList texts;
        for (QLabel *label : page.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Removes all saved app usage from this computer")));
        QVERIFY(!texts.join('\n').contains(QStringLiteral("Mac")));
    }

    // The switch writes through the preferences and shows what they hold afterwards.
    void startAtLoginShowsTheOutcome_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("shownOn");
        QTest::newRow("registered") << false << true;
        QTest::newRow("refused by the desktop") << true << false;
    }
    void startAtLoginShowsTheOutcome()
    {
        QFETCH(bool, fails);
        QFETCH(bool, shownOn);
        SettingsRig rig;
        if (fails)
            rig.loginItem.failWith = QStringLiteral("read-only folder");
        GeneralPage page(generalInputs(rig), rig.clock);
        page.show();
        SwitchRow *row = page.launchAtLoginRow();
        QCOMPARE(row->title(), QStringLiteral("Start at login"));
        QVERIFY(!row->isOn());
        click(row->toggle());
        QCOMPARE(rig.loginItem.calls, 1);
        QCOMPARE(rig.preferences.launchAtLogin(), shownOn);
        QCOMPARE(row->isOn(), shownOn);
        QCOMPARE(row->toggle()->isChecked(), shownOn);
    }

    void endSoundFollowsPreference()
    {
        SettingsRig rig;
        SessionsPage page(&rig.preferences, rig.clock);
        page.show();
        SwitchRow *row = page.endSoundRow();
        QCOMPARE(row->title(), QStringLiteral("End sound"));
        QVERIFY(row->isOn()); // on when never set
        click(row->toggle());
        QCOMPARE(rig.preferences.endSound(), false);
        QCOMPARE(rig.defaults.objectForKey(QStringLiteral("prefs.endSound")), QVariant(false));
        rig.preferences.setEndSound(true); // changed elsewhere
        QVERIFY(row->isOn());
        QCOMPARE(page.findChildren<QAbstractButton *>().size(), 1);
    }

    void switchBrightensOnHover()
    {
        SettingsRig rig;
        SessionsPage page(&rig.preferences, rig.clock);
        page.show();
        ToggleSwitch *toggle = page.endSoundRow()->toggle();
        HoverHighlight *highlight = page.endSoundRow()->highlight();
        const QPoint inside(4, toggle->height() / 2); // on the track, clear of the knob
        const QColor before = toggle->grab().toImage().pixelColor(inside);

        QEnterEvent enter{QPointF(inside), QPointF(inside), toggle->mapToGlobal(QPointF(inside))};
        QApplication::sendEvent(toggle, &enter);
        rig.clock.advance(0.075);
        QVERIFY(highlight->level() > 0.06 && highlight->level() < HoverHighlight::amount); // eases out
        rig.clock.advance(0.08);
        QCOMPARE(highlight->level(), HoverHighlight::amount);
        QCOMPARE(rig.clock.pending(), 0); // no frames once it has arrived
        const QColor lit = toggle->grab().toImage().pixelColor(inside);
        QVERIFY2(qAbs(lit.red() - before.red() - 31) <= 2, qPrintable(QString::number(lit.red() - before.red())));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(toggle, &leave);
        rig.clock.advance(0.16);
        QCOMPARE(highlight->level(), 0.0);
        QVERIFY(!toggle->graphicsEffect());
        QCOMPARE(toggle->grab().toImage().pixelColor(inside), before);
        QCOMPARE(rig.clock.pending(), 0);
    }

    void accountRowsFollowTheService()
    {
        SettingsRig rig;
        CalendarAccounts section(rig.calendar, rig.clock);
        section.show();
        QCOMPARE(rowTexts(section), QStringList());
        QCOMPARE(section.connectButton()->text(), QStringLiteral("Connect Google account…"));
        QCOMPARE(section.footer()->text(), QStringLiteral("Only connected accounts get meeting alerts."));

        rig.calendar.setAccounts({{"a@example.com", false}, {"b@example.com", true}});
        QCOMPARE(rowTexts(section), (QStringList{"a@example.com | Disconnect",
                                                 "b@example.com | Sign in again | Disconnect"}));

        // Signing b in again clears its mark; the button goes.
        rig.calendar.nextAccount = QStringLiteral("b@example.com");
        click(section.accountRows()[1].signIn);
        QCOMPARE(rig.calendar.addCalls, 1);
        rig.clock.advance(1);
        QTRY_COMPARE(rowTexts(section), (QStringList{"a@example.com | Disconnect", "b@example.com | Disconnect"}));

        click(section.accountRows()[0].disconnect);
        QCOMPARE(rig.calendar.removed, QStringList{"a@example.com"});
        QCOMPARE(rowTexts(section), QStringList{"b@example.com | Disconnect"});
    }

    void signInFailureShowsInFooter()
    {
        SettingsRig rig;
        CalendarAccounts section(rig.calendar, rig.clock);
        section.show();
        const QColor secondary = footerColor(section);
        rig.calendar.outcomes.enqueue(Failure<QString>{QStringLiteral("The browser did not answer.")});

        click(section.connectButton());
        QVERIFY(section.connectButton()->isEnabled()); // nothing waits on the sign-in
        rig.clock.advance(1);
        QTRY_COMPARE(section.footer()->text(), QStringLiteral("Sign-in failed: The browser did not answer."));
        QCOMPARE(footerColor(section), SettingsStyle::color(section.palette(), SettingsStyle::Tone::red));

        // A sign-in replaced by a newer one ends without a description and leaves the footer.
        rig.calendar.outcomes.enqueue(Failure<QString>{QString()});
        click(section.connectButton());
        rig.clock.advance(1);
        QCoreApplication::processEvents();
        QCOMPARE(section.footer()->text(), QStringLiteral("Sign-in failed: The browser did not answer."));

        // Disconnecting leaves the message; the next good sign-in brings the usual footer back.
        rig.calendar.setAccounts({{"a@example.com", false}});
        click(section.accountRows()[0].disconnect);
        QVERIFY(section.footer()->text().startsWith(QStringLiteral("Sign-in failed: ")));
        click(section.connectButton());
        rig.clock.advance(1);
        QTRY_COMPARE(section.footer()->text(), QStringLiteral("Only connected accounts get meeting alerts."));
        QCOMPARE(footerColor(section), secondary);
        QCOMPARE(rowTexts(section), QStringList{"new@example.com | Disconnect"});
    }

    // Without a Google client identifier the window says at once that sign-in is not available,
    // as the first-run window does, and offers no button that could only fail.
    void noSignInInThisBuildIsSaidUpFront()
    {
        SettingsRig rig;
        rig.calendar.setAccounts({{"b@example.com", true}});
        SettingsWindowInputs in = rig.inputs();
        in.canSignIn = false;
        SettingsWindowController controller(std::move(in));
        controller.show(SettingsPage::general);
        auto *page = qobject_cast<GeneralPage *>(controller.view()->currentPage());
        QVERIFY(page && page->calendarAccounts());
        const CalendarAccounts &section = *page->calendarAccounts();
        QVERIFY(!section.connectButton());
        QVERIFY(section.unavailableLabel() && section.unavailableLabel()->isVisible());
        QCOMPARE(section.unavailableLabel()->text(), QStringLiteral("Not available in this build"));
        QCOMPARE(section.unavailableLabel()->palette().color(QPalette::WindowText),
                 SettingsStyle::color(section.palette(), SettingsStyle::Tone::secondary));
        QCOMPARE(rowTexts(section), QStringList{"b@example.com | Disconnect"});
        for (QPushButton *b : section.findChildren<QPushButton *>())
            QVERIFY2(!b->text().contains(QStringLiteral("Connect")), qPrintable(b->text()));
        QCOMPARE(section.footer()->text(), QStringLiteral("Only connected accounts get meeting alerts."));
        QCOMPARE(rig.calendar.addCalls, 0);
    }

    void signInOutlivesTheSection()
    {
        SettingsRig rig;
        auto *section = new CalendarAccounts(rig.calendar, rig.clock);
        section->show();
        click(section->connectButton());
        delete section;
        rig.clock.advance(1);
        QTRY_COMPARE(rig.calendar.list.size(), 1); // the sign-in ran to its end
    }

    void updateButtonOnlyWithUpdateCheck_data()
    {
        QTest::addColumn<bool>("withUpdates");
        QTest::newRow("without") << false;
        QTest::newRow("with") << true;
    }
    void updateButtonOnlyWithUpdateCheck()
    {
        QFETCH(bool, withUpdates);
        SettingsRig rig;
        AboutPage page(aboutInputs(rig, withUpdates));
        page.show();
        QCOMPARE(page.versionLabel()->text(), QStringLiteral("Version " NUVEK_EXPECTED_VERSION));
        QCOMPARE(page.updateButton() != nullptr, withUpdates);
        if (!withUpdates)
            return;
        QCOMPARE(page.updateButton()->text(), QStringLiteral("Check for Updates…"));
        click(page.updateButton());
        QCOMPARE(rig.updateChecks, 1);
        QCOMPARE(page.updateButton()->text(), QStringLiteral("Check for Updates…"));
    }

    void aboutRows_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("url"); // what goes to openUrl, if anything
        QTest::addColumn<int>("tours");
        QTest::addColumn<int>("feedbacks");
        QTest::newRow("What's New") << "What’s New" << "Changes in this version" << "https://nuvek.app/changelog" << 0 << 0;
        QTest::newRow("Welcome Tour") << "Welcome Tour" << "See the main features again in one minute" << "" << 1 << 0;
        QTest::newRow("Send Feedback") << "Send Feedback…" << "Report a bug or share an idea" << "" << 0 << 1;
        QTest::newRow("Contact Support") << "Contact Support" << "support@nuvek.app" << "mailto:support@nuvek.app" << 0 << 0;
        QTest::newRow("Privacy Policy") << "Privacy Policy" << "" << "https://nuvek.app/privacy" << 0 << 0;
        QTest::newRow("Terms of Use") << "Terms of Use" << "" << "https://nuvek.app/terms" << 0 << 0;
    }
    void aboutRows()
    {
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, url);
        QFETCH(int, tours);
        QFETCH(int, feedbacks);
        SettingsRig rig;
        AboutPage page(aboutInputs(rig, false));
        page.resize(500, 700);
        page.show();
        LinkRow *row = page.linkRow(title);
        QVERIFY(row);
        QCOMPARE(row->subtitle(), subtitle);
        // A click anywhere on the row counts, also beside the texts.
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(row->width() * 3 / 4, row->height() / 2));
        QCOMPARE(rig.opened, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(url)});
        QCOMPARE(rig.tours, tours);
        QCOMPARE(rig.feedbacks, feedbacks);
    }

    void openableLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://nuvek.app/terms" << true;
        QTest::newRow("http") << "http://nuvek.app" << true;
        QTest::newRow("scheme in capitals") << "HTTPS://nuvek.app" << true;
        QTest::newRow("mailto") << "mailto:support@nuvek.app" << true;
        QTest::newRow("mailto without address") << "mailto:" << false;
        QTest::newRow("web scheme without host") << "https:/etc/passwd" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("another program's scheme") << "steam://run/1" << false;
        QTest::newRow("relative") << "/privacy" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openableLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(isOpenableLink(QUrl(url)), openable);
    }

    void acknowledgementsSheet()
    {
        SettingsRig rig;
        QWidget window;
        window.resize(680, 640);
        auto *page = new AboutPage(aboutInputs(rig, false), &window);
        page->resize(window.size());
        window.show();
        click(page->linkRow(QStringLiteral("Acknowledgements")));
        QPointer<AcknowledgementsSheet> sheet = page->acknowledgements();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->size(), QSize(420, 360));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);

        QPlainTextEdit *text = sheet->textView();
        QVERIFY(text->isReadOnly());
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        const QString shown = text->toPlainText();
        for (const char *name : {"Qt 6", "Qt Multimedia", "QCoro", "SQLite", "QtKeychain", "OpenSSL 3", "libxcb",
                                 "libsoxr", "libarchive", "pocketsphinx", "Inter font", "Material Icons font"})
            QVERIFY2(shown.contains(QStringLiteral("\n\n\n") + QLatin1String(name) + QStringLiteral("\n\n"))
                         || shown.startsWith(QLatin1String(name) + QStringLiteral("\n\n")),
                     name);
        QVERIFY(shown.contains(QStringLiteral("Permission is hereby granted"))); // MIT notices in full
        // The text scrolls inside its box; the title and "Done" stay.
        QVERIFY(text->verticalScrollBar()->maximum() > 0);

        // Return closes the sheet, also with the keyboard in the text.
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(QApplication::focusWidget(), text);
        QTest::keyClick(text, Qt::Key_Return);
        QTRY_VERIFY(sheet.isNull());
        QVERIFY(!page->acknowledgements());
    }
};

QTEST_MAIN(SettingsPagesTest)
#include "SettingsPagesTest.moc"

// The scratchpad as the launch wires it: made at its step, offered as the "scratchpad" page
// (its links opened by the application's opener), saved first at quit, and written as
// "notes.md" in the data export.
#include "WiringRig.h"

#include "Nuvek/SettingsActions.h"
#include "ScratchpadFeature/PadEditor.h"
#include "ScratchpadFeature/PadTextView.h"
#include "ScratchpadFeature/ScratchpadModel.h"
#include "ScratchpadFeature/ScratchpadSection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
QList<ScratchBlock> note(const QString &text)
{
    ScratchBlock block;
    block.text = text;
    return {block};
}
}

class AppScratchpadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qunsetenv("DISPLAY"); }
    void pageAndStep();
    void savedAtQuit();
    void notesInTheExport();
};

void AppScratchpadTest::pageAndStep()
{
    WiringRig rig;
    // Made while the pages are built, before the notch content is complete.
    QCOMPARE(rig.steps.indexOf(QStringLiteral("scratchpad")) + 1, rig.steps.indexOf(QStringLiteral("notchContent")));
    const NotchSectionItem *item = rig.section(QStringLiteral("scratchpad"));
    QVERIFY(item);
    QVERIFY(item->isTrailing);
    std::unique_ptr<QWidget> page(item->content());
    auto *section = qobject_cast<ScratchpadSection *>(page.get());
    QVERIFY(section);
    QVERIFY(section->editor());
    // The page's editor shows the document once it is read.
    QTRY_VERIFY(rig.delegate->scratchpadObject()->isLoaded());
    QVERIFY(section->editor()->isEnabled());
    // A link clicked in the notes opens through the application's opener.
    PadTextView *view = qobject_cast<PadEditor *>(section->editor())->textView();
    QVERIFY(view->openUrl);
    view->openUrl(QUrl(QStringLiteral("https://example.com/notes")));
    QCOMPARE(rig.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/notes"))});
}

void AppScratchpadTest::savedAtQuit()
{
    WiringRig rig;
    ScratchpadModel &model = *rig.delegate->scratchpadObject();
    QTRY_VERIFY(model.isLoaded());
    // An edit whose debounced save has not come yet (the clock stands still) ...
    model.markEdited(false, [] { return std::optional(note(QStringLiteral("Call the bank"))); });
    QVERIFY(model.isDirty());
    // ... is on disk once the application is about to quit.
    QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
    QVERIFY(!model.isDirty());
    ScratchpadModel reread({rig.clock, *rig.secrets});
    QTRY_VERIFY(reread.isLoaded());
    QCOMPARE(reread.blocks(), note(QStringLiteral("Call the bank")));
}

void AppScratchpadTest::notesInTheExport()
{
    WiringRig rig;
    ScratchpadModel &model = *rig.delegate->scratchpadObject();
    QTRY_VERIFY(model.isLoaded());
    model.markEdited(false, [] { return std::optional(note(QStringLiteral("Ideas for Friday"))); });
    QTemporaryDir target;
    rig.exportFolder = target.filePath(QStringLiteral("export"));
    rig.delegate->settingsActionsObject()->handleSettingsAction(SettingsMessageKind::exportData, std::nullopt);
    QFile notes(QDir(*rig.exportFolder).filePath(QStringLiteral("notes.md")));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(notes.readAll()), model.exportText());
    QVERIFY(model.exportText().contains(QStringLiteral("Ideas for Friday")));
}

QTEST_MAIN(AppScratchpadTest)
#include "AppScratchpadTest.moc"

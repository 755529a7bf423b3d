// Renders the scratchpad page offscreen into PNGs for a look by eye: the empty page with its
// placeholder, a page with text, the page while saving is off (also with the older copy shown),
// while the keyring has not answered, and with notes set aside or kept under another key.
// Run: QT_QPA_PLATFORM=offscreen build/tests/ScratchpadFeature/ScratchpadSectionShots <folder>
#include "DesignSystem/NotchEnvironment.h"
#include "ScratchpadFeature/ScratchpadModel.h"
#include "ScratchpadFeature/ScratchpadSection.h"
#include "ScratchpadFeature/ScratchpadStore.h"
#include "Support/FakeSecretStore.h"
#include "Support/ManualClock.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

void waitUntilLoaded(ScratchpadModel &model)
{
    if (model.isLoaded())
        return;
    QEventLoop loop;
    QObject::connect(&model, &ScratchpadModel::loaded, &loop, &QEventLoop::quit);
    loop.exec();
}

void shoot(ScratchpadModel &model, const QString &path)
{
    QWidget card;
    card.setAutoFillBackground(true);
    QPalette palette = card.palette();
    palette.setColor(QPalette::Window, Qt::black);
    card.setPalette(palette);
    auto *layout = new QVBoxLayout(&card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScratchpadSection(model, {}));
    NotchEnvironment::setIsExpanded(&card, true);
    card.resize(648, ScratchpadSection::pageHeight);
    card.show();
    QCoreApplication::processEvents();
    card.grab().save(path);
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/shots/scratch-store");
    QDir().mkpath(out);
    ManualClock clock;
    FakeSecretStore secrets;

    QTemporaryDir empty;
    ScratchpadModel blank({clock, secrets, empty.path(), "shots"});
    waitUntilLoaded(blank);
    shoot(blank, out + "/section-empty-placeholder.png");

    QTemporaryDir filled;
    {
        ScratchpadModel model({clock, secrets, filled.path(), "shots"});
        waitUntilLoaded(model);
        const QList<ScratchBlock> blocks{{ScratchBlock::Kind::heading1, "Monday", false, {}, {}, {}},
                                         {ScratchBlock::Kind::bullet, "Call the printer about the proofs", false, {}, {}, {}},
                                         {ScratchBlock::Kind::todo, "Send the invoice", true, {}, {}, {}}};
        model.markEdited(false, [blocks] { return std::optional(blocks); });
        model.flush();
    }
    ScratchpadModel text({clock, secrets, filled.path(), "shots"});
    waitUntilLoaded(text);
    shoot(text, out + "/section-with-text.png");

    // A main file that does not open under the stored key: saving is off.
    QFile main(QDir(filled.path()).filePath("scratchpad.nuvek"));
    main.open(QIODevice::WriteOnly);
    main.write("damaged");
    main.close();
    QFile::remove(QDir(filled.path()).filePath("scratchpad.prev.nuvek"));
    ScratchpadModel off({clock, secrets, filled.path(), "shots"});
    waitUntilLoaded(off);
    off.markEdited(false, [] { return std::optional(QList<ScratchBlock>{{ScratchBlock::Kind::text, "typed while saving is off", false, {}, {}, {}}}); });
    shoot(off, out + "/section-saving-off.png");

    // A main file that cannot be read from the disk, beside a readable older copy: that copy is
    // shown, and saving is off.
    QTemporaryDir older;
    for (const char *version : {"Monday's notes", "Tuesday's notes"}) {
        ScratchpadModel model({clock, secrets, older.path(), "shots"});
        waitUntilLoaded(model);
        model.markEdited(false, [version] {
            return std::optional(QList<ScratchBlock>{{ScratchBlock::Kind::text, version, false, {}, {}, {}}});
        });
        model.flush();
    }
    QFile::remove(QDir(older.path()).filePath("scratchpad.nuvek"));
    QDir(older.path()).mkdir("scratchpad.nuvek");
    ScratchpadModel olderCopy({clock, secrets, older.path(), "shots"});
    waitUntilLoaded(olderCopy);
    shoot(olderCopy, out + "/section-older-copy.png");

    // The keyring has not answered for a while at start.
    FakeSecretStore asking;
    asking.items[{"shots", "key"}] = secrets.items.value({"shots", "key"});
    asking.holdReads();
    ScratchpadModel waiting({clock, asking, filled.path(), "shots"});
    clock.advance(ScratchpadModel::keyringWaitNoteDelay + 0.1);
    shoot(waiting, out + "/section-waiting-for-keyring.png");

    // The keyring shows no key for the saved notes: they are set aside, and new notes are typed.
    FakeSecretStore forgetful;
    QTemporaryDir setAside;
    for (const char *version : {"Monday's notes", "Tuesday's notes"}) {
        ScratchpadModel model({clock, forgetful, setAside.path(), "shots"});
        waitUntilLoaded(model);
        model.markEdited(false, [version] {
            return std::optional(QList<ScratchBlock>{{ScratchBlock::Kind::text, version, false, {}, {}, {}}});
        });
        model.flush();
    }
    const QByteArray oldKey = forgetful.items.take({"shots", "key"});
    {
        ScratchpadModel model({clock, forgetful, setAside.path(), "shots"});
        waitUntilLoaded(model);
        model.markEdited(false, [] {
            return std::optional(QList<ScratchBlock>{{ScratchBlock::Kind::text, "Wednesday, after the set-aside", false, {}, {}, {}}});
        });
        shoot(model, out + "/section-set-aside.png");
        model.flush();
    }
    // Both keys answer again.
    forgetful.moreItems[{"shots", "key"}] = {oldKey};
    ScratchpadModel bothKeys({clock, forgetful, setAside.path(), "shots"});
    waitUntilLoaded(bothKeys);
    shoot(bothKeys, out + "/section-other-key.png");
    return 0;
}

// Saves a growing document over and over until it is killed: bursts of asynchronous saves,
// each burst ended by a flush that is reported on standard output as "flushed <n>".
// Arguments: the folder and the key in hex (the key is handed over so that the parent can read
// the files; the files are what this checks).
#include "ScratchpadFeature/ScratchpadModel.h"
#include "Support/FakeSecretStore.h"
#include "Support/ManualClock.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    FakeSecretStore secrets;
    secrets.items[{"test.scratchpad", "key"}] = QByteArray::fromHex(args[2].toLatin1());
    ManualClock clock;
    ScratchpadModel model({clock, secrets, args[1], "test.scratchpad"});
    if (!model.isLoaded()) {
        QEventLoop loop;
        QObject::connect(&model, &ScratchpadModel::loaded, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!model.canSave())
        return 3;

    int n = 0;
    const auto blocks = model.currentBlocks();
    if (!blocks.isEmpty())
        n = blocks.first().text.section(' ', 1).toInt();
    for (;;) {
        for (int burst = 0; burst < 8; ++burst) {
            ++n;
            QList<ScratchBlock> document{ScratchBlock{ScratchBlock::Kind::text, QString("save %1").arg(n), false, {}, {}, {}}};
            for (int i = 0; i < 400; ++i)
                document.append(ScratchBlock{ScratchBlock::Kind::bullet, QString("line %1 of save %2").arg(i).arg(n), false,
                                             {}, i % 4, {}});
            model.markEdited(false, [document] { return std::optional(document); });
            model.saveNow(false);
        }
        model.flush();
        std::printf("flushed %d\n", n);
        std::fflush(stdout);
    }
}

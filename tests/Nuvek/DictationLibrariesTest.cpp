// The real program, started as a user starts it (the notch closed, onboarding done), maps none
// of the libraries that only the desktop's dictation ports use: the application makes no
// dictation engine, so it must not carry the microphone, recogniser, model download and X11
// tap libraries either.
#include "AppTestDoubles.h"
#include "RunningProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

class DictationLibrariesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runningProgramMapsNoDictationLibrary();
};

namespace {

// The file names of the shared libraries mapped into the process.
QSet<QString> mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> names;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString name = QFileInfo(QString::fromUtf8(line.mid(slash))).fileName();
        if (name.contains(QLatin1String(".so")))
            names.insert(name);
    }
    return names;
}

}

void DictationLibrariesTest::runningProgramMapsNoDictationLibrary()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus");
    TemporaryHome home; // inherited by the program
    QVERIFY(QDir().mkpath(home.configFolder() + QStringLiteral("/Nuvek")));
    QFile defaults(home.configFolder() + QStringLiteral("/Nuvek/defaults.json"));
    QVERIFY(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"onboarding.done": {"bool": true}})");
    defaults.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY")); // offscreen windows, no X display
    RunningProgram program(environment, {});
    QVERIFY(program.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->registeredServiceNames().value().contains(
                                  QStringLiteral("app.nuvek.Nuvek.Notch")),
                              qPrintable(program.output()), 20000);

    const QSet<QString> libraries = mappedLibraries(program.process().processId());
    QVERIFY2(std::any_of(libraries.begin(), libraries.end(),
                         [](const QString &name) { return name.startsWith(QLatin1String("libQt6Core.so")); }),
             "the program's mappings could not be read");
    const QStringList dictationOnly{
        QStringLiteral("libQt6Multimedia.so"), QStringLiteral("libsoxr.so"),       QStringLiteral("libarchive.so"),
        QStringLiteral("libpocketsphinx.so"),  QStringLiteral("libsphinxbase.so"), QStringLiteral("libxcb-record.so"),
        QStringLiteral("libxcb-xtest.so"),
    };
    for (const QString &library : dictationOnly)
        for (const QString &name : libraries)
            QVERIFY2(!name.startsWith(library), qPrintable(name));
}

QTEST_GUILESS_MAIN(DictationLibrariesTest)
#include "DictationLibrariesTest.moc"

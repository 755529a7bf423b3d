// The real program, started as a user starts it (the notch closed, onboarding done), carries
// nothing the closed notch does not use: none of the libraries that only the desktop's dictation
// ports use (the application makes no dictation engine, so it must not carry the microphone,
// recogniser, model download and X11 tap libraries either), and no more than a few pages of the
// libraries it maps for others but does not run (ICU's locale data, which only a formatted date
// reads, stays on disk until the card shows one), and no image-format plugin.
#include "AppTestDoubles.h"
#include "RunningProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <memory>

class DictationLibrariesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void runningProgramCarriesNoUnusedLibrary_data();
    void runningProgramCarriesNoUnusedLibrary();
    void cleanupTestCase();

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<RunningProgram> m_program;
    QHash<QString, qint64> m_resident; // kB resident per shared library file name
};

namespace {

// The resident kB of each shared library mapped into the process, by file name.
QHash<QString, qint64> residentLibraries(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, qint64> resident;
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.startsWith("Rss:")) {
            if (!current.isEmpty())
                resident[current] += line.mid(4).trimmed().split(' ').value(0).toLongLong();
            continue;
        }
        if (line.isEmpty() || !std::isxdigit(static_cast<unsigned char>(line.front())) || !line.contains('-'))
            continue; // another field of the mapping
        const qsizetype slash = line.indexOf('/');
        const QString name = slash < 0 ? QString() : QFileInfo(QString::fromUtf8(line.mid(slash))).fileName();
        current = name.contains(QLatin1String(".so")) ? name : QString();
        if (!current.isEmpty())
            resident.insert(current, resident.value(current));
    }
    return resident;
}

}

void DictationLibrariesTest::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus");
    m_home = std::make_unique<TemporaryHome>(); // inherited by the program
    QVERIFY(QDir().mkpath(m_home->configFolder() + QStringLiteral("/Nuvek")));
    QFile defaults(m_home->configFolder() + QStringLiteral("/Nuvek/defaults.json"));
    QVERIFY(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"onboarding.done": {"bool": true}})");
    defaults.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY")); // offscreen windows (on the test's two screens), no X display
    m_program = std::make_unique<RunningProgram>(environment, QStringList{});
    QVERIFY(m_program->process().waitForStarted());
    const QString role = QStringLiteral("app.nuvek.Nuvek.Notch");
    QTRY_VERIFY2_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->registeredServiceNames().value().contains(role),
                              qPrintable(m_program->output()), 20000);
    // The role is claimed before the launch's steps, which run in one turn of the main thread;
    // a call that the main thread answers comes back once they are all done.
    QDBusMessage call = QDBusMessage::createMethodCall(role, QStringLiteral("/app/nuvek/Nuvek/Instance"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call << QStringLiteral("app.nuvek.Instance");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));

    m_resident = residentLibraries(m_program->process().processId());
    const QStringList names = m_resident.keys();
    QVERIFY2(std::any_of(names.begin(), names.end(),
                         [](const QString &name) { return name.startsWith(QLatin1String("libQt6Core.so")); }),
             "the program's mappings could not be read");
}

void DictationLibrariesTest::runningProgramCarriesNoUnusedLibrary_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<qint64>("maxResidentKb"); // -1: not mapped at all

    for (const char *library : {"libQt6Multimedia.so", "libsoxr.so", "libarchive.so", "libpocketsphinx.so",
                                "libsphinxbase.so", "libxcb-record.so", "libxcb-xtest.so"})
        QTest::newRow(library) << QString::fromLatin1(library) << qint64(-1);
    // Image-format plugins: the tray icon is a PNG, which Qt reads itself.
    for (const char *plugin : {"libqgif.so", "libqico.so", "libqjpeg.so"})
        QTest::newRow(plugin) << QString::fromLatin1(plugin) << qint64(-1);
    // Mapped because Qt Core needs them; a formatted date reads 1.6 MB of the data.
    QTest::newRow("ICU data") << QStringLiteral("libicudata.so") << qint64(256);
}

void DictationLibrariesTest::runningProgramCarriesNoUnusedLibrary()
{
    QFETCH(QString, library);
    QFETCH(qint64, maxResidentKb);
    for (auto it = m_resident.cbegin(); it != m_resident.cend(); ++it) {
        if (!it.key().startsWith(library))
            continue;
        QVERIFY2(maxResidentKb >= 0, qPrintable(it.key() + QStringLiteral(" is mapped")));
        QVERIFY2(it.value() <= maxResidentKb,
                 qPrintable(QStringLiteral("%1: %2 kB resident").arg(it.key()).arg(it.value())));
    }
}

void DictationLibrariesTest::cleanupTestCase()
{
    m_program.reset();
    m_home.reset();
}

QTEST_GUILESS_MAIN(DictationLibrariesTest)
#include "DictationLibrariesTest.moc"

// The real program, started as a user starts it (the notch closed, onboarding done), carries
// nothing the closed notch does not use: none of the libraries that only the desktop's dictation
// ports use (the application makes no dictation engine, so it must not carry the microphone,
// recogniser, model download and X11 tap libraries either), and no more than a few pages of the
// libraries it maps for others but does not run (ICU's locale data, which only a formatted date
// reads, stays on disk until the card shows one), and no image-format plugin. Nor does it map
// what a feature loads when first used: libcrypto (the scratchpad's sealed file, and the home
// has none), the compositor's sources with libwayland-client (Wayland sessions only), GLib's
// network backend with libgio (NetworkManager answers), libcanberra (the end sound), Qt Network
// with Kerberos and libproxy (the first request). It runs twice, on two offscreen screens
// and on the X display of the test's own session (private-session.sh), with NetworkManager as
// python3-dbusmock plays it on the session bus, which stands in for the system bus.
#include "AppTestDoubles.h"
#include "RunningProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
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
    void programLinksNothingItLoadsLater();
    void cleanupTestCase();

private:
    // Runs the program and keeps, as `run`, the resident kB of each shared library it maps once
    // its launch is done, by file name.
    void readOnceLaunched(const QString &run, const QProcessEnvironment &environment);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QProcess> m_networkManager;
    QHash<QString, QHash<QString, qint64>> m_resident; // by run ("offscreen", "x11")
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

void DictationLibrariesTest::readOnceLaunched(const QString &run, const QProcessEnvironment &environment)
{
    RunningProgram program(environment, QStringList{});
    QVERIFY(program.process().waitForStarted());
    const QString role = QStringLiteral("app.nuvek.Nuvek.Notch");
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY2_WITH_TIMEOUT(bus->registeredServiceNames().value().contains(role), qPrintable(program.output()), 20000);
    // The launch maps the closed notch first and makes the rest one step per turn of the main
    // thread, some of it asynchronously (the network's backend): the mappings are read once the
    // set of mapped files has not changed for 2 s.
    const qint64 pid = program.process().processId();
    QStringList mapped;
    QElapsedTimer stable;
    QElapsedTimer waited;
    waited.start();
    while (!stable.isValid() || stable.elapsed() < 2000) {
        QVERIFY2(waited.elapsed() < 30000, qPrintable(run + QStringLiteral(": the launch did not settle")));
        QTest::qWait(200);
        QStringList now = residentLibraries(pid).keys();
        now.sort();
        if (now != mapped || !stable.isValid())
            stable.start();
        mapped = now;
    }
    m_resident[run] = residentLibraries(pid);
    const QStringList names = m_resident[run].keys();
    QVERIFY2(std::any_of(names.begin(), names.end(),
                         [](const QString &name) { return name.startsWith(QLatin1String("libQt6Core.so")); }),
             qPrintable(run + QStringLiteral(": the program's mappings could not be read")));
    QCOMPARE(std::any_of(names.begin(), names.end(),
                         [](const QString &name) { return name.startsWith(QLatin1String("libqxcb.so")); }),
             run == QLatin1String("x11"));
    QVERIFY2(program.quit(), qPrintable(program.output()));
    QTRY_VERIFY_WITH_TIMEOUT(!bus->registeredServiceNames().value().contains(role), 10000);
}

void DictationLibrariesTest::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus");
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs an X display of its own (private-session.sh)");
    m_home = std::make_unique<TemporaryHome>(); // inherited by the program
    QVERIFY(QDir().mkpath(m_home->configFolder() + QStringLiteral("/Nuvek")));
    QFile defaults(m_home->configFolder() + QStringLiteral("/Nuvek/defaults.json"));
    QVERIFY(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"onboarding.done": {"bool": true}})");
    defaults.close();

    const QString networkManager = QStringLiteral("org.freedesktop.NetworkManager");
    m_networkManager = std::make_unique<QProcess>();
    m_networkManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_networkManager->start(QStringLiteral("/usr/bin/python3"),
                            {"-m", "dbusmock", "--session", "--template", "networkmanager"});
    QVERIFY(m_networkManager->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(networkManager).value(), 10000);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), environment.value("DBUS_SESSION_BUS_ADDRESS"));
    QProcessEnvironment offscreen = environment;
    offscreen.remove(QStringLiteral("DISPLAY")); // offscreen windows (on the test's two screens), no X display
    QProcessEnvironment x11 = environment;
    x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    readOnceLaunched(QStringLiteral("offscreen"), offscreen);
    if (QTest::currentTestFailed())
        return;
    readOnceLaunched(QStringLiteral("x11"), x11);
}

void DictationLibrariesTest::runningProgramCarriesNoUnusedLibrary_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("library");
    QTest::addColumn<qint64>("maxResidentKb"); // -1: not mapped at all

    for (const char *run : {"offscreen", "x11"}) {
        const auto row = [run](const QString &library, qint64 maxResidentKb) {
            QTest::addRow("%s: %s", run, qPrintable(library)) << QString::fromLatin1(run) << library << maxResidentKb;
        };
        for (const char *library : {"libQt6Multimedia.so", "libsoxr.so", "libarchive.so", "libpocketsphinx.so",
                                    "libsphinxbase.so", "libxcb-record.so", "libxcb-xtest.so"})
            row(QString::fromLatin1(library), -1);
        // Image-format plugins: the tray icon is a PNG, which Qt reads itself.
        for (const char *plugin : {"libqgif.so", "libqico.so", "libqjpeg.so"})
            row(QString::fromLatin1(plugin), -1);
        // Mapped because Qt Core needs them; a formatted date reads 1.6 MB of the data.
        row(QStringLiteral("libicudata.so"), 256);
        // Loaded when a feature first needs them.
        for (const char *library : {"libcrypto.so", "nuvek-wayland.so", "libwayland-client.so", "libqglib.so",
                                    "libgio-2.0.so", "libcanberra.so", "nuvek-network.so", "libQt6Network.so",
                                    "libgssapi_krb5.so", "libproxy.so", "libjpeg.so"})
            row(QString::fromLatin1(library), -1);
    }
}

void DictationLibrariesTest::runningProgramCarriesNoUnusedLibrary()
{
    QFETCH(QString, run);
    QFETCH(QString, library);
    QFETCH(qint64, maxResidentKb);
    const QHash<QString, qint64> &resident = m_resident[run];
    for (auto it = resident.cbegin(); it != resident.cend(); ++it) {
        if (!it.key().startsWith(library))
            continue;
        QVERIFY2(maxResidentKb >= 0, qPrintable(it.key() + QStringLiteral(" is mapped")));
        QVERIFY2(it.value() <= maxResidentKb,
                 qPrintable(QStringLiteral("%1: %2 kB resident").arg(it.key()).arg(it.value())));
    }
}

// What the program loads when first used is not among the libraries it links, which the dynamic
// linker maps before `main`: libpulse is used from the launch on, but only after the first window.
void DictationLibrariesTest::programLinksNothingItLoadsLater()
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), QStringLiteral(NUVEK_PROGRAM)});
    QVERIFY2(readelf.waitForFinished(10000) && readelf.exitCode() == 0, "readelf could not read the program");
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    QVERIFY2(dynamic.contains(QLatin1String("[libQt6Core.so")), qPrintable(dynamic));
    for (const char *library : {"libpulse.so", "libpulse-mainloop-glib.so", "libQt6Network.so", "libcrypto.so",
                                "libcanberra.so", "libwayland-client.so", "libjpeg.so"})
        QVERIFY2(!dynamic.contains(QLatin1Char('[') + QLatin1String(library)), library);
}

void DictationLibrariesTest::cleanupTestCase()
{
    if (m_networkManager) {
        m_networkManager->terminate();
        m_networkManager->waitForFinished(5000);
    }
    m_home.reset();
}

QTEST_GUILESS_MAIN(DictationLibrariesTest)
#include "DictationLibrariesTest.moc"

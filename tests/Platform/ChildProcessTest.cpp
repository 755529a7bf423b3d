// Programs we start get only their standard streams, however they are started, while the test
// holds descriptors without close-on-exec, as the application holds the sound server's shared
// memory; an opener writes nothing into our console. They start with every signal at its default
// action and none blocked, while the test ignores and blocks some as the application does, and
// with the variables the test changed for Qt's start as they were before: they are back in the
// process environment itself.
#include "Platform/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace {

const QString reporter = QStringLiteral(DESCRIPTOR_REPORT_PROGRAM);
const char reportVariable[] = "DESCRIPTOR_REPORT";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString linkOf(int fd)
{
    char target[4096] = {};
    const ssize_t length = ::readlink(qPrintable(QStringLiteral("/proc/self/fd/%1").arg(fd)), target, sizeof target - 1);
    return QString::fromUtf8(target, length > 0 ? length : 0);
}

// The report's descriptors and where they lead.
QMap<int, QString> descriptors(const QByteArray &report)
{
    QMap<int, QString> result;
    for (const QByteArray &line : report.split('\n')) {
        const qsizetype space = line.indexOf(' ', 3);
        if (line.startsWith("fd ") && space > 3)
            result.insert(line.mid(3, space - 3).toInt(), QString::fromUtf8(line.mid(space + 1)));
    }
    return result;
}

// The report's signals that are ignored or blocked, and its variables.
QStringList signalsAndVariables(const QByteArray &report)
{
    QStringList result;
    for (const QByteArray &line : report.split('\n')) {
        if (line.startsWith("signal ") || line.startsWith("blocked ") || line.startsWith("env "))
            result << QString::fromUtf8(line);
    }
    return result;
}

// What every program started gets: signals as a fresh login shell has them, and the variables
// as the test had them before it changed them for Qt (initTestCase).
const QStringList usersSignalsAndVariables{"env QT_QPA_PLATFORM=wayland", "env QT_XCB_NO_MITSHM unset",
                                           "env WAYLAND_DISPLAY=wayland-test"};

QStringList argumentsOf(const QByteArray &report)
{
    QStringList result;
    for (const QByteArray &line : report.split('\n')) {
        if (line.startsWith("arg "))
            result << QString::fromUtf8(line.mid(4));
    }
    return result;
}

// Our standard output and error go to the file at `path` while it lives.
class StreamCapture
{
public:
    explicit StreamCapture(const QString &path)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (int fd : {1, 2}) {
            m_saved[fd - 1] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            ::dup2(file, fd);
        }
        ::close(file);
    }
    ~StreamCapture()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd : {1, 2}) {
            ::dup2(m_saved[fd - 1], fd);
            ::close(m_saved[fd - 1]);
        }
    }

private:
    int m_saved[2] = {-1, -1};
};

} // namespace

class ChildProcessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void startsWithOnlyTheStandardStreams_data();
    void startsWithOnlyTheStandardStreams();
    void opensAnAddressWithNothingOfOurs_data();
    void opensAnAddressWithNothingOfOurs();
    void tellsAProgramThatCannotStart_data();
    void tellsAProgramThatCannotStart();
    void listingMarksEveryDescriptorFromTheFirst();

private:
    QTemporaryDir m_dir;
    int m_memory = -1;
    int m_pipe[2] = {-1, -1};
    struct sigaction m_pipeAction = {};
    struct sigaction m_hangUpAction = {};
    sigset_t m_mask;
};

void ChildProcessTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_memory = ::memfd_create("nuvek-test-memory", 0);
    QVERIFY(m_memory >= 0);
    QVERIFY(::pipe(m_pipe) == 0);
    // As the application: SIGPIPE ignored (as Qt does), SIGHUP too (started with nohup), and
    // signals blocked on the thread that starts programs.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    QVERIFY(::sigaction(SIGPIPE, &ignore, &m_pipeAction) == 0);
    QVERIFY(::sigaction(SIGHUP, &ignore, &m_hangUpAction) == 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGUSR1);
    QVERIFY(::pthread_sigmask(SIG_BLOCK, &blocked, &m_mask) == 0);
    // And the variables the application changes for itself, on a Wayland session.
    qputenv("QT_QPA_PLATFORM", "wayland");
    qunsetenv("QT_XCB_NO_MITSHM");
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    ChildProcess::setOwnVariable("QT_QPA_PLATFORM", "xcb");
    ChildProcess::setOwnVariable("QT_XCB_NO_MITSHM", "1");
    ChildProcess::removeOwnVariable("WAYLAND_DISPLAY");
    ChildProcess::setOwnVariable("QT_XCB_NO_MITSHM", "0"); // the first change keeps the user's value
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
    QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), QByteArray("0"));
    QVERIFY(!qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
    // As once the application object is made.
    ChildProcess::restoreUserVariables();
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
    QVERIFY(!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"));
    QCOMPARE(qgetenv("WAYLAND_DISPLAY"), QByteArray("wayland-test"));
}

void ChildProcessTest::cleanupTestCase()
{
    for (int fd : {m_memory, m_pipe[0], m_pipe[1]})
        ::close(fd);
    ::sigaction(SIGPIPE, &m_pipeAction, nullptr);
    ::sigaction(SIGHUP, &m_hangUpAction, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
}

void ChildProcessTest::startsWithOnlyTheStandardStreams_data()
{
    QTest::addColumn<bool>("detached");
    QTest::addColumn<bool>("discarded");
    QTest::newRow("detached opener") << true << true;
    QTest::newRow("detached program of ours") << true << false;
    QTest::newRow("process read from") << false << false;
    QTest::newRow("process writing nowhere") << false << true;
}

void ChildProcessTest::startsWithOnlyTheStandardStreams()
{
    QFETCH(bool, detached);
    QFETCH(bool, discarded);
    const auto streams = discarded ? ChildProcess::Streams::discarded : ChildProcess::Streams::kept;
    const QString reportFile = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QByteArray report;
    QStringList ours; // where our descriptors 0, 1 and 2 led as the program started
    if (detached) {
        qputenv(reportVariable, QFile::encodeName(reportFile));
        const auto unset = qScopeGuard([] { qunsetenv(reportVariable); });
        // It writes a line to each of its output and error: ours, or nowhere.
        const QString console = reportFile + QStringLiteral(".console");
        {
            const StreamCapture capture(console);
            ours = {linkOf(0), linkOf(1), linkOf(2)};
            QVERIFY(ChildProcess::startDetached(reporter, {}, streams));
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(reportFile), 10000);
        report = readFile(reportFile);
        QCOMPARE(readFile(console).size() > 0, !discarded);
    } else {
        QProcess process;
        if (discarded) { // an environment of the caller's own, set before
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(reportVariable), reportFile);
            process.setProcessEnvironment(environment);
        }
        ChildProcess::prepare(process, streams);
        process.start(reporter);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        report = discarded ? readFile(reportFile) : process.readAllStandardOutput();
    }
    const QMap<int, QString> fds = descriptors(report);
    QVERIFY2(fds.keys() == (QList<int>{0, 1, 2}), report.constData());
    for (int fd : {0, 1, 2}) {
        if (discarded)
            QCOMPARE(fds[fd], QStringLiteral("/dev/null"));
        else if (detached)
            QCOMPARE(fds[fd], ours[fd]);
        else
            QVERIFY2(fds[fd].startsWith(QLatin1String("pipe:")), qPrintable(fds[fd]));
    }
    QCOMPARE(signalsAndVariables(report).join(QLatin1Char('\n')), usersSignalsAndVariables.join(QLatin1Char('\n')));
}

void ChildProcessTest::opensAnAddressWithNothingOfOurs_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("argument"); // what xdg-open is given; none: it is not started
    QTest::newRow("address") << QUrl(QStringLiteral("https://example.com/a b?q=ü"))
                             << QStringLiteral("https://example.com/a%20b?q=%C3%BC");
    QTest::newRow("relative") << QUrl(QStringLiteral("--help")) << QString();
    QTest::newRow("invalid") << QUrl(QStringLiteral("http://exa mple.com")) << QString();
}

void ChildProcessTest::opensAnAddressWithNothingOfOurs()
{
    QFETCH(QUrl, url);
    QFETCH(QString, argument);
    // A stand-in xdg-open that reports what it got.
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QFile::remove(bin + QStringLiteral("/xdg-open"));
    QVERIFY(QFile::link(reporter, bin + QStringLiteral("/xdg-open")));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    const QString reportFile = m_dir.filePath(QStringLiteral("opened-") + QString::fromLatin1(QTest::currentDataTag()));
    qputenv(reportVariable, QFile::encodeName(reportFile));
    const auto restore = qScopeGuard([path] {
        qputenv("PATH", path);
        qunsetenv(reportVariable);
    });

    const QString console = reportFile + QStringLiteral(".console");
    bool started = false;
    {
        const StreamCapture capture(console);
        started = ChildProcess::openUrl(url);
    }
    QCOMPARE(started, !argument.isEmpty());
    if (!started)
        return;
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(reportFile), 10000);
    QCOMPARE(readFile(console), QByteArray()); // it wrote a line to each
    const QByteArray report = readFile(reportFile);
    QCOMPARE(argumentsOf(report), QStringList{argument});
    const QMap<int, QString> fds = descriptors(report);
    QCOMPARE(fds.keys(), (QList<int>{0, 1, 2}));
    QCOMPARE(fds.values(), QStringList(3, QStringLiteral("/dev/null")));
    QCOMPARE(signalsAndVariables(report).join(QLatin1Char('\n')), usersSignalsAndVariables.join(QLatin1Char('\n')));
}

void ChildProcessTest::tellsAProgramThatCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("not on PATH") << QStringLiteral("nuvek-test-no-such-program");
    QTest::newRow("not runnable") << QStringLiteral("plain-file"); // made in the test's folder
}

void ChildProcessTest::tellsAProgramThatCannotStart()
{
    QFETCH(QString, program);
    if (program == QLatin1String("plain-file")) {
        program = m_dir.filePath(program);
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program\n");
    }
    QVERIFY(!ChildProcess::startDetached(program, {}, ChildProcess::Streams::discarded));
}

void ChildProcessTest::listingMarksEveryDescriptorFromTheFirst()
{
    // Where the kernel cannot mark them all at once. Descriptors of three digits are found too.
    int fds[2] = {-1, -1};
    QVERIFY(::pipe(fds) == 0);
    const int low = std::min(fds[0], fds[1]);
    const int high = std::max(fds[0], fds[1]);
    const int far = ::fcntl(low, F_DUPFD, 700);
    QVERIFY(far >= 700);
    const auto close = qScopeGuard([&] {
        for (int fd : {low, high, far})
            ::close(fd);
    });
    ChildProcess::markCloseOnExecByListing(high);
    QCOMPARE(::fcntl(low, F_GETFD) & FD_CLOEXEC, 0);
    QCOMPARE(::fcntl(high, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    QCOMPARE(::fcntl(far, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

QTEST_GUILESS_MAIN(ChildProcessTest)
#include "ChildProcessTest.moc"

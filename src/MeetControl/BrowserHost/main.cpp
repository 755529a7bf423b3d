// nuvek-browser-host: the native-messaging host of the Nuvek browser extension.
#include "BrowserHost.h"

#include "Platform/BrowserProcesses.h"
#include "Platform/NativeHostManifest.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>

#include <csignal>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // A browser that goes away closes our output; writing must then fail, not kill us mid-message.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);

    // The browser names the calling extension as the first argument.
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.at(1) != NativeHostManifest::allowedOrigin()) {
        qWarning("nuvek-browser-host: started by something other than the Nuvek extension");
        return 1;
    }
    // The browser that started us is our parent process.
    const QString parentExe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(::getppid()));
    const auto browser = BrowserProcesses::kindOfExecutable(parentExe);
    if (!browser) {
        qWarning("nuvek-browser-host: not started by a supported browser");
        return 1;
    }

    BrowserHost host(QDBusConnection::sessionBus(), *browser, STDIN_FILENO, STDOUT_FILENO);
    QObject::connect(&host, &BrowserHost::finished, &app, [](int code) { QCoreApplication::exit(code); });
    if (!host.start())
        return 1;
    return app.exec();
}

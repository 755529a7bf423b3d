// Plays the end sound once and writes what the program logged, a line each, on standard output,
// then exits when the first line came (the sound layer says why it played nothing) or, when
// nothing is said, after 20 s (exit code 1) or, given "--quiet-is-fine", after 3 s. Its last line
// tells whether libcanberra was loaded. Standard error is left to what the libraries beneath
// write themselves.
#include "Platform/CanberraEventSound.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const bool quietIsFine = application.arguments().contains(QStringLiteral("--quiet-is-fine"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
        std::printf("%s: %s\n", context.category ? context.category : "default", qUtf8Printable(text));
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    CanberraEventSound sound(QStringLiteral("Nuvek"), QStringLiteral("app.nuvek.Nuvek"));
    sound.play(QStringLiteral("complete"));
    QTimer::singleShot(quietIsFine ? 3000 : 20000, &application, [quietIsFine] { QCoreApplication::exit(quietIsFine ? 0 : 1); });
    const int code = application.exec();
    QFile maps(QStringLiteral("/proc/self/maps"));
    const bool loaded = maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcanberra.so");
    std::printf("libcanberra: %s\n", loaded ? "loaded" : "not loaded");
    return code;
}

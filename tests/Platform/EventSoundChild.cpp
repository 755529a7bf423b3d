// Plays the end sound once and writes what the program logged, a line each, on standard output,
// then exits when the first line came (the sound layer says why it played nothing) or after 20 s.
// Standard error is left to what the libraries beneath write themselves.
#include "Platform/CanberraEventSound.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
        std::printf("%s: %s\n", context.category ? context.category : "default", qUtf8Printable(text));
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    CanberraEventSound sound(QStringLiteral("Nuvek"), QStringLiteral("app.nuvek.Nuvek"));
    sound.play(QStringLiteral("complete"));
    QTimer::singleShot(20000, &application, [] { QCoreApplication::exit(1); });
    return application.exec();
}

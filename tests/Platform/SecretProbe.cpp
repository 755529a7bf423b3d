// Runs secret store operations on the Secret Service of its session bus, one after another, and
// prints the status of each as a number ("read 1"). Usage: service account operation...
// where an operation is "read", "write" (a 32-byte secret), "write=TEXT" (that secret), "remove"
// or "readall" (printed with the secrets it read: "readall 0 one two").
#include "Platform/SecretServiceStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 3)
        return 2;
    const QString service = arguments.at(0);
    const QString account = arguments.at(1);
    SecretServiceStore store;
    for (const QString &operation : arguments.mid(2)) {
        SecretStore::Status status = SecretStore::Status::otherError;
        QByteArray read;
        if (operation == QLatin1String("read")) {
            status = QCoro::waitFor(store.read(service, account)).status;
        } else if (operation == QLatin1String("readall")) {
            const auto all = QCoro::waitFor(store.readAll(service, account));
            status = all.status;
            for (const QByteArray &secret : all.secrets)
                read += ' ' + secret;
        } else if (operation == QLatin1String("write")) {
            status = QCoro::waitFor(store.write(service, account, QByteArray(32, 'k')));
        } else if (operation.startsWith(QLatin1String("write="))) {
            status = QCoro::waitFor(store.write(service, account, operation.mid(6).toUtf8()));
        } else if (operation == QLatin1String("remove")) {
            status = QCoro::waitFor(store.remove(service, account));
        } else {
            return 2;
        }
        std::printf("%s %d%s\n", qPrintable(operation.section(QLatin1Char('='), 0, 0)), int(status), read.constData());
        std::fflush(stdout);
    }
    return 0;
}

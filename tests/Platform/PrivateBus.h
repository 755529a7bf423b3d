#pragma once

// A session bus of a test's own: a dbus-daemon that lets every peer own any name and eavesdrop,
// and the environment of a program that should find only it and folders of its own.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace PrivateBus {

// Starts `bus` with its configuration in `dir`; `extra` goes into the configuration as it is
// (a <servicedir> for services started on demand). The bus's address, or empty with `error` set.
inline QString start(QProcess &bus, const QDir &dir, const QByteArray &extra, QString &error)
{
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write the bus configuration");
        return {};
    }
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
               + extra
               + "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    file.close();
    bus.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address=1"});
    if (!bus.waitForReadyRead(10000)) {
        error = QStringLiteral("dbus-daemon did not start");
        return {};
    }
    return QString::fromUtf8(bus.readLine()).trimmed();
}

// Gives each of `folders` ("HOME", "XDG_CONFIG_HOME" …) a private folder of that name in `dir`.
inline void privateFolders(QProcessEnvironment &environment, const QDir &dir, const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString path = dir.filePath(folder.toLower());
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(folder, path);
    }
}

}

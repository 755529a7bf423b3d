#pragma once

#include "Domain/MediaValues.h"

#include <QObject>
#include <QSet>
#include <QStringList>

// The machine's audio devices as the media service reads and changes them. An implementation
// keeps a current snapshot (answers come from memory) and tells when the default output changed.
class AudioSystem : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AudioRoute currentRoute() const = 0;
    // Identifiers (desktop entry or program name) of the applications producing sound now,
    // in the sound server's order.
    virtual QStringList outputApplications() const = 0;
    // Makes the listed device of that id (AudioDevice::id) the default; an id that matches no
    // listed device changes nothing.
    virtual void setDefaultOutput(const QString &id) = 0;
    virtual void setDefaultInput(const QString &id) = 0;
    // Names of the Bluetooth audio devices listed now (outputs and inputs).
    virtual QSet<QString> bluetoothDeviceNames() const { return {}; }
    // False until the first device list has been read.
    virtual bool isReady() const { return true; }

Q_SIGNALS:
    void defaultOutputChanged();
    // The device list or the streams may have changed.
    void devicesChanged();
};

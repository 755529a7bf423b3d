#pragma once

#include "MediaMonitor/AudioSystem.h"

#include <QList>
#include <QString>

#include <optional>

struct pa_context;
struct pa_glib_mainloop;

// What decides a device's symbol: PulseAudio's "device.bus", "device.form_factor" and
// "device.class" properties and the type of its active port.
struct AudioDeviceFacts
{
    QString name; // the description people see
    QString bus;
    QString formFactor;
    QString deviceClass;
    int activePortType = 0; // pa_device_port_type_t
    bool isMonitor = false;
};

namespace AudioSymbols {
// The symbol for a device, or none for devices that are not listed (monitors, and filters that
// pass sound on to other devices).
std::optional<QString> symbolFor(const AudioDeviceFacts &device, bool isOutput);
}

// The audio route from a PulseAudio server (PipeWire's pulse server too) through libpulse on the
// application's GLib main loop. A device's id is the server's name for it (unique on the
// server); its name is its description, followed by that id where another listed device of
// the same kind has the same description (null sinks made without one are all "Null Output"). libpulse answers asynchronously, so a snapshot is kept and renewed
// after each subscription event; currentRoute() and outputApplications() read the snapshot.
//
// Where no server answers at first, "no sound server" is logged once and a second connection
// waits for one to appear (libpulse watches the session bus for the user's default server). A
// connection that ends after it was ready is logged as such and not made again.
class PulseAudioSystem final : public AudioSystem
{
    Q_OBJECT
public:
    // `server` is a libpulse server string; empty means the user's default server.
    explicit PulseAudioSystem(const QString &server = QString(), QObject *parent = nullptr);
    ~PulseAudioSystem() override;

    AudioRoute currentRoute() const override;
    QStringList outputApplications() const override;
    void setDefaultOutput(const QString &id) override;
    void setDefaultInput(const QString &id) override;

    QSet<QString> bluetoothDeviceNames() const override;
    bool isReady() const override { return m_loaded; }

private:
    struct Device
    {
        quint32 index = 0;
        QString paName;
        AudioDeviceFacts facts;
        bool running = false;
    };
    struct Stream
    {
        quint32 index = 0;
        QString app;
        bool corked = false;
    };
    struct Snapshot
    {
        QList<Device> sinks, sources;
        QList<Stream> sinkInputs, sourceOutputs;
        QString defaultSink, defaultSource;
    };

    void connectToServer(bool waitForServer);
    void releaseContext();
    void tellNoServer(const QString &reason);
    void onState();
    void reload();
    void finishOne();
    static void moveStreams(pa_context *context, const QList<Stream> &streams, const QString &target, bool sinks);

    QString m_server;
    pa_glib_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    Snapshot m_snapshot;
    Snapshot m_next;
    int m_pending = 0;
    bool m_reloadAgain = false;
    bool m_loaded = false;
    bool m_waitsForServer = false; // the connection that waits for a server is made or arranged
    bool m_wasReady = false;
    bool m_toldNoServer = false;

    friend struct PulseCallbacks;
};

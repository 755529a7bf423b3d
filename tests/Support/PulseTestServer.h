#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A PulseAudio server of the test's own, in a temporary folder, running the given script of
// pactl-style commands (null sinks and sources stand in for hardware). Clients reach it through
// address(), or through PULSE_SERVER after useAsDefault(). Nothing of the user's session is used.
class PulseTestServer
{
public:
    PulseTestServer() = default;
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer &) = delete;
    PulseTestServer &operator=(const PulseTestServer &) = delete;

    static bool available(); // pulseaudio is installed

    // Starts the server and waits up to 10 s for its socket; an error text on failure.
    QString start(const QString &script);
    // "unix:<folder>/native"
    QString address() const;
    // Points this process's libpulse clients (and QtMultimedia) at the server.
    void useAsDefault() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_server;
};

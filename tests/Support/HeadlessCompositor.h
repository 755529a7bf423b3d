#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A Wayland compositor of the test's own, on the headless or virtual backend, with a runtime
// folder of its own: weston (optionally with XWayland), sway, or KWin. start() says why it
// could not start (the test skips with that); destruction stops it and everything it started.
class HeadlessCompositor
{
public:
    enum class Kind { weston, sway, kwin };

    HeadlessCompositor() = default;
    ~HeadlessCompositor();
    HeadlessCompositor(const HeadlessCompositor &) = delete;
    HeadlessCompositor &operator=(const HeadlessCompositor &) = delete;

    // Empty when the compositor runs and takes clients; otherwise why not.
    QString start(Kind kind, bool xwayland = false);
    void stop();

    // The compositor's socket as an absolute path (what WAYLAND_DISPLAY may name).
    QByteArray socket() const { return m_socket; }
    // The X display of its XWayland (":N"); empty without one.
    QByteArray x11Display() const { return m_x11Display; }
    // The environment of a client of this compositor: its socket, X display (or none) and a
    // runtime folder.
    QProcessEnvironment clientEnvironment() const;
    // Runs swaymsg with `arguments` against a sway started here; its output.
    QByteArray swaymsg(const QStringList &arguments) const;

private:
    QString waitForSocket(const QString &name);

    QTemporaryDir m_runtime;
    std::unique_ptr<QProcess> m_process;
    Kind m_kind = Kind::weston;
    QByteArray m_socket;
    QByteArray m_x11Display;
    QString m_log;
};

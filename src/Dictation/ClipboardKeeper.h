#pragma once

#include "Platform/Clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class QClipboard;

// Lends the clipboard to a paste and gives it back afterwards.
//
// The snapshot holds every format of the one X11 clipboard item as Qt reads it. Changes are
// counted by this object (every change of the clipboard that Qt reports, ours and other
// programs'), standing in for a change count the window system does not keep: the restore
// happens only when nothing has changed the clipboard since the pasted text was set, so a copy
// the user makes meanwhile wins.
//
// Two pastes within the restore delay: the second one keeps the snapshot of the first (the
// user's clipboard, not the first dictated text) as long as the clipboard still holds the first
// text, and the restore follows the last paste.
class ClipboardKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr double restoreSeconds = 0.5;

    // `refreshTime` runs before every read and write of the clipboard (on X11 Qt's idea of the
    // server time must be brought up to date, see QtX11Time). It may run other events.
    explicit ClipboardKeeper(Clock &clock, std::function<void()> refreshTime = {}, QObject *parent = nullptr);

    // Puts the text on the clipboard, to be replaced by the saved contents restoreSeconds later.
    void lendForPaste(const QString &text);
    // Leaves the text on the clipboard for good.
    void setText(const QString &text);

    quint64 changeCount() const { return m_changes; }
    bool restorePending() const { return m_pending.has_value(); }

private:
    using Snapshot = QList<QPair<QString, QByteArray>>;
    static Snapshot take();
    void restore();

    void refreshTime();

    Clock &m_clock;
    std::function<void()> m_refreshTime;
    quint64 m_changes = 0;
    quint64 m_operations = 0; // tells whether another operation ran while the time was refreshed
    struct Pending
    {
        Snapshot snapshot;
        quint64 changeCount = 0; // right after the pasted text was set
    };
    std::optional<Pending> m_pending;
    ClockTimer m_restore;
};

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

    // `beforeClaim` runs before every write to the clipboard (the window system may need to
    // bring Qt's idea of the time up to date, see X11TextDelivery).
    explicit ClipboardKeeper(Clock &clock, std::function<void()> beforeClaim = {}, QObject *parent = nullptr);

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

    void claim(const std::function<void(QClipboard *)> &write);

    Clock &m_clock;
    std::function<void()> m_beforeClaim;
    quint64 m_changes = 0;
    struct Pending
    {
        Snapshot snapshot;
        quint64 changeCount = 0; // right after the pasted text was set
    };
    std::optional<Pending> m_pending;
    ClockTimer m_restore;
};

#include "Dictation/ClipboardKeeper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

ClipboardKeeper::ClipboardKeeper(Clock &clock, std::function<void()> refreshTime, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_refreshTime(std::move(refreshTime))
{
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_changes;
    });
}

ClipboardKeeper::Snapshot ClipboardKeeper::take()
{
    Snapshot snapshot;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return snapshot;
    for (const QString &format : data->formats()) {
        // Qt's own image format is made from the image formats, which are kept themselves.
        if (format == QLatin1String("application/x-qt-image"))
            continue;
        const QByteArray bytes = data->data(format);
        if (!bytes.isNull())
            snapshot.append({format, bytes});
    }
    return snapshot;
}

// The refresh may handle other events (a restore falling due, another paste), so each operation
// refreshes first and reads this object's state only afterwards.
void ClipboardKeeper::refreshTime()
{
    ++m_operations;
    if (m_refreshTime)
        m_refreshTime();
}

void ClipboardKeeper::lendForPaste(const QString &text)
{
    refreshTime();
    // While an earlier paste's text is still on the clipboard, the saved contents are the
    // user's; saving again would save that text and restore it in place of theirs.
    Snapshot snapshot = m_pending && m_pending->changeCount == m_changes ? std::move(m_pending->snapshot) : take();
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    m_pending = Pending{std::move(snapshot), m_changes};
    m_restore = m_clock.after(restoreSeconds, [this] { restore(); });
}

void ClipboardKeeper::setText(const QString &text)
{
    refreshTime();
    m_restore.cancel();
    m_pending.reset();
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void ClipboardKeeper::restore()
{
    const quint64 operation = m_operations + 1;
    refreshTime();
    if (m_operations != operation || !m_pending)
        return; // a paste or copy came meanwhile: it decides what the clipboard holds
    const Pending pending = std::move(*m_pending);
    m_pending.reset();
    if (pending.changeCount != m_changes)
        return; // someone copied something after the pasted text: that stays
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (pending.snapshot.isEmpty()) {
        clipboard->clear(QClipboard::Clipboard);
        return;
    }
    auto *data = new QMimeData;
    for (const auto &[format, bytes] : pending.snapshot)
        data->setData(format, bytes);
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

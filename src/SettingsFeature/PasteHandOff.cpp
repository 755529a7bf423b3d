#include "SettingsFeature/PasteHandOff.h"

#include <QEvent>

PasteHandOff::PasteHandOff(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void PasteHandOff::run(QWidget *window, std::function<void()> paste, std::function<void()> copyOnly)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_timeout.cancel();
    if (!window || !window->isActiveWindow()) {
        if (paste)
            paste();
        return;
    }
    m_window = window;
    m_paste = std::move(paste);
    m_copyOnly = std::move(copyOnly);
    window->installEventFilter(this);
    m_timeout = m_clock.after(waitSeconds, [this] { finish(false); });
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    if (m_window && !m_window->isActiveWindow())
        finish(true);
}

bool PasteHandOff::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowDeactivate)
        finish(true);
    return QObject::eventFilter(watched, event);
}

void PasteHandOff::finish(bool pasteNow)
{
    if (!m_window)
        return;
    m_window->removeEventFilter(this);
    m_window = nullptr;
    m_timeout.cancel();
    const std::function<void()> action = pasteNow ? std::move(m_paste) : std::move(m_copyOnly);
    m_paste = {};
    m_copyOnly = {};
    if (action)
        action();
}

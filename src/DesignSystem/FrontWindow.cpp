#include "DesignSystem/FrontWindow.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

FrontWindow::FrontWindow(QObject *parent)
    : QObject(parent)
{
}

FrontWindow::~FrontWindow()
{
    if (m_watching && qApp)
        qApp->removeEventFilter(this);
}

void FrontWindow::setActivationPolicy(ActivationPolicy policy)
{
    if (policy == m_policy)
        return;
    m_policy = policy;
    Q_EMIT activationPolicyChanged(policy);
}

bool FrontWindow::isTitled(const QWidget *window)
{
    if (!window || !window->isWindow())
        return false;
    const Qt::WindowFlags flags = window->windowFlags();
    if (flags & Qt::FramelessWindowHint)
        return false;
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
        return true;
    default:
        return false;
    }
}

void FrontWindow::bringToFront(QWidget *window)
{
    if (!window)
        return;
    if (!m_watching && qApp) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
    // A window shown again appears on the workspace the user is on; a minimised one comes back.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();

    if (m_policy != ActivationPolicy::regular) {
        setActivationPolicy(ActivationPolicy::regular);
        QTimer::singleShot(0, window, [window] { window->activateWindow(); });
    } else {
        window->activateWindow();
    }
}

bool FrontWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched->isWidgetType() && isTitled(static_cast<QWidget *>(watched))) {
        // This filter sees the close request before the window does, and the window's own
        // closeEvent() may still refuse it (unsaved changes, say). Decide once it has run: a
        // refused close leaves the window visible, so it keeps counting.
        QMetaObject::invokeMethod(this, &FrontWindow::windowClosed, Qt::QueuedConnection);
    }
    return false;
}

void FrontWindow::windowClosed()
{
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows) {
        if (w->isVisible() && isTitled(w))
            return;
    }
    setActivationPolicy(ActivationPolicy::accessory);
}

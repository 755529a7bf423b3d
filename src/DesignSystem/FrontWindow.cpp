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
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (isTitled(window))
            windowClosed(window);
    }
    return false;
}

void FrontWindow::windowClosed(QWidget *closing)
{
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows) {
        if (w != closing && w->isVisible() && isTitled(w))
            return;
    }
    setActivationPolicy(ActivationPolicy::accessory);
}

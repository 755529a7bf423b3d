#include "Nuvek/MainMenu.h"

#include "DesignSystem/FrontWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

MainMenu::MainMenu(std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_quit(std::move(quit))
{
    // Keys reach the application's windows through the application object first; a shortcut
    // bound by a window consumes its key before a key press is sent at all.
    qApp->installEventFilter(this);
}

MainMenu::~MainMenu()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool MainMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() != Qt::ControlModifier || key->isAutoRepeat())
        return false;
    QWidget *window = static_cast<QWidget *>(watched)->window();
    if (key->key() == Qt::Key_Q) {
        if (m_quit)
            m_quit();
        return true;
    }
    if (key->key() == Qt::Key_W && FrontWindow::isTitled(window)) {
        window->close();
        return true;
    }
    return false;
}

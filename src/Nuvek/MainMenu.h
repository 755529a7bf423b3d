#pragma once

#include <QObject>

#include <functional>

// The keyboard equivalents of the application's main menu. Linux desktops have no global menu
// bar, so the two application commands are shortcuts of every window of the application:
//   Ctrl+W  closes the active titled window (a window with a frame, never a notch panel)
//   Ctrl+Q  quits the application through its ordinary quit path
// The editing shortcuts (undo, cut, copy, paste, select all) come with Qt's text widgets.
// A window that binds one of these keys itself keeps its own binding.
class MainMenu : public QObject
{
    Q_OBJECT
public:
    // `quit` runs the application's quit.
    explicit MainMenu(std::function<void()> quit, QObject *parent = nullptr);
    ~MainMenu() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_quit;
};

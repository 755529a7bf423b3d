#pragma once

#include "Domain/MediaValues.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class MediaService;
class MusicActivity;
class ViewAnimator;

// Whether the in-place audio device list is open and whether it lists inputs or outputs;
// shared by the output and microphone buttons and the list. Fields notify only on change.
class DeviceMenu : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool shows() const { return m_shows; }
    bool inputs() const { return m_inputs; }

    // A press of the output (false) or microphone (true) button: opens the list on that kind;
    // pressing the button of the open list closes it, the other button switches lists.
    void toggle(bool inputs);
    // Closes the list without changing which kind it remembers.
    void close();

Q_SIGNALS:
    void showsChanged();
    void inputsChanged();

private:
    bool m_shows = false;
    bool m_inputs = false;
};

// One device of the list: its symbol, its name and a checkmark for the current one; brighter
// when current, a faint rounded background while hovered.
class DeviceRow : public QWidget
{
    Q_OBJECT
public:
    DeviceRow(AudioDevice device, bool isCurrent, QWidget *parent = nullptr);
    const AudioDevice &device() const { return m_device; }
    bool isCurrent() const { return m_isCurrent; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AudioDevice m_device;
    bool m_isCurrent;
    bool m_hovered = false;
};

// The list of output or input devices under the music controls. A click on a row makes that
// device the default through the media service and closes the list. The list closes at once
// when the notch closes or its page stops being the current one (from the page environment).
//
// Opening, closing and switching lists spring with the notch's standard motion (the short
// ease-in-out under reduced motion): the list's height runs between 0 and its rows' height,
// clipping them, while it fades and blurs by 6 pt on its way out. Clicks reach it only while
// it is open.
class DeviceList : public QWidget
{
    Q_OBJECT
public:
    DeviceList(DeviceMenu &menu, MusicActivity &activity, QWidget *parent = nullptr);

    QList<DeviceRow *> rows() const;
    // The height the open list takes: its rows and the 8 pt under them.
    int naturalHeight() const;
    // Height and opacity as drawn now.
    ViewAnimator &animator() const { return *m_look; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void choose(const QString &id);
    void follow(bool animated);
    void apply();

    QPointer<DeviceMenu> m_menu;
    QPointer<MusicActivity> m_activity;
    QWidget *m_stack;
    ViewAnimator *m_look; // {height, opacity}
    std::optional<bool> m_onScreen; // the last seen "expanded and current" value
};

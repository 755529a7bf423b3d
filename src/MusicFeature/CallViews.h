#pragma once

#include "Platform/Clock.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CallActivity;
class MusicActivity;
class QLabel;
class QMenu;

// Whole seconds as a running time: "m:ss" below an hour, "h:mm:ss" from an hour on; negative
// counts as 0.
QString timeText(qint64 seconds);

// The call's running time, refreshed at each whole second after `startedAt` while shown (no
// wake-ups while hidden); 0:00 without a start.
class CallClock : public QWidget
{
    Q_OBJECT
public:
    CallClock(Clock &clock, std::optional<QDateTime> startedAt, QFont font, QColor color,
              QWidget *parent = nullptr);
    void setStartedAt(std::optional<QDateTime> startedAt);
    QString text() const;
    bool isTicking() const { return m_ticking; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void schedule();

    Clock &m_clock;
    std::optional<QDateTime> m_startedAt;
    QFont m_font;
    QColor m_color;
    bool m_ticking = false;
    ClockTimer m_next;
};

// The closed notch's left wing during a call: the microphone and camera states.
class CallWingLeading : public QWidget
{
    Q_OBJECT
public:
    explicit CallWingLeading(CallActivity &activity, QWidget *parent = nullptr);
    // The symbols and colours drawn, for the microphone and the camera.
    QString micSymbol() const;
    QColor micColor() const;
    QString cameraSymbol() const;
    QColor cameraColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<CallActivity> m_activity;
};

// The closed notch's right wing during a call: its running time.
class CallWingTrailing : public QWidget
{
    Q_OBJECT
public:
    CallWingTrailing(CallActivity &activity, Clock &clock, QWidget *parent = nullptr);
    CallClock *clock() const { return m_clock; }

private:
    CallClock *m_clock;
};

// One round control of the call layout: a symbol, black on a light fill while `isOff`.
class CallButton : public QAbstractButton
{
    Q_OBJECT
public:
    CallButton(QString symbol, bool isOff, int width, QWidget *parent = nullptr);
    void setState(const QString &symbol, bool isOff);
    const QString &symbol() const { return m_symbol; }
    bool isOff() const { return m_isOff; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    bool m_isOff;
};

// The expanded call content: title and running time, the microphone group with its device
// menu, the camera and leave buttons, and, while call control needs a setup step, the setup
// banner with "After this call" and "Set up"/"Allow" (which runs `setup`).
class CallLayout : public QWidget
{
    Q_OBJECT
public:
    CallLayout(CallActivity &activity, MusicActivity &music, Clock &clock, std::function<void()> setup,
               QWidget *parent = nullptr);

    CallButton *micButton() const { return m_mic; }
    CallButton *cameraButton() const { return m_camera; }
    CallButton *leaveButton() const { return m_leave; }
    QAbstractButton *deviceMenuButton() const { return m_menuButton; }
    // The device menu as it would open now (rebuilt from the route on every opening).
    QMenu *deviceMenu() const { return m_menu; }
    QString titleText() const;
    QString bannerText() const;
    QAbstractButton *laterButton() const { return m_later; }
    QAbstractButton *setupButton() const { return m_setup; }
    qreal controlsOpacity() const { return m_controlsOpacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void fillMenu();

    QPointer<CallActivity> m_activity;
    QPointer<MusicActivity> m_music;
    QWidget *m_controls;
    QWidget *m_micGroup;
    QLabel *m_title;
    CallClock *m_clock;
    CallButton *m_mic;
    CallButton *m_camera;
    CallButton *m_leave;
    QAbstractButton *m_menuButton;
    QMenu *m_menu;
    QWidget *m_banner;
    QLabel *m_bannerText;
    QAbstractButton *m_later;
    QAbstractButton *m_setup;
    qreal m_controlsOpacity = 1;
};

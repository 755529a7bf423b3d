#pragma once

#include "Domain/ActivityValues.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class DeviceActivity;
class ProgressRing;

// The colour of the battery ring: green above 20 %, red at 20 % and below.
QColor batteryColor(int percent);

// A device's picture in a square of `size`: the picture file scaled to fit when it loads,
// else its symbol at 0.65 × size in white at 85 %.
class DeviceImage : public QWidget
{
    Q_OBJECT
public:
    DeviceImage(ConnectedDevice device, qreal size, QWidget *parent = nullptr);

    void setDevice(const ConnectedDevice &device);
    // Whether the picture file was loaded (false: the symbol is drawn).
    bool showsPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ConnectedDevice m_device;
    qreal m_size;
    QImage m_picture;
};

// The closed notch's left wing while a device is shown: its picture at 18 pt.
class DeviceWingLeading : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceWingLeading(DeviceActivity &activity, QWidget *parent = nullptr);
    // Null while no device is shown.
    DeviceImage *image() const { return m_image; }

private:
    void refresh();
    QPointer<DeviceActivity> m_activity;
    DeviceImage *m_image = nullptr;
};

// The closed notch's right wing while a device is shown: its battery as a 14 × 14 ring of
// line width 2, or nothing without a battery value.
class DeviceWingTrailing : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceWingTrailing(DeviceActivity &activity, QWidget *parent = nullptr);
    // Null while there is no battery to show.
    ProgressRing *ring() const { return m_ring; }

private:
    void refresh();
    QPointer<DeviceActivity> m_activity;
    ProgressRing *m_ring = nullptr;
};

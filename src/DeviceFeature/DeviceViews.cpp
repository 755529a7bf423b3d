#include "DeviceFeature/DeviceViews.h"

#include "DesignSystem/ProgressRing.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "DeviceFeature/DeviceActivity.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>

namespace {
constexpr qreal leadingImageSize = 18;
constexpr int ringSize = 14;
constexpr qreal ringLineWidth = 2;

// A small bounded read: the picture is drawn at a few dozen pixels at most.
QImage loadPicture(const std::optional<QString> &path)
{
    if (!path)
        return {};
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > 512 || size.height() > 512))
        reader.setScaledSize(size.scaled(512, 512, Qt::KeepAspectRatio));
    return reader.read();
}

QHBoxLayout *centredLayout(QWidget *owner)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    return layout;
}
} // namespace

QColor batteryColor(int percent)
{
    // The desktop's green and red as drawn on a dark background.
    return percent > 20 ? QColor(48, 209, 88) : QColor(255, 69, 58);
}

DeviceImage::DeviceImage(ConnectedDevice device, qreal size, QWidget *parent)
    : QWidget(parent), m_size(size)
{
    setFixedSize(qCeil(size), qCeil(size));
    setAttribute(Qt::WA_TranslucentBackground);
    setDevice(device);
}

void DeviceImage::setDevice(const ConnectedDevice &device)
{
    if (device.imagePath != m_device.imagePath || m_picture.isNull())
        m_picture = loadPicture(device.imagePath);
    m_device = device;
    update();
}

QSize DeviceImage::sizeHint() const
{
    return {qCeil(m_size), qCeil(m_size)};
}

void DeviceImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    if (!m_picture.isNull()) {
        QSizeF fitted = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(box.center());
        painter.drawImage(target, m_picture);
        return;
    }
    QColor color = NotchColor::primary;
    color.setAlphaF(0.85f);
    Symbols::paint(painter, box, m_device.systemImage, qRound(m_size * 0.65), color);
}

DeviceWingLeading::DeviceWingLeading(DeviceActivity &activity, QWidget *parent)
    : QWidget(parent), m_activity(&activity)
{
    centredLayout(this);
    connect(&activity, &DeviceActivity::deviceChanged, this, &DeviceWingLeading::refresh);
    refresh();
}

void DeviceWingLeading::refresh()
{
    const auto device = m_activity ? m_activity->device() : std::nullopt;
    if (!device) {
        delete m_image;
        m_image = nullptr;
        return;
    }
    if (m_image) {
        m_image->setDevice(*device);
        return;
    }
    m_image = new DeviceImage(*device, leadingImageSize, this);
    layout()->addWidget(m_image);
}

DeviceWingTrailing::DeviceWingTrailing(DeviceActivity &activity, QWidget *parent)
    : QWidget(parent), m_activity(&activity)
{
    centredLayout(this);
    connect(&activity, &DeviceActivity::deviceChanged, this, &DeviceWingTrailing::refresh);
    refresh();
}

void DeviceWingTrailing::refresh()
{
    const auto device = m_activity ? m_activity->device() : std::nullopt;
    if (!device || !device->battery) {
        delete m_ring;
        m_ring = nullptr;
        return;
    }
    const int percent = *device->battery;
    if (!m_ring) {
        m_ring = new ProgressRing(0, ringLineWidth, QColor(), this);
        m_ring->setFixedSize(ringSize, ringSize);
        layout()->addWidget(m_ring);
    }
    m_ring->setProgress(percent / 100.0);
    m_ring->setColor(batteryColor(percent));
}

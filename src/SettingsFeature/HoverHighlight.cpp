#include "SettingsFeature/HoverHighlight.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>

// Adds a brightness to every pixel the widget draws. Pixels are premultiplied, so adding
// `amount` to a straight component is adding amount × alpha, capped at alpha.
class BrightnessEffect : public QGraphicsEffect
{
public:
    explicit BrightnessEffect(QObject *parent)
        : QGraphicsEffect(parent)
    {
    }

    void setAmount(qreal amount)
    {
        if (qFuzzyCompare(m_amount, amount))
            return;
        m_amount = amount;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int add = qRound(m_amount * 255);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                const int a = qAlpha(p);
                if (a == 0)
                    continue;
                const int lift = add * a / 255;
                line[x] = qRgba(std::min(a, qRed(p) + lift), std::min(a, qGreen(p) + lift),
                                std::min(a, qBlue(p) + lift), a);
            }
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, image);
        painter->restore();
    }

private:
    qreal m_amount = 0;
};

namespace {

constexpr double frameSeconds = 1.0 / 60.0;

// The ease-out curve, cubic Bézier (0, 0) (0.58, 1).
const QEasingCurve &easeOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

} // namespace

HoverHighlight::HoverHighlight(QWidget *target, Clock &clock)
    : QObject(target)
    , m_target(target)
    , m_clock(clock)
{
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

HoverHighlight::~HoverHighlight() = default;

bool HoverHighlight::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Enter: setHovered(true); break;
        case QEvent::Leave: setHovered(false); break;
        case QEvent::Hide:
            // A hidden control has no pointer over it; it comes back unlit.
            m_hovered = false;
            m_frame.cancel();
            apply(0);
            break;
        default: break;
        }
    }
    return false;
}

void HoverHighlight::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_from = m_level;
    m_start = m_clock.now();
    step();
}

void HoverHighlight::step()
{
    const qreal target = m_hovered ? amount : 0;
    const double elapsed = m_start.msecsTo(m_clock.now()) / 1000.0;
    const double progress = std::clamp(elapsed / duration, 0.0, 1.0);
    apply(m_from + (target - m_from) * easeOut().valueForProgress(progress));
    if (progress < 1.0)
        m_frame = m_clock.after(frameSeconds, [this] { step(); });
    else
        m_frame.cancel();
}

void HoverHighlight::apply(qreal level)
{
    m_level = level;
    if (level <= 0) {
        // At rest the control paints directly, without the cost of an offscreen pass.
        if (m_effect)
            m_target->setGraphicsEffect(nullptr); // deletes the effect
        return;
    }
    if (!m_effect) {
        m_effect = new BrightnessEffect(m_target);
        m_target->setGraphicsEffect(m_effect);
    }
    m_effect->setAmount(level);
}

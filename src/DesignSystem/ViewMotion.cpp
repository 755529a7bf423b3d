#include "DesignSystem/ViewMotion.h"

#include "DesignSystem/SpringAnimator.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>

#include <cmath>

namespace {

constexpr const char *tickerProperty = "notchFrameTicker";
constexpr const char *settingsProperty = "notchMotionSettings";

QObject *inherited(const QWidget *widget, const char *name)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(name);
        if (value.isValid())
            return qvariant_cast<QObject *>(value);
    }
    return nullptr;
}

void setInherited(QWidget *widget, const char *name, QObject *object)
{
    widget->setProperty(name, object ? QVariant::fromValue(object) : QVariant());
    if (object) {
        // A value that goes away must not be found any more.
        QObject::connect(object, &QObject::destroyed, widget, [widget, name] { widget->setProperty(name, QVariant()); });
    }
}

} // namespace

// --- ViewMotion

void ViewMotion::setEnvironment(QWidget *widget, FrameTicker *ticker, MotionSettings *settings)
{
    setInherited(widget, tickerProperty, ticker);
    setInherited(widget, settingsProperty, settings);
}

FrameTicker *ViewMotion::ticker(const QWidget *widget)
{
    return qobject_cast<FrameTicker *>(inherited(widget, tickerProperty));
}

MotionSettings *ViewMotion::settings(const QWidget *widget)
{
    return qobject_cast<MotionSettings *>(inherited(widget, settingsProperty));
}

bool ViewMotion::reduceMotion(const QWidget *widget)
{
    const MotionSettings *s = settings(widget);
    return s && s->reduceMotion();
}

QColor ViewMotion::mix(const QColor &from, const QColor &to, double t)
{
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    const auto at = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            at(from.alphaF(), to.alphaF()));
}

// --- ViewAnimator

ViewAnimator::ViewAnimator(QWidget *view, std::vector<double> initial)
    : QObject(view)
    , m_view(view)
    , m_value(std::move(initial))
{
}

ViewAnimator::~ViewAnimator()
{
    // An animator detaches from its ticker when it goes; a ticker that went first (the end of
    // the process) cannot be told, so the animator is left behind instead.
    if (m_animator && !m_ticker)
        (void)m_animator.release();
}

const std::vector<double> &ViewAnimator::value() const
{
    return m_animator ? m_animator->value() : m_value;
}

const std::vector<double> &ViewAnimator::target() const
{
    return m_animator ? m_animator->target() : m_value;
}

bool ViewAnimator::isAnimating() const
{
    return m_animator && m_animator->isAnimating();
}

std::optional<Motion> ViewAnimator::motionFor(const Motion &motion, ReducedMotion reduced) const
{
    if (!m_view || !m_view->isVisible() || !ViewMotion::ticker(m_view))
        return std::nullopt;
    if (!ViewMotion::reduceMotion(m_view))
        return motion;
    switch (reduced) {
    case ReducedMotion::replace:
        return NotchMotion::reduced;
    case ReducedMotion::skip:
        return std::nullopt;
    case ReducedMotion::keep:
        break;
    }
    return motion;
}

void ViewAnimator::setFrameInterval(double seconds)
{
    m_frameInterval = seconds;
    if (m_animator)
        m_animator->setFrameInterval(seconds);
}

void ViewAnimator::setValue(std::vector<double> value)
{
    if (m_animator) {
        m_animator->setValue(std::move(value));
        return;
    }
    if (value == m_value)
        return;
    m_value = std::move(value);
    Q_EMIT valueChanged();
}

void ViewAnimator::animateTo(std::vector<double> target, const Motion &motion, ReducedMotion reduced)
{
    const std::optional<Motion> used = motionFor(motion, reduced);
    if (!used) {
        setValue(std::move(target));
        return;
    }
    FrameTicker *ticker = ViewMotion::ticker(m_view);
    if (!m_animator || m_ticker != ticker) {
        // The first animation, or the view now lives under another ticker: start from where
        // the value stands.
        std::vector<double> from = value();
        if (m_animator && !m_ticker)
            (void)m_animator.release();
        m_animator = std::make_unique<SpringAnimator>(*ticker, std::move(from));
        m_animator->setFrameInterval(m_frameInterval);
        m_ticker = ticker;
        connect(m_animator.get(), &SpringAnimator::valueChanged, this, &ViewAnimator::valueChanged);
        connect(m_animator.get(), &SpringAnimator::settled, this, &ViewAnimator::settled);
    }
    m_animator->animateTo(std::move(target), *used);
}

// --- FadeEffect

namespace {

QPixmap blurred(const QPixmap &source, qreal radius)
{
    // The blur of Qt's own effect, run on a pixmap through a scene of one item.
    QGraphicsScene scene;
    auto *item = new QGraphicsPixmapItem(source);
    auto *blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius);
    blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QPixmap out(source.size());
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    const QRectF area(QPointF(), source.deviceIndependentSize());
    scene.render(&painter, area, area);
    return out;
}

} // namespace

FadeEffect::FadeEffect(QObject *parent)
    : QGraphicsEffect(parent)
{
}

void FadeEffect::apply(QWidget *widget, const Look &look)
{
    auto *effect = qobject_cast<FadeEffect *>(widget->graphicsEffect());
    if (look.atRest()) {
        if (effect)
            widget->setGraphicsEffect(nullptr); // deletes it
        return;
    }
    if (!effect) {
        effect = new FadeEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setLook(look);
}

FadeEffect::Look FadeEffect::lookOf(const QWidget *widget)
{
    const auto *effect = qobject_cast<const FadeEffect *>(widget->graphicsEffect());
    return effect ? effect->look() : Look{};
}

void FadeEffect::setLook(const Look &look)
{
    if (look == m_look)
        return;
    const bool boundsChanged = look.blur != m_look.blur || look.offsetY != m_look.offsetY;
    m_look = look;
    if (boundsChanged)
        updateBoundingRect();
    update();
}

QRectF FadeEffect::boundingRectFor(const QRectF &rect) const
{
    // Room for the blur to spread beyond the widget, and for the move.
    const qreal spread = std::ceil(m_look.blur * 2);
    const qreal up = std::ceil(std::max(0.0, -m_look.offsetY));
    const qreal down = std::ceil(std::max(0.0, m_look.offsetY));
    return rect.adjusted(-spread, -spread - up, spread, spread + down);
}

void FadeEffect::draw(QPainter *painter)
{
    if (m_look.atRest()) {
        drawSource(painter);
        return;
    }
    if (m_look.opacity <= 0.001)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * m_look.opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->translate(0, m_look.offsetY);
    painter->translate(centre);
    painter->scale(m_look.scale, m_look.scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, m_look.blur >= 0.05 ? blurred(pixmap, m_look.blur) : pixmap);
    painter->restore();
}

#include "NotchShell/LayerFade.h"

#include "DesignSystem/SpringAnimator.h"

#include <QGraphicsOpacityEffect>

#include <algorithm>

LayerFade::LayerFade(QWidget *widget, FrameTicker &ticker, bool visible)
    : m_widget(widget)
    , m_opacity(std::make_unique<SpringAnimator>(ticker, std::vector<double>{visible ? 1.0 : 0.0}))
    , m_target(visible)
{
    QObject::connect(m_opacity.get(), &SpringAnimator::valueChanged, m_opacity.get(), [this] { apply(); });
    apply();
}

LayerFade::~LayerFade() = default;

double LayerFade::opacity() const
{
    return m_opacity->value(0);
}

bool LayerFade::isAnimating() const
{
    return m_opacity->isAnimating();
}

void LayerFade::setVisible(bool visible, const std::optional<Motion> &motion)
{
    if (visible == m_target)
        return;
    m_target = visible;
    m_opacity->moveTo({visible ? 1.0 : 0.0}, motion);
    apply();
}

void LayerFade::apply()
{
    if (!m_widget)
        return;
    const double o = std::clamp(opacity(), 0.0, 1.0);
    const bool shown = o > 0.001 || m_target;
    if (m_widget->isHidden() == shown)
        m_widget->setVisible(shown);
    if (o >= 0.999) {
        if (m_effect)
            m_widget->setGraphicsEffect(nullptr); // deletes the effect
    } else {
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect(m_widget);
            m_widget->setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(o);
    }
}

#pragma once

#include "DesignSystem/Motion.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class FrameTicker;
class QGraphicsOpacityEffect;
class SpringAnimator;

// Fades a widget in and out with a motion. The opacity effect exists only while the widget is
// partly transparent (a fully opaque widget paints directly), and a fully transparent widget is
// hidden, so it takes no clicks.
class LayerFade
{
public:
    LayerFade(QWidget *widget, FrameTicker &ticker, bool visible);
    ~LayerFade();

    // Fades to `visible` with `motion` (at once without one).
    void setVisible(bool visible, const std::optional<Motion> &motion);
    bool target() const { return m_target; }
    double opacity() const;
    bool isAnimating() const;

private:
    void apply();

    QPointer<QWidget> m_widget;
    std::unique_ptr<SpringAnimator> m_opacity;
    QPointer<QGraphicsOpacityEffect> m_effect;
    bool m_target;
};

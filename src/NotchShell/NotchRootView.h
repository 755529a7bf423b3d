#pragma once

#include "DesignSystem/NotchPreferences.h"
#include "NotchShell/NotchController.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ExpandedCard;
class FrameTicker;
class LayerFade;
class MotionSettings;
class NotchPanel;
class SpringAnimator;

// One panel's view: the black notch at the top centre of the 1000 × 460 panel and, clipped to
// its outline, four layers: the fill, the expanded card, the alert card and the closed wings
// with the banner. It holds no state of its own: it draws from its controller and renders again
// whenever the controller or the application's content changes. The outline moves with the
// controller's motion; the expanded card fades, sharpens and grows in from the top.
//
// In the other direction it tells the controller about presses on the notch, the pages'
// preferences (keep open, own Escape, swipe zones), changes of the activity identity, banner
// growth and alert size, and the measured height of every page.
class NotchRootView final : public QWidget
{
    Q_OBJECT
public:
    NotchRootView(NotchController &controller, NotchPanel &panel, FrameTicker &ticker, MotionSettings &motion,
                  QWidget *parent);
    ~NotchRootView() override;

    // Renders now (normally it renders once per turn of the event loop after a change).
    void refresh();

    // The notch's rectangle as drawn now (panel coordinates) and its outline.
    QRectF drawnRect() const;
    QPainterPath outline() const;
    QColor fillColor() const;
    ExpandedCard *card() const { return m_card; }
    QWidget *closedLayer() const { return m_closedLayer; }
    QWidget *alertLayer() const { return m_alertLayer; }
    // Whether an animation of this view is running.
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Outline;
    void scheduleRender();
    void runChangeHandlers();
    void layoutLayers();
    void layoutBox();
    void updateCardTransition();
    void releaseBlankImageWhenClosed();
    bool settledClosed() const;
    Outline targetOutline() const;
    bool pressRecogniserActive() const;
    QWidget *adopt(const NotchViewFactory &factory, QWidget *parent);

    NotchController &m_controller;
    NotchPanel &m_panel;
    MotionSettings &m_motion;
    QWidget *m_box = nullptr; // the notch's rectangle; clips the layers to the outline
    ExpandedCard *m_card = nullptr;
    QWidget *m_alertLayer = nullptr;
    QWidget *m_closedLayer = nullptr;
    QPointer<QWidget> m_alert, m_leading, m_trailing, m_banner;
    std::unique_ptr<LayerFade> m_alertFade;
    std::unique_ptr<LayerFade> m_closedFade;
    std::unique_ptr<SpringAnimator> m_shape;    // width, height, top radius, bottom radius, corner radius, y
    std::vector<double> m_shapeTarget;
    bool m_roundedRect = false;                 // island and hidden cards: a rounded rectangle
    std::unique_ptr<SpringAnimator> m_cardShown; // 0 closed … 1 expanded
    QImage m_cardSnapshot;
    std::unique_ptr<NotchPreferenceRoot> m_preferences;
    bool m_renderScheduled = false;
    bool m_pressing = false;
    // Previous values of the change handlers (none before the first render).
    std::optional<QString> m_lastActivityID;
    QSizeF m_lastBannerGrow, m_lastAlertSize;
    QStringList m_lastSectionIDs;
    NotchPhase m_lastPhase = NotchPhase::closed;
};

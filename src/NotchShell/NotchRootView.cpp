#include "NotchShell/NotchRootView.h"

#include "DesignSystem/NotchShape.h"
#include "DesignSystem/SpringAnimator.h"
#include "DesignSystem/Tokens.h"
#include "NotchShell/ExpandedCard.h"
#include "NotchShell/LayerFade.h"
#include "NotchShell/NotchPanel.h"
#include "NotchShell/NotchPalette.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kCardRadius = 30;
constexpr qreal kHiddenIdleOpacity = 0.001;
constexpr qreal kClosedCardScale = 0.6;
constexpr qreal kClosedCardBlur = 10;
enum ShapeValue { W, H, Top, Bottom, Corner, Y, Count };

bool isZero(const QSizeF &s)
{
    return s.width() == 0 && s.height() == 0;
}

} // namespace

struct NotchRootView::Outline
{
    std::vector<double> values;
    bool roundedRect = false;
};

NotchRootView::NotchRootView(NotchController &controller, NotchPanel &panel, FrameTicker &ticker,
                             MotionSettings &motion, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_panel(panel)
    , m_motion(motion)
{
    setObjectName(QStringLiteral("NotchRootView"));
    setPalette(notchDarkPalette());
    setMouseTracking(false);

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("NotchBox"));
    m_card = new ExpandedCard(controller, ticker, motion, m_box);
    m_card->hide();
    m_alertLayer = new QWidget(m_box);
    m_alertLayer->setObjectName(QStringLiteral("AlertLayer"));
    m_alertLayer->installEventFilter(this);
    m_closedLayer = new QWidget(m_box);
    m_closedLayer->setObjectName(QStringLiteral("ClosedLayer"));

    const NotchContent &content = controller.content();
    m_alert = adopt(content.alert, m_alertLayer);
    m_leading = adopt(content.closedLeading, m_closedLayer);
    m_trailing = adopt(content.closedTrailing, m_closedLayer);
    m_banner = adopt(content.closedBanner, m_closedLayer);
    m_alertFade = std::make_unique<LayerFade>(m_alertLayer, ticker, false);
    m_closedFade = std::make_unique<LayerFade>(m_closedLayer, ticker, false);

    const Outline start = targetOutline();
    m_shapeTarget = start.values;
    m_roundedRect = start.roundedRect;
    m_shape = std::make_unique<SpringAnimator>(ticker, start.values);
    m_shape->setSettleThreshold(0.01);
    m_cardShown = std::make_unique<SpringAnimator>(ticker, std::vector<double>{0.0});
    connect(m_shape.get(), &SpringAnimator::valueChanged, this, &NotchRootView::layoutBox);
    connect(m_shape.get(), &SpringAnimator::settled, this, &NotchRootView::releaseBlankImageWhenClosed);
    connect(m_cardShown.get(), &SpringAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_cardShown.get(), &SpringAnimator::settled, this, [this] {
        if (m_controller.phase() == NotchPhase::expanded && m_cardShown->value(0) >= 0.999)
            m_card->show();
        m_cardSnapshot = QImage();
        update();
        releaseBlankImageWhenClosed();
    });

    m_preferences = std::make_unique<NotchPreferenceRoot>(this, [this](const NotchPagePreferences &p) {
        m_controller.setKeepsOpen(p.keepsOpen);
        m_controller.setOwnsEscape(p.ownsEscape);
        m_controller.setSwipeZones(p.swipeZones);
    });

    // The change handlers compare with these and do not run for the first values.
    m_lastActivityID = content.activityID ? content.activityID() : std::nullopt;
    m_lastBannerGrow = content.bannerGrow ? content.bannerGrow() : QSizeF(0, 0);
    m_lastAlertSize = content.alertSize ? content.alertSize() : QSizeF(0, 0);
    for (const NotchSectionItem *s : controller.visibleSections())
        m_lastSectionIDs.append(s->id);
    m_lastPhase = controller.phase();

    connect(&controller, &NotchController::changed, this, &NotchRootView::scheduleRender);
    connect(&controller, &NotchController::contentChanged, this, &NotchRootView::scheduleRender);
    connect(m_card, &ExpandedCard::contentLayoutChanged, this, &NotchRootView::scheduleRender);
    refresh();
    m_preferences->refresh();
}

NotchRootView::~NotchRootView() = default;

QWidget *NotchRootView::adopt(const NotchViewFactory &factory, QWidget *parent)
{
    QWidget *w = factory ? factory() : nullptr;
    if (!w)
        return nullptr;
    const bool hidden = hiddenByItself(w);
    w->setParent(parent);
    w->setVisible(!hidden);
    w->installEventFilter(this);
    return w;
}

bool NotchRootView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_alertLayer) {
        // The alert card: a single click anywhere on it that its own views leave alone opens.
        if (event->type() == QEvent::MouseButtonPress) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            if (!isZero(m_controller.alertSize()) && m_controller.phase() != NotchPhase::expanded)
                m_controller.open(true, true);
            return true;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::LayoutRequest:
        scheduleRender();
        break;
    default:
        break;
    }
    return false;
}

void NotchRootView::scheduleRender()
{
    if (m_renderScheduled)
        return;
    m_renderScheduled = true;
    QMetaObject::invokeMethod(this, &NotchRootView::refresh, Qt::QueuedConnection);
}

void NotchRootView::refresh()
{
    m_renderScheduled = false;
    runChangeHandlers();
    layoutLayers();
    m_controller.updateMousePassThrough();
}

void NotchRootView::runChangeHandlers()
{
    const NotchContent &content = m_controller.content();
    const std::optional<QString> activity = content.activityID ? content.activityID() : std::nullopt;
    if (activity != m_lastActivityID) {
        m_lastActivityID = activity;
        m_controller.swapWings();
    }
    const QSizeF banner = content.bannerGrow ? content.bannerGrow() : QSizeF(0, 0);
    if (banner != m_lastBannerGrow) {
        m_lastBannerGrow = banner;
        m_controller.refreshBannerGrow();
    }
    const QSizeF alert = content.alertSize ? content.alertSize() : QSizeF(0, 0);
    if (alert != m_lastAlertSize) {
        m_lastAlertSize = alert;
        m_controller.refreshAlertSize();
    }
    QStringList ids;
    for (const NotchSectionItem *s : m_controller.visibleSections())
        ids.append(s->id);
    if (ids != m_lastSectionIDs) {
        m_lastSectionIDs = ids;
        if (m_controller.phase() == NotchPhase::expanded) {
            // The rest of a scroll gesture in progress must not page.
            m_controller.endSwipe(true);
            m_controller.setSwipeIsHorizontal(false);
        }
    }
}

NotchRootView::Outline NotchRootView::targetOutline() const
{
    const QSizeF size = m_controller.size();
    const QRectF frame = m_controller.notchFrame();
    const NotchPhase phase = m_controller.phase();
    const ScreenStyle style = m_controller.style();
    const bool drawnNotch = style == ScreenStyle::realNotch || style == ScreenStyle::fakeNotch;
    qreal bottom = phase == NotchPhase::closed    ? NotchRadius::closedBottom
                   : phase == NotchPhase::hovered ? NotchRadius::hoveredBottom
                                                  : NotchRadius::expandedBottom;
    Outline o;
    qreal corner = 0;
    if (drawnNotch || (style == ScreenStyle::hidden && phase == NotchPhase::expanded)) {
        o.roundedRect = false;
        if (!drawnNotch)
            bottom = NotchRadius::expandedBottom;
    } else {
        o.roundedRect = true;
        const bool card = phase == NotchPhase::expanded || !isZero(m_controller.alertSize());
        corner = card ? kCardRadius : size.height() / 2; // a capsule while idle
        bottom = corner;
    }
    o.values = {size.width(), size.height(), m_controller.topRadius(), bottom, corner, frame.y()};
    return o;
}

QRectF NotchRootView::drawnRect() const
{
    const auto &v = m_shape->value();
    return QRectF((NotchController::panelWidth - v[W]) / 2, v[Y], v[W], v[H]);
}

QPainterPath NotchRootView::outline() const
{
    const auto &v = m_shape->value();
    const QRectF rect = drawnRect();
    if (!m_roundedRect)
        return NotchShape{v[Top], v[Bottom]}.path(rect);
    QPainterPath path;
    const qreal r = std::min(v[Corner], std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

QColor NotchRootView::fillColor() const
{
    const bool idleHidden = m_controller.style() == ScreenStyle::hidden && m_controller.phase() != NotchPhase::expanded
                            && !m_controller.showWings() && isZero(m_controller.alertSize());
    QColor c = NotchColor::background;
    if (idleHidden)
        c.setAlphaF(kHiddenIdleOpacity);
    return c;
}

bool NotchRootView::settledClosed() const
{
    return m_controller.phase() == NotchPhase::closed && !m_shape->isAnimating() && !m_cardShown->isAnimating();
}

void NotchRootView::releaseBlankImageWhenClosed()
{
    // The closed shape needs a small part of the panel's image; the rest is given back once
    // the last frame of the closing has painted it transparent.
    if (settledClosed())
        m_panel.releaseBlankImageAfterPaint();
}

bool NotchRootView::isAnimating() const
{
    return m_shape->isAnimating() || m_cardShown->isAnimating() || m_alertFade->isAnimating()
           || m_closedFade->isAnimating() || m_card->isAnimating();
}

void NotchRootView::layoutLayers()
{
    const NotchPhase phase = m_controller.phase();
    const Outline target = targetOutline();
    if (target.values != m_shapeTarget) {
        m_shapeTarget = target.values;
        m_roundedRect = target.roundedRect;
        m_shape->moveTo(target.values, m_controller.motion());
    }

    // The expanded card keeps its expanded layout in every phase; the phase only shows it.
    const NotchContent &content = m_controller.content();
    const qreal footer = content.footerHeight ? content.footerHeight() : 0;
    const qreal cardHeight = std::min(NotchController::panelHeight,
                                      m_controller.topBand() + m_controller.pageHeight() + footer);
    m_card->resize(int(std::round(m_controller.expandedWidth())), int(std::round(cardHeight)));
    m_card->sync();
    if (phase != m_lastPhase) {
        const bool wasExpanded = m_lastPhase == NotchPhase::expanded;
        const bool isExpanded = phase == NotchPhase::expanded;
        m_lastPhase = phase;
        if (wasExpanded != isExpanded)
            updateCardTransition();
    }

    const std::optional<Motion> motion = m_controller.motion();
    const bool closedPresent = phase != NotchPhase::expanded && m_controller.showWings();
    if (!closedPresent) {
        m_closedFade->setVisible(false, std::nullopt);
    } else {
        m_closedFade->setVisible(!m_controller.isSwappingWings(), motion);
    }
    const bool alertPresent = m_alert && !m_alert->isHidden();
    m_alertLayer->setAttribute(Qt::WA_TransparentForMouseEvents,
                               isZero(m_controller.alertSize()) || phase == NotchPhase::expanded);
    if (!alertPresent)
        m_alertFade->setVisible(false, std::nullopt);
    else
        m_alertFade->setVisible(!isZero(m_controller.alertSize()) && phase != NotchPhase::expanded, motion);
    layoutBox();
}

void NotchRootView::updateCardTransition()
{
    const bool expanded = m_controller.phase() == NotchPhase::expanded;
    // The card comes and goes as one picture: faded, blurred and scaled from its top edge.
    m_cardSnapshot = m_card->grab().toImage();
    m_card->hide();
    const Motion motion = m_motion.reduceMotion() ? NotchMotion::reduced : NotchMotion::standard;
    m_cardShown->animateTo({expanded ? 1.0 : 0.0}, motion);
    if (!m_cardShown->isAnimating()) {
        if (expanded)
            m_card->show();
        m_cardSnapshot = QImage();
    }
    update();
}

void NotchRootView::layoutBox()
{
    const QRectF drawn = drawnRect();
    const QRect box = drawn.toAlignedRect();
    m_box->setGeometry(box);
    const QPainterPath path = outline();
    const QRegion region(path.toFillPolygon().toPolygon());
    m_box->setMask(region.translated(-box.topLeft()));
    m_panel.setOutline(region);

    const QSizeF size = m_controller.size();
    const QPointF centre = drawn.center() - QPointF(box.topLeft());
    // Layers are centred in the notch's box.
    m_card->move(int(std::round(centre.x() - m_card->width() / 2.0)), int(std::round(drawn.top() - box.top())));
    const QRectF frame(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());

    if (m_alert) {
        const QSizeF alert = m_controller.lastAlertSize();
        m_alertLayer->setGeometry(QRectF(frame.center().x() - alert.width() / 2, frame.bottom() - alert.height(),
                                         alert.width(), alert.height())
                                      .toRect());
        m_alert->setGeometry(0, 0, m_alertLayer->width(), m_alertLayer->height());
    }

    // The closed layer: wings beside the notch and the banner under them, clear of the flares.
    const qreal t = m_controller.topRadius();
    const QSizeF banner = m_controller.bannerGrow();
    const bool hidden = m_controller.style() == ScreenStyle::hidden;
    const QRectF layer = frame.adjusted(t, 0, -t, 0);
    m_closedLayer->setGeometry(layer.toRect());
    const qreal rowHeight = std::max<qreal>(0, size.height() - banner.height());
    const qreal wing = (m_controller.content().wingWidth ? m_controller.content().wingWidth() : 0) + banner.width();
    // The hidden style's small capsule has room for the trailing wing only, and no banner.
    if (m_leading)
        m_leading->setGeometry(hidden ? QRect() : QRectF(0, 0, wing, rowHeight).toRect());
    if (m_trailing)
        m_trailing->setGeometry(QRectF(layer.width() - wing, 0, wing, rowHeight).toRect());
    if (m_banner)
        m_banner->setGeometry(hidden ? QRect() : QRectF(0, rowHeight, layer.width(), banner.height()).toRect());
    update();
}

void NotchRootView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    // Settled closed, a paint beyond the shape (the launch's pages made and laid out behind it)
    // wrote transparent pixels over the card's part of the image: those pages go again after it.
    if (settledClosed() && !path.boundingRect().toAlignedRect().contains(event->rect()))
        m_panel.releaseBlankImageAfterThisPaint();
    p.fillPath(path, fillColor());
    if (m_cardSnapshot.isNull())
        return;
    const qreal shown = std::clamp(m_cardShown->value(0), 0.0, 1.0);
    if (shown <= 0.001)
        return;
    const bool reduce = m_motion.reduceMotion();
    const qreal scale = reduce ? 1.0 : kClosedCardScale + (1 - kClosedCardScale) * shown;
    const qreal blur = reduce ? 0.0 : kClosedCardBlur * (1 - shown);
    const QPointF cardTopLeft = m_box->mapTo(this, m_card->pos());
    const QRectF full(cardTopLeft, QSizeF(m_card->size()));
    QImage picture = m_cardSnapshot;
    if (blur > 0.5) {
        // A cheap blur: shrink and let the smooth scaling spread the detail back out.
        const qreal factor = 1 + blur / 2.5;
        picture = picture.scaled((QSizeF(picture.size()) / factor).toSize(), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    }
    p.setClipPath(path);
    p.setOpacity(shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(full.center().x() - full.width() * scale / 2, full.top(), full.width() * scale,
                        full.height() * scale);
    p.drawImage(target, picture);
}

bool NotchRootView::pressRecogniserActive() const
{
    return m_controller.phase() != NotchPhase::expanded && isZero(m_controller.alertSize());
}

void NotchRootView::mousePressEvent(QMouseEvent *event)
{
    if (!pressRecogniserActive() || !m_panel.takesClickAt(event->position())) {
        event->ignore();
        return;
    }
    m_pressing = true;
    if (m_controller.phase() == NotchPhase::hovered)
        m_controller.setPressed(true);
    event->accept();
}

void NotchRootView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressing && pressRecogniserActive() && m_controller.phase() == NotchPhase::hovered)
        m_controller.setPressed(true);
    event->accept();
}

void NotchRootView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressing = std::exchange(m_pressing, false);
    if (wasPressing && m_controller.phase() != NotchPhase::expanded)
        m_controller.open(true, true);
    event->accept();
}

#include "NotchShell/NotchPanel.h"

#include "DesignSystem/NotchPreferences.h"
#include "DesignSystem/ViewMotion.h"
#include "NotchShell/NotchRootView.h"
#include "Platform/MemoryPages.h"
#include "Platform/NotchSpace.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWindow>

namespace {
constexpr int kGestureGapMs = 150;
// Wheel "angle" units per pixel for touchpads that report no pixel deltas (120 per notch ≈ 15 px).
constexpr qreal kAnglePerPixel = 8;
} // namespace

NotchPanel::NotchPanel(NotchController &controller, NotchSpace &space, FrameTicker &ticker, MotionSettings &motion)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | space.panelFlags())
    , m_controller(controller)
    , m_space(space)
{
    setObjectName(QStringLiteral("NotchPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFixedSize(int(NotchController::panelWidth), int(NotchController::panelHeight));
    // The feature views inside find the frame pulse and the motion settings here.
    ViewMotion::setEnvironment(this, &ticker, &motion);
    m_root = new NotchRootView(controller, *this, ticker, motion, this);
    m_root->setGeometry(rect());

    m_gestureEnd.setSingleShot(true);
    m_gestureEnd.setInterval(kGestureGapMs);
    connect(&m_gestureEnd, &QTimer::timeout, this, [this] {
        if (!m_inGesture)
            return;
        m_inGesture = false;
        NotchScroll end = m_lastScroll;
        end.began = false;
        end.ended = true;
        end.dx = end.dy = 0;
        m_controller.handleScroll(end);
    });

    // The native window exists from here on; it becomes a dock before it is first mapped.
    winId();
    windowHandle()->installEventFilter(this);
    m_space.addWindow(windowHandle());
    connect(&m_space, &NotchSpace::compositingChanged, this, &NotchPanel::applyVisibleShape);
    applyVisibleShape();
    show();
}

NotchPanel::~NotchPanel() = default;

std::function<std::unique_ptr<NotchSurface>(NotchController &)>
NotchPanel::factory(NotchSpace &space, FrameTicker &ticker, MotionSettings &motion)
{
    return [&space, &ticker, &motion](NotchController &controller) -> std::unique_ptr<NotchSurface> {
        return std::make_unique<NotchPanel>(controller, space, ticker, motion);
    };
}

bool NotchPanel::applicationWindowAt(QPoint globalPosition)
{
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<const NotchPanel *>(w) && w->frameGeometry().contains(globalPosition))
            return true;
    return false;
}

void NotchPanel::setFrame(const QRect &frame)
{
    // Placed exactly where asked: never moved below the top edge of the display.
    setGeometry(frame);
}

void NotchPanel::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // A closed notch takes no keyboard, and holds no focus either: Qt moves a focus it holds
    // (to the next widget when one is hidden, to the new page when the page turns) and, while
    // another window of ours has the keyboard (the tray's menu), asks for the keyboard back for
    // the panel, which it may not have.
    if (!expanded) {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
    }
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowDoesNotAcceptFocus, !expanded);
}

void NotchPanel::setInputRect(const QRect &rect)
{
    m_inputRegion = QRegion(rect.intersected(this->rect()));
    m_space.setInputRegion(windowHandle(), m_inputRegion);
}

void NotchPanel::makeKey()
{
    // Asked once, and only of a window that takes the keyboard: the closed notch takes none.
    QWindow *w = windowHandle();
    if (m_expanded && w && !w->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        w->requestActivate();
}

bool NotchPanel::isKey() const
{
    return isActiveWindow();
}

quintptr NotchPanel::windowId() const
{
    return quintptr(const_cast<NotchPanel *>(this)->winId());
}

void NotchPanel::orderOut()
{
    m_gestureEnd.stop();
    hide();
}

PointerWatch NotchPanel::watchPointerOver(std::function<void(QPoint)> onMove)
{
    return m_space.watchPointerOver(windowHandle(), std::move(onMove));
}

void NotchPanel::setOutline(const QRegion &region)
{
    if (region == m_outline && fillShown() == m_outlineShown)
        return;
    m_outline = region;
    if (!m_space.isCompositing())
        applyVisibleShape();
}

bool NotchPanel::takesClickAt(QPointF position) const
{
    const QWindow *w = windowHandle();
    return m_inputRegion.contains(NotchSpace::pixelAt(position, w ? w->devicePixelRatio() : 1.0));
}

bool NotchPanel::fillShown() const
{
    // A fill too faint for 8 bits of alpha (the idle hidden strip) shows nothing.
    return !m_root || m_root->fillColor().alpha() > 0;
}

void NotchPanel::applyVisibleShape()
{
    // Without a compositing manager transparent pixels show black: only the drawn outline is
    // part of the window, and none of it while its fill is invisible.
    m_outlineShown = fillShown();
    if (m_space.isCompositing()) {
        m_space.setVisibleRegion(windowHandle(), nullptr);
    } else {
        const QRegion visible = m_outlineShown ? m_outline : QRegion();
        m_space.setVisibleRegion(windowHandle(), &visible);
    }
}

QImage *NotchPanel::image() const
{
    // X11's backing store keeps one image of the window's size between paints; elsewhere (a
    // Wayland buffer the compositor shares, swapped on each paint) there is none to look at.
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    QBackingStore *store = backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
}

qsizetype NotchPanel::residentImageBytes() const
{
    const QImage *painted = image();
    return painted ? MemoryPages::residentBytes(painted->constBits(), painted->sizeInBytes()) : 0;
}

qsizetype NotchPanel::imageBytes() const
{
    const QImage *painted = image();
    return painted ? painted->sizeInBytes() : 0;
}

bool NotchPanel::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // An update request paints and flushes the panel: the image now holds what the closed
    // notch shows, and transparent zeros everywhere else.
    if (event->type() == QEvent::UpdateRequest)
        releaseBlankImage();
    return handled;
}

void NotchPanel::releaseBlankImageAfterThisPaint()
{
    // A paint that came with an update request is followed by the release in event(); one that
    // came with an expose (the first) is not, so the release is also queued behind it.
    m_releaseAfterPaint = true;
    QMetaObject::invokeMethod(this, &NotchPanel::releaseBlankImage, Qt::QueuedConnection);
}

void NotchPanel::releaseBlankImage()
{
    if (!m_releaseAfterPaint)
        return;
    m_releaseAfterPaint = false;
    if (const QImage *painted = image())
        MemoryPages::releaseZeroPages(const_cast<uchar *>(painted->constBits()), painted->sizeInBytes());
}

bool NotchPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != windowHandle())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && m_controller.handleEscape())
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_controller.handleLocalPress();
        break;
    case QEvent::Wheel:
        return handleWheel(static_cast<QWheelEvent *>(event));
    case QEvent::Expose:
        // Mapping the window may reset its shapes: put them back whenever it is shown.
        if (windowHandle()->isExposed()) {
            m_space.setInputRegion(windowHandle(), m_inputRegion);
            applyVisibleShape();
        }
        break;
    default:
        break;
    }
    return false;
}

bool NotchPanel::handleWheel(QWheelEvent *event)
{
    NotchScroll s;
    const QPointF pixels = event->pixelDelta();
    const bool touchpad = event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchPad;
    s.precise = !pixels.isNull() || touchpad;
    if (!pixels.isNull()) {
        s.dx = pixels.x();
        s.dy = pixels.y();
    } else {
        s.dx = event->angleDelta().x() / kAnglePerPixel;
        s.dy = event->angleDelta().y() / kAnglePerPixel;
    }
    // Qt's deltas already follow the desktop's direction setting; the paging wants the
    // fingers' direction, which inverted() gives back.
    s.inverted = event->inverted();
    s.timestamp = double(event->timestamp()) / 1000.0;
    s.position = event->position();
    switch (event->phase()) {
    case Qt::ScrollBegin:
        s.began = true;
        break;
    case Qt::ScrollEnd:
        s.ended = true;
        break;
    case Qt::ScrollMomentum:
        s.momentum = true;
        break;
    case Qt::ScrollUpdate:
        break;
    case Qt::NoScrollPhase:
        if (s.precise) {
            s.began = !m_inGesture;
            m_inGesture = true;
            m_lastScroll = s;
            m_gestureEnd.start();
        }
        break;
    }
    // Swipe zones move with the page strip: read their rectangles as the gesture starts.
    if (s.began)
        m_controller.setSwipeZones(NotchPreferences::gather(m_root).swipeZones);
    return m_controller.handleScroll(s);
}

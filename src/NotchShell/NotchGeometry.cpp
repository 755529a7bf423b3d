// The sizes of the notch in every style and phase, and the reactions to the application's
// closed-notch content (wings, banner, alert), which choose the animation of the size change.
#include "NotchShell/NotchController.h"

#include "DesignSystem/Tokens.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr QSizeF kDefaultClosed{185, 32};
constexpr QSizeF kHiddenStrip{185, 6};
constexpr QSizeF kHiddenWithActivity{80, 24};
constexpr qreal kHoverGrowWidth = 21;
constexpr qreal kHoverGrowHeight = 4.5;
constexpr qreal kPressGiveWidth = 7;
constexpr qreal kPressGiveHeight = 2.5;
constexpr qreal kIslandOffset = 6;
constexpr qreal kEmptyExpandedWidth = 380;
constexpr qreal kBarWideningPerButton = 64;
constexpr double kWingSwapPause = 0.25;

bool isZero(const QSizeF &s)
{
    return s.width() == 0 && s.height() == 0;
}
} // namespace

QSizeF NotchController::closedSizeFor(const NotchDisplay &display, ScreenStyle style)
{
    switch (style) {
    case ScreenStyle::fakeNotch:
    case ScreenStyle::island:
        return kDefaultClosed;
    case ScreenStyle::hidden:
        return kHiddenStrip;
    case ScreenStyle::realNotch:
        if (display.auxiliaryTopLeftWidth && display.auxiliaryTopRightWidth)
            return QSizeF(display.frame.width() - *display.auxiliaryTopLeftWidth - *display.auxiliaryTopRightWidth,
                          display.topInset);
        return kDefaultClosed;
    }
    return kDefaultClosed;
}

qreal NotchController::topRadius() const
{
    if (m_style == ScreenStyle::island || m_style == ScreenStyle::hidden)
        return 0;
    switch (m_phase) {
    case NotchPhase::closed:
        return NotchRadius::closedTop;
    case NotchPhase::hovered:
        return NotchRadius::hoveredTop;
    case NotchPhase::expanded:
        return NotchRadius::expandedTop;
    }
    return 0;
}

bool NotchController::showWings() const
{
    if (!m_content.isActivityVisible || !m_content.isActivityVisible())
        return false;
    if (m_isFullScreen && m_phase == NotchPhase::closed)
        return false;
    if (isZero(m_alertSize))
        return true;
    return m_phase == NotchPhase::expanded;
}

QSizeF NotchController::size() const
{
    const qreal t = topRadius();
    if (m_phase == NotchPhase::expanded) {
        const qreal footer = m_content.footerHeight ? m_content.footerHeight() : 0;
        return QSizeF(expandedWidth() + 2 * t, std::min(panelHeight, topBand() + pageHeight() + footer));
    }
    if (!isZero(m_alertSize))
        return QSizeF(m_alertSize.width() + 2 * t, m_closedSize.height() + m_alertSize.height());

    const bool wings = showWings() && !m_isSwappingWings;
    QSizeF s = m_closedSize;
    if (m_style == ScreenStyle::hidden) {
        if (wings)
            s = kHiddenWithActivity;
    } else if (wings) {
        const qreal wing = m_content.wingWidth ? m_content.wingWidth() : 0;
        s.rwidth() += 2 * (wing + m_bannerGrow.width());
        s.rheight() += m_bannerGrow.height();
    }
    s.rwidth() += 2 * t;
    if (m_phase == NotchPhase::hovered) {
        s.rwidth() += kHoverGrowWidth - (m_isPressed ? kPressGiveWidth : 0);
        s.rheight() += kHoverGrowHeight - (m_isPressed ? kPressGiveHeight : 0);
    }
    return s;
}

QRectF NotchController::notchFrame() const
{
    const QSizeF s = size();
    const qreal y = (m_style == ScreenStyle::island && m_phase != NotchPhase::expanded) ? kIslandOffset : 0;
    return QRectF((panelWidth - s.width()) / 2, y, s.width(), s.height());
}

QRectF NotchController::hotRect() const
{
    return notchFrame().adjusted(0, -1, 0, 1);
}

QRect NotchController::inputRect() const
{
    // Pixels are hit at their integer positions, edges included: the same pixels on which the
    // pointer hovers the notch, and no pixel that takes a click without acting on it.
    const QRectF hot = hotRect();
    return QRect(QPoint(int(std::ceil(hot.left())), int(std::ceil(hot.top()))),
                 QPoint(int(std::floor(hot.right())), int(std::floor(hot.bottom()))));
}

QRectF NotchController::keepZone() const
{
    // Grown by 50 above and below and by 50 − the expanded top radius at the sides.
    const qreal side = 50 - topRadius();
    return notchFrame().adjusted(-side, -50, side, 50);
}

QRect NotchController::panelFrame() const
{
    const QRect &f = m_display.frame;
    // The horizontal middle of the display (exact for even widths; QRect::center() rounds down).
    const int midX = f.x() + f.width() / 2;
    return QRect(midX - int(panelWidth) / 2, f.y(), int(panelWidth), int(panelHeight));
}

int NotchController::barCount() const
{
    int leading = 0;
    int trailing = 0;
    for (const NotchSectionItem *s : visibleSections())
        (s->isTrailing ? trailing : leading) += 1;
    return std::max(leading, trailing);
}

qreal NotchController::expandedWidth() const
{
    const NotchSectionItem *current = currentSection();
    qreal base = current ? current->width() : kEmptyExpandedWidth;
    if (m_dragOffset != 0) {
        if (const NotchSectionItem *n = neighbour(m_dragOffset))
            base += std::abs(dragProgress()) * (n->width() - base);
    }
    return base + barWidening();
}

qreal NotchController::barWidening() const
{
    return kBarWideningPerButton * std::max(0, barCount() - 2);
}

qreal NotchController::topBand() const
{
    if (m_style == ScreenStyle::realNotch || m_style == ScreenStyle::fakeNotch)
        return m_closedSize.height();
    return visibleSections().size() >= 2 ? 38 : 8;
}

qreal NotchController::pageHeight() const
{
    const NotchSectionItem *current = currentSection();
    qreal base = current ? m_pageHeights.value(current->id, 0) : 0;
    if (m_dragOffset != 0) {
        if (const NotchSectionItem *n = neighbour(m_dragOffset)) {
            const auto it = m_pageHeights.constFind(n->id);
            if (it != m_pageHeights.constEnd())
                base += std::abs(dragProgress()) * (*it - base);
        }
    }
    return base;
}

void NotchController::swapWings()
{
    if (m_phase == NotchPhase::expanded || reduceMotion())
        return;
    setMotion(NotchMotion::wingSwapOut);
    assign(m_isSwappingWings, true);
    const quint64 token = ++m_nextWingSwap;
    m_wingSwapTimers.emplace_back(token, m_services.clock.after(kWingSwapPause, [this, token] {
        finishWingSwap(token);
    }));
}

void NotchController::finishWingSwap(quint64 token)
{
    setMotion(NotchMotion::wingSwapIn);
    assign(m_isSwappingWings, false);
    // Forget the finished pause (cancelling a handle from inside its own callback is safe).
    std::erase_if(m_wingSwapTimers, [token](const auto &entry) { return entry.first == token; });
}

void NotchController::refreshBannerGrow()
{
    const QSizeF next = m_content.bannerGrow ? m_content.bannerGrow() : QSizeF(0, 0);
    if (next == m_bannerGrow)
        return;
    if (m_phase != NotchPhase::expanded && !reduceMotion())
        setMotion(next.height() > m_bannerGrow.height() ? NotchMotion::alertIn : NotchMotion::alertOut);
    assign(m_bannerGrow, next);
}

void NotchController::refreshAlertSize()
{
    const QSizeF next = m_content.alertSize ? m_content.alertSize() : QSizeF(0, 0);
    if (next == m_alertSize)
        return;
    if (m_phase != NotchPhase::expanded && !reduceMotion())
        setMotion(isZero(next) ? NotchMotion::alertOut : NotchMotion::alertIn);
    assign(m_alertSize, next);
    if (!isZero(next))
        assign(m_lastAlertSize, next);
    updateMousePassThrough();
}

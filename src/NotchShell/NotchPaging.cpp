// Section selection, the remembered section, and two-finger swipe paging with commit,
// spring-back and rubber-banding.
#include "NotchShell/NotchController.h"

#include "Platform/DefaultsStore.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kRubberBand = 0.3;
constexpr double kSampleWindow = 0.1;
constexpr qreal kCommitFraction = 0.5;
constexpr qreal kCommitVelocity = 300;
constexpr qreal kReducedCommitDistance = 50;
constexpr double kVelocityLimit = 20;
} // namespace

std::vector<const NotchSectionItem *> NotchController::visibleSections() const
{
    std::vector<const NotchSectionItem *> result;
    result.reserve(m_content.sections.size());
    for (const NotchSectionItem &s : m_content.sections)
        if (s.isVisible && s.isVisible())
            result.push_back(&s);
    return result;
}

const NotchSectionItem *NotchController::currentSection() const
{
    const auto visible = visibleSections();
    if (visible.empty())
        return nullptr;
    for (const NotchSectionItem *s : visible)
        if (s->id == m_selectedSectionID)
            return s;
    return visible.front();
}

void NotchController::setSelectedSectionID(const QString &id)
{
    // While the card resizes for the new page, the pointer over the old card has not left it.
    if (id != m_selectedSectionID && m_phase == NotchPhase::expanded) {
        const QRectF frame = notchFrame();
        m_pageChangeRect = m_pageChangeRect ? m_pageChangeRect->united(frame) : frame;
    }
    assign(m_selectedSectionID, id);
}

void NotchController::select(const QString &sectionID)
{
    setSelectedSectionID(sectionID);
}

void NotchController::selectAnimated(const QString &sectionID, bool persist)
{
    const std::optional<Motion> motion = reduceMotion() ? NotchMotion::reduced : m_services.motion.page(0);
    setMotion(motion);
    setStripMotion(motion);
    setSelectedSectionID(sectionID);
    if (persist)
        m_services.defaults.setValue(QString::fromLatin1(lastSectionKey), sectionID);
}

void NotchController::restoreSelection()
{
    const QString last = m_services.defaults.stringForKey(QString::fromLatin1(lastSectionKey)).value_or(QString());
    const auto visible = visibleSections();
    const bool lastVisible = std::any_of(visible.begin(), visible.end(),
                                         [&](const NotchSectionItem *s) { return s->id == last; });
    if (lastVisible)
        setSelectedSectionID(last);
    else
        setSelectedSectionID(m_services.defaults.stringForKey(QString::fromLatin1(beforeFocusKey)).value_or(last));
}

const NotchSectionItem *NotchController::neighbour(qreal distance) const
{
    if (distance == 0)
        return nullptr;
    const auto visible = visibleSections();
    const NotchSectionItem *current = currentSection();
    if (!current)
        return nullptr;
    const auto k = std::find(visible.begin(), visible.end(), current) - visible.begin();
    const auto next = distance > 0 ? k - 1 : k + 1;
    if (next < 0 || next >= qsizetype(visible.size()))
        return nullptr;
    return visible[size_t(next)];
}

qreal NotchController::widthOf(const QString &sectionID) const
{
    for (const NotchSectionItem *s : visibleSections())
        if (s->id == sectionID)
            return s->width();
    return 0;
}

qreal NotchController::pageCenter(const QString &sectionID) const
{
    const qreal extra = barWidening();
    qreal x = 0;
    for (const NotchSectionItem *s : visibleSections()) {
        const qreal w = s->width();
        if (s->id == sectionID)
            return x + w / 2;
        x += w + extra;
    }
    return 0;
}

qreal NotchController::dragProgress() const
{
    const NotchSectionItem *n = neighbour(m_dragOffset);
    const NotchSectionItem *current = currentSection();
    if (!n || !current)
        return 0;
    const qreal span = std::abs(pageCenter(n->id) - pageCenter(current->id));
    return span > 0 ? m_dragOffset / span : 0;
}

qreal NotchController::stripOffset() const
{
    const NotchSectionItem *current = currentSection();
    return m_dragOffset - (current ? pageCenter(current->id) : 0);
}

bool NotchController::handleScroll(const NotchScroll &event)
{
    if (m_phase != NotchPhase::expanded || !event.precise)
        return false;
    if (event.began) {
        m_swipeInZone = std::any_of(m_swipeZones.begin(), m_swipeZones.end(),
                                    [&](const QRectF &zone) { return zone.contains(event.position); });
        if (m_swipeInZone)
            return false;
    } else if (m_swipeInZone) {
        return false;
    }
    if (event.momentum)
        return m_swipeDropsMomentum;
    if (event.began) {
        m_swipeIsHorizontal.reset();
        m_swipeDropsMomentum = false;
        m_swipeTotal = 0;
        m_swipeSamples.clear();
    }
    if (!m_swipeIsHorizontal) {
        if (event.dx == 0 && event.dy == 0)
            return false;
        m_swipeIsHorizontal = std::abs(event.dx) > std::abs(event.dy);
        m_swipeDropsMomentum = *m_swipeIsHorizontal;
    }
    if (!*m_swipeIsHorizontal)
        return false;

    // Positive when the fingers move right, whatever the scrolling direction setting.
    qreal delta = event.inverted ? event.dx : -event.dx;
    m_swipeTotal += delta;
    std::erase_if(m_swipeSamples, [&](const Sample &s) { return !(s.time > event.timestamp - kSampleWindow); });
    m_swipeSamples.push_back({event.timestamp, delta});

    if (event.ended) {
        endSwipe(false);
        m_swipeIsHorizontal.reset();
        return true;
    }
    if (reduceMotion() || delta == 0)
        return true;
    if (m_motion)
        setMotion(std::nullopt);
    if (m_stripMotion)
        setStripMotion(std::nullopt);
    const NotchSectionItem *n = neighbour(m_dragOffset != 0 ? m_dragOffset : delta);
    if (!n)
        delta *= kRubberBand;
    qreal offset = m_dragOffset + delta;
    const NotchSectionItem *current = currentSection();
    if (n && current) {
        const qreal span = std::abs(pageCenter(n->id) - pageCenter(current->id));
        offset = std::clamp(offset, -span, span);
    }
    assign(m_dragOffset, offset);
    return true;
}

void NotchController::endSwipe(bool reset)
{
    const bool reduced = reduceMotion();
    const qreal d = reduced ? m_swipeTotal : m_dragOffset;
    m_swipeTotal = 0;
    double initial = 0;
    const NotchSectionItem *current = currentSection();
    if (d != 0 && current) {
        const NotchSectionItem *n = neighbour(d);
        const qreal span = (n && !reset) ? std::abs(pageCenter(n->id) - pageCenter(current->id)) : 0;
        bool commit = false;
        double v = 0;
        if (!reset) {
            if (m_swipeSamples.size() >= 2 && m_swipeSamples.back().time > m_swipeSamples.front().time) {
                double sum = 0;
                for (size_t i = 1; i < m_swipeSamples.size(); ++i)
                    sum += m_swipeSamples[i].delta;
                v = sum / (m_swipeSamples.back().time - m_swipeSamples.front().time);
                if (d <= 0)
                    v = -v;
            }
            commit = n && (reduced ? std::abs(d) > kReducedCommitDistance
                                   : (std::abs(d) > kCommitFraction * span || v > kCommitVelocity));
        }
        if (commit) {
            const qreal remaining = span - std::abs(d);
            initial = remaining > 1 ? std::clamp(v / remaining, -kVelocityLimit, kVelocityLimit) : 0;
        } else {
            initial = std::abs(d) > 1 ? std::clamp(-v / std::abs(d), -kVelocityLimit, kVelocityLimit) : 0;
        }
        assign(m_dragOffset, qreal(0));
        if (commit)
            selectAnimated(n->id, true);
    }
    // A drag while no section was visible rubber-banded too: it springs back all the same, or
    // the strip would stay shifted (and its pages unclickable) once sections show again.
    assign(m_dragOffset, qreal(0));
    const std::optional<Motion> motion = reduced ? NotchMotion::reduced : m_services.motion.page(initial);
    setMotion(motion);
    setStripMotion(motion);
}

#include "CalendarFeature/CalendarSection.h"

#include "DesignSystem/ViewMotion.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {

QWidget *padded(CalendarView *view)
{
    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 14, 0, 26);
    column->setSpacing(0);
    column->addWidget(view);
    return frame;
}

} // namespace

CalendarSection::CalendarSection(CalendarViewInputs inputs, QWidget *parent)
    : ContentInsets(padded(new CalendarView(std::move(inputs))), parent)
    , m_entrance(new ViewAnimator(this, {1.0, 0.0}))
{
    m_view = content()->findChild<CalendarView *>();
    setFixedHeight(pageHeight);
    connect(m_entrance, &ViewAnimator::valueChanged, this, &CalendarSection::applyEntrance);
}

CalendarSection::~CalendarSection() = default;

void CalendarSection::showEvent(QShowEvent *event)
{
    ContentInsets::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    // Reduced motion keeps the fade and leaves out the slide.
    const double rise = ViewMotion::reduceMotion(this) ? 0 : entranceRise;
    m_entrance->setValue({0.0, -rise});
    m_entrance->animateTo({1.0, 0.0}, entrance, ReducedMotion::replace);
}

void CalendarSection::applyEntrance()
{
    // The spring overshoots: the offset passes its place by a little, the opacity stops at 1.
    FadeEffect::apply(content(), {std::clamp(m_entrance->value(0), 0.0, 1.0), 0, 1, m_entrance->value(1)});
}

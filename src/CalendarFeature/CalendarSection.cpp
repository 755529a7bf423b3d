#include "CalendarFeature/CalendarSection.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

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
{
    m_view = content()->findChild<CalendarView *>();
    setFixedHeight(pageHeight);
}

CalendarSection::~CalendarSection() = default;

void CalendarSection::showEvent(QShowEvent *event)
{
    ContentInsets::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    // Fade in while sliding 6 points down into place; the effect goes once the page is in.
    auto *effect = new QGraphicsOpacityEffect(content());
    effect->setOpacity(0);
    content()->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(400);
    animation->setEasingCurve(QEasingCurve::OutBack);
    QWidget *inner = content();
    const int restY = inner->y();
    connect(animation, &QVariantAnimation::valueChanged, this, [effect, inner, restY](const QVariant &v) {
        const double t = v.toDouble();
        effect->setOpacity(std::clamp(t, 0.0, 1.0));
        inner->move(inner->x(), restY + int(std::round(-6 * (1 - t))));
    });
    connect(animation, &QVariantAnimation::finished, this, [inner, restY] {
        inner->setGraphicsEffect(nullptr);
        inner->move(inner->x(), restY);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

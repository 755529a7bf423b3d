#include "HomeFeature/ScreenTimeView.h"

#include "DesignSystem/NotchEnvironment.h"
#include "HomeFeature/AppList.h"
#include "HomeFeature/ScreenTimeChart.h"
#include "HomeFeature/ScreenTimeHeader.h"
#include "HomeFeature/ScreenTimeSource.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWindow>

namespace {

// The left column: a press that no control inside it takes clears the selection.
class LeftColumn : public QWidget
{
public:
    LeftColumn(ScreenTimeModel &model, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
    {
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_model.clearSelection();
    }

private:
    ScreenTimeModel &m_model;
};

} // namespace

ScreenTimeView::ScreenTimeView(ScreenTimeSource &source, const QLocale &locale, QWidget *parent)
    : QWidget(parent)
    , m_model(source, locale)
{
    setObjectName(QStringLiteral("ScreenTimeView"));
    auto *left = new LeftColumn(m_model, this);
    m_header = new ScreenTimeHeader(m_model, left);
    m_headline = new ScreenTimeHeadline(m_model, left);
    m_chart = new ScreenTimeChart(m_model, left);
    m_axis = new ScreenTimeAxis(m_model, left);
    m_list = new AppList(m_model, this);

    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_headline);
    column->addStretch(1);
    column->addWidget(m_chart);
    column->addSpacing(6);
    column->addWidget(m_axis);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 28);
    row->setSpacing(32);
    row->addWidget(left, 1);
    row->addWidget(m_list);

    m_expanded = NotchEnvironment::isExpanded(this);
    NotchEnvironment::onChange(this, [this] { environmentChanged(); });
    connect(&m_model, &ScreenTimeModel::changed, this, [this] {
        // A step or a tab change can move the card to or from the present period.
        if (m_expanded && m_interval != m_model.refreshInterval(true))
            schedule();
    });
    if (m_expanded)
        schedule();
}

ScreenTimeView::~ScreenTimeView()
{
    if (m_watchingWheel)
        qApp->removeEventFilter(this);
}

std::optional<double> ScreenTimeView::scheduledRefresh() const
{
    return m_interval;
}

void ScreenTimeView::environmentChanged()
{
    const bool expanded = NotchEnvironment::isExpanded(this);
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (expanded) {
        tick();
        return;
    }
    // Nothing runs while the panel is closed, and a reopened card shows no selection.
    m_timer.cancel();
    m_interval.reset();
    m_model.clearSelection();
}

void ScreenTimeView::tick()
{
    m_interval.reset(); // the refresh below reschedules through changed()
    m_model.refresh(m_model.source().clock().now());
    if (!m_interval)
        schedule();
}

void ScreenTimeView::schedule()
{
    m_interval = m_model.refreshInterval(true);
    m_timer = m_model.source().clock().after(*m_interval, [this] { tick(); });
}

void ScreenTimeView::showEvent(QShowEvent *event)
{
    if (!m_watchingWheel) {
        qApp->installEventFilter(this);
        m_watchingWheel = true;
    }
    QWidget::showEvent(event);
}

void ScreenTimeView::hideEvent(QHideEvent *event)
{
    if (m_watchingWheel) {
        qApp->removeEventFilter(this);
        m_watchingWheel = false;
    }
    QWidget::hideEvent(event);
}

bool ScreenTimeView::eventFilter(QObject *watched, QEvent *event)
{
    // Each wheel event reaches the window first; looking only there counts it once.
    if (event->type() != QEvent::Wheel || !watched->isWindowType() || !m_expanded)
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    const bool touchpad = wheel->pointingDevice() && wheel->pointingDevice()->type() == QInputDevice::DeviceType::TouchPad;
    const QPoint pixels = wheel->pixelDelta();
    if (pixels.isNull() && !touchpad)
        return false; // a mouse wheel
    const QPointF delta = pixels.isNull() ? QPointF(wheel->angleDelta()) / 8.0 : QPointF(pixels);
    if (std::abs(delta.x()) <= std::abs(delta.y()))
        return false;
    QWidget *top = m_chart->window();
    if (!top->windowHandle() || static_cast<QObject *>(top->windowHandle()) != watched)
        return false;
    const QRect chartFrame(m_chart->mapTo(top, QPoint(0, 0)), m_chart->size());
    if (!chartFrame.contains(wheel->position().toPoint()))
        return false;
    m_model.swipeBy(delta.x());
    return false;
}

// --- Section

ScreenTimeSection::ScreenTimeSection(ScreenTimeSource &source, const QLocale &locale, QWidget *parent)
    : ContentInsets(new ScreenTimeView(source, locale), parent)
    , m_card(static_cast<ScreenTimeView *>(content()))
{
    setObjectName(QStringLiteral("ScreenTimeSection"));
    setFixedHeight(height);
}

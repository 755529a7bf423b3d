#include "HomeFeature/ScreenTimeChart.h"

#include "DesignSystem/NotchPreferences.h"
#include "DesignSystem/Tokens.h"
#include "DesignSystem/ViewMotion.h"
#include "HomeFeature/ScreenTimeAccessible.h"
#include "HomeFeature/ScreenTimeModel.h"
#include "HomeFeature/ScreenTimeSource.h"
#include "Platform/Clock.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// A bar with its own radii at the top and at the bottom corners.
QPainterPath barPath(const QRectF &r, qreal top, qreal bottom)
{
    top = std::min({top, r.width() / 2, r.height() / 2});
    bottom = std::min({bottom, r.width() / 2, r.height() / 2});
    QPainterPath p;
    p.moveTo(r.left(), r.top() + top);
    p.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    p.lineTo(r.right() - top, r.top());
    p.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    p.lineTo(r.right(), r.bottom() - bottom);
    p.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    p.lineTo(r.left() + bottom, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    p.closeSubpath();
    return p;
}

} // namespace

ScreenTimeChart::ScreenTimeChart(ScreenTimeModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_lit(new ViewAnimator(this, {}))
{
    ScreenTimeAccessible::install();
    setObjectName(QStringLiteral("ScreenTimeChart"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setFixedHeight(int(ScreenTimeModel::chartHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    NotchPreferences::setSwipeZone(this, true);
    connect(&m_model, &ScreenTimeModel::changed, this, &ScreenTimeChart::modelChanged);
    connect(m_lit, &ViewAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    modelChanged();
}

double ScreenTimeChart::highlight(int i) const
{
    const std::vector<double> &lit = m_lit->value();
    return i >= 0 && size_t(i) < lit.size() ? lit[size_t(i)] : 0.0;
}

QSize ScreenTimeChart::sizeHint() const
{
    return QSize(400, int(ScreenTimeModel::chartHeight));
}

int ScreenTimeChart::count() const
{
    return int(m_model.columns().size());
}

QRectF ScreenTimeChart::columnRect(int i) const
{
    const int n = std::max(1, count());
    const double w = double(width()) / n;
    return QRectF(i * w, 0, w, height());
}

int ScreenTimeChart::columnAt(double x) const
{
    return ScreenTimeModel::columnIndex(x, width(), count());
}

QString ScreenTimeChart::accessibleText(int i) const
{
    if (i < 0 || i >= count())
        return {};
    return QStringLiteral("%1, %2, %3 in sessions")
        .arg(m_model.columnLabel(m_model.columns()[i]), ScreenTime::durationText(m_model.totals()[i]),
             ScreenTime::durationText(m_model.sessionTotals()[i]));
}

void ScreenTimeChart::activateColumn(int i)
{
    m_model.click(i, m_model.source().clock().now());
}

void ScreenTimeChart::modelChanged()
{
    // The notch stays open exactly while a press is in progress on the chart.
    const bool keepsOpen = m_model.drag().has_value();
    if (keepsOpen != m_keepsOpen) {
        m_keepsOpen = keepsOpen;
        NotchPreferences::setKeepsOpen(this, keepsOpen);
    }

    const QList<ScreenTimeColumn> &columns = m_model.columns();
    const Scope scope = m_model.scope();
    std::vector<double> lit(size_t(columns.size()));
    for (int i = 0; i < columns.size(); ++i)
        lit[size_t(i)] = ScreenTimeModel::isInScope(i, scope, columns) ? 1.0 : 0.0;
    // Another period is other bars: they take their colours at once.
    const QDateTime period = columns.isEmpty() ? QDateTime() : columns.front().start;
    if (period != m_litPeriod || lit.size() != m_lit->target().size()) {
        m_litPeriod = period;
        m_lit->setValue(std::move(lit));
    } else if (lit != m_lit->target()) {
        m_lit->animateTo(std::move(lit), highlightMotion, ReducedMotion::keep);
    }
    update();
}

void ScreenTimeChart::paintEvent(QPaintEvent *)
{
    const QList<ScreenTimeColumn> &columns = m_model.columns();
    const QList<double> &totals = m_model.totals();
    const QList<double> &sessionTotals = m_model.sessionTotals();
    const Scope scope = m_model.scope();
    const int n = int(columns.size());
    if (n == 0)
        return;
    const bool day = m_model.view() == ScreenTimeTab::day;
    const double w = double(width()) / n;
    const double bottom = height();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    if (const auto range = ScreenTimeModel::highlightedRange(scope, columns)) {
        QPainterPath band;
        band.addRoundedRect(QRectF(range->first * w, 0, (range->second - range->first + 1) * w, bottom), 8, 8);
        p.fillPath(band, NotchColorDetail::whiteAt(0.08));
    }

    const double barWidth = day ? 11 : 30;
    const double top = day ? 3 : 6;
    const double foot = day ? 1 : 2;
    for (int i = 0; i < n; ++i) {
        const double cx = (i + 0.5) * w;
        const double h = m_model.barHeight(totals[i]);
        if (h <= 0) {
            QPainterPath mark;
            mark.addRoundedRect(QRectF(cx - barWidth / 2, bottom - 2, barWidth, 2), 1, 1);
            p.fillPath(mark, ScreenTimeColor::emptyFill);
            continue;
        }
        const double lit = m_lit->value().size() == size_t(n) ? highlight(i)
                                                              : ScreenTimeModel::isInScope(i, scope, columns) ? 1.0 : 0.0;
        const double barH = std::max(ScreenTimeModel::smallestBar, h);
        const QRectF bar(cx - barWidth / 2, bottom - barH, barWidth, barH);
        p.save();
        p.setClipPath(barPath(bar, top, foot));
        p.fillRect(bar, ViewMotion::mix(ScreenTimeColor::activityDim, ScreenTimeColor::activity, lit));
        const double s = m_model.barHeight(sessionTotals[i]);
        if (s > 0)
            p.fillRect(QRectF(bar.left(), bottom - s, barWidth, s), ViewMotion::mix(ScreenTimeColor::sessionDim, ScreenTimeColor::session, lit));
        p.restore();
    }
}

void ScreenTimeChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressing = true;
    m_pressColumn = columnAt(event->position().x());
    m_model.pressChanged(m_pressColumn, m_pressColumn);
}

void ScreenTimeChart::mouseMoveEvent(QMouseEvent *event)
{
    const int column = columnAt(event->position().x());
    if (rect().contains(event->position().toPoint()))
        m_model.setHover(column);
    else
        m_model.setHover(std::nullopt);
    if (m_pressing)
        m_model.pressChanged(m_pressColumn, column);
}

void ScreenTimeChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressing || event->button() != Qt::LeftButton)
        return;
    m_pressing = false;
    m_model.pressEnded(event->position().y(), event->modifiers().testFlag(Qt::ShiftModifier));
}

void ScreenTimeChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Widgets get the second press of a double click as this event instead of a press. It is
    // a press like any other: the model tells single from double clicks by their times.
    mousePressEvent(event);
}

void ScreenTimeChart::enterEvent(QEnterEvent *event)
{
    m_model.setHover(columnAt(event->position().x()));
}

void ScreenTimeChart::leaveEvent(QEvent *)
{
    m_model.setHover(std::nullopt);
}

void ScreenTimeChart::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        m_model.step(-1);
        break;
    case Qt::Key_Right:
        m_model.step(+1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_model.pinHover();
        break;
    case Qt::Key_Escape:
        m_model.clearSelection();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ScreenTimeChart::focusInEvent(QFocusEvent *event)
{
    NotchPreferences::setOwnsEscape(this, true);
    QWidget::focusInEvent(event);
}

void ScreenTimeChart::focusOutEvent(QFocusEvent *event)
{
    NotchPreferences::setOwnsEscape(this, false);
    QWidget::focusOutEvent(event);
}

// --- Axis

ScreenTimeAxis::ScreenTimeAxis(ScreenTimeModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_model, &ScreenTimeModel::changed, this, qOverload<>(&QWidget::update));
}

QString ScreenTimeAxis::label(int i, bool *isToday) const
{
    if (isToday)
        *isToday = false;
    const QList<ScreenTimeColumn> &columns = m_model.columns();
    if (i < 0 || i >= columns.size())
        return {};
    if (m_model.view() == ScreenTimeTab::day)
        return i % 6 == 0 ? QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) : QString();
    const QDate day = columns[i].start.toLocalTime().date();
    if (isToday)
        *isToday = day == m_model.now().toLocalTime().date();
    return m_model.locale().standaloneDayName(day.dayOfWeek(), QLocale::NarrowFormat);
}

void ScreenTimeAxis::paintEvent(QPaintEvent *)
{
    const int n = int(m_model.columns().size());
    if (n == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double w = double(width()) / n;
    for (int i = 0; i < n; ++i) {
        bool today = false;
        const QString text = label(i, &today);
        if (text.isEmpty())
            continue;
        p.setFont(NotchFont::system(11, today ? QFont::Bold : QFont::Normal));
        p.setPen(today ? ScreenTimeColor::primaryText : ScreenTimeColor::axisText);
        const QRectF box((i + 0.5) * w - 20, 0, 40, 14);
        p.drawText(box, Qt::AlignCenter, text);
    }
}

#include "CalendarFeature/SyncStatus.h"

#include "DesignSystem/Tokens.h"
#include "Domain/CalendarService.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

const QColor statusGrey(142, 142, 147);
const QColor checkGreen(48, 209, 88);
const QColor glyphBright(242, 242, 247);
const QColor failureText(199, 199, 204);
const QColor retryBlue(100, 181, 255);
const QColor warningOrange(255, 159, 10);

QPen strokePen(const QColor &color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

class CheckMark final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(strokePen(checkGreen, 1.6));
        p.drawPolyline(QPolygonF{{1, 4.5}, {4, 7.5}, {10, 1}});
    }
};

class WarningSign final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(strokePen(warningOrange, 1.3));
        p.drawPolygon(QPolygonF{{6.5, 1}, {12, 11}, {1, 11}});
        p.drawLine(QPointF(6.5, 4.6), QPointF(6.5, 7.4));
        p.setPen(Qt::NoPen);
        p.setBrush(warningOrange);
        p.drawEllipse(QRectF(5.8, 8.4, 1.4, 1.4));
    }
};

// The circular-arrow glyph on a 28 × 28 button, brighter with a faint disc under the pointer.
class RefreshButton final : public QAbstractButton
{
public:
    RefreshButton(std::function<bool()> syncing, std::function<qreal()> angle, QWidget *parent)
        : QAbstractButton(parent)
        , m_syncing(std::move(syncing))
        , m_angle(std::move(angle))
    {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Refresh events"));
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hovering = underMouse();
        if (hovering) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
            p.drawEllipse(QRectF(rect()));
        }
        p.translate(14, 14);
        p.rotate(m_angle());
        p.translate(-7.5, -7.5);
        p.scale(15.0 / 16, 15.0 / 16);
        p.setPen(strokePen(hovering || m_syncing() ? glyphBright : statusGrey, 1.40625 * 16 / 15));
        QPainterPath arc;
        // From angle 0 clockwise on screen through 313.53° (Qt angles run counter-clockwise).
        arc.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 0);
        arc.arcTo(QRectF(2.5, 2.5, 11, 11), 0, -313.53);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF{{12.5, 1.5}, {12.5, 4.5}, {9.5, 4.5}});
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    std::function<bool()> m_syncing;
    std::function<qreal()> m_angle;
};

class RetryButton final : public QAbstractButton
{
public:
    explicit RetryButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Retry updating events"));
        // Its size is asked for when the failure row is laid out, so the font is opened only
        // for a failure.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(NotchFont::system(12, QFont::Medium));
        return {fm.horizontalAdvance(QStringLiteral("Retry")) + 2, fm.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(NotchFont::system(12, QFont::Medium));
        p.setPen(retryBlue);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Retry"));
    }
};

QLabel *plainLabel(const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = NotchFont::system(12);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

SyncStatus::SyncStatus(CalendarService &calendar, Clock &clock, CalendarSystem cal, std::function<void()> onSync,
                       bool reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_calendar(calendar)
    , m_clock(clock)
    , m_cal(std::move(cal))
    , m_onSync(std::move(onSync))
    , m_reduceMotion(reduceMotion)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_statusRow = new QWidget(this);
    auto *status = new QHBoxLayout(m_statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    auto *textRow = new QHBoxLayout;
    textRow->setSpacing(5);
    m_check = new CheckMark(m_statusRow);
    m_check->setFixedSize(11, 9);
    m_text = plainLabel(statusGrey, m_statusRow);
    textRow->addWidget(m_check);
    textRow->addWidget(m_text);
    status->addLayout(textRow);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    m_refresh = new RefreshButton([this] { return m_calendar.syncing(); }, [this] { return glyphAngle(); }, m_statusRow);
    connect(m_spin, &QVariantAnimation::valueChanged, m_refresh, qOverload<>(&QWidget::update));
    status->addWidget(m_refresh);
    outer->addWidget(m_statusRow);

    m_failureRow = new QWidget(this);
    auto *failure = new QHBoxLayout(m_failureRow);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(6);
    auto *warning = new WarningSign(m_failureRow);
    warning->setFixedSize(13, 12);
    auto *failed = plainLabel(failureText, m_failureRow);
    failed->setText(QStringLiteral("Couldn’t update"));
    m_retry = new RetryButton(m_failureRow);
    failure->addWidget(warning);
    failure->addWidget(failed);
    failure->addWidget(m_retry);
    outer->addWidget(m_failureRow);

    const auto sync = [this] {
        if (m_onSync)
            m_onSync();
    };
    connect(m_refresh, &QAbstractButton::clicked, this, sync);
    connect(m_retry, &QAbstractButton::clicked, this, sync);
    for (auto signal : {&CalendarService::syncingChanged, &CalendarService::syncFailedChanged,
                        &CalendarService::lastSyncedChanged})
        connect(&m_calendar, signal, this, &SyncStatus::refresh);
    refresh();
}

SyncStatus::~SyncStatus() = default;

std::optional<QString> SyncStatus::statusText(bool syncing, const std::optional<QDateTime> &lastSynced,
                                              const QDateTime &now, const CalendarSystem &cal)
{
    if (syncing)
        return QStringLiteral("Updating events…");
    if (!lastSynced)
        return std::nullopt;
    const qint64 minutes = lastSynced->msecsTo(now) / 60000; // toward zero: the future is "just now"
    if (minutes <= 0)
        return QStringLiteral("Updated just now");
    if (minutes <= 59)
        return QStringLiteral("Updated %1 min ago").arg(minutes);
    return QStringLiteral("Updated at ") + cal.shortTime(*lastSynced);
}

SyncStatus::State SyncStatus::state() const
{
    if (m_calendar.syncing())
        return State::updating;
    return m_calendar.syncFailed() ? State::failed : State::idle;
}

QString SyncStatus::text() const
{
    return m_statusRow->isVisibleTo(this) ? m_text->text() : QString();
}

qreal SyncStatus::glyphAngle() const
{
    return m_spin->state() == QAbstractAnimation::Running ? m_spin->currentValue().toReal() : 0.0;
}

void SyncStatus::refresh()
{
    const State s = state();
    m_failureRow->setVisible(s == State::failed);
    m_statusRow->setVisible(s != State::failed);
    const auto text = statusText(m_calendar.syncing(), m_calendar.lastSynced(), m_clock.now(), m_cal);
    m_text->setText(text.value_or(QString()));
    m_text->setVisible(bool(text));
    m_check->setVisible(text == QStringLiteral("Updated just now"));
    const bool spin = s == State::updating && !m_reduceMotion && isVisible();
    if (spin && m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
    else if (!spin)
        m_spin->stop();
    m_refresh->setCursor(s == State::updating ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_refresh->update();
    scheduleMinute();
}

void SyncStatus::scheduleMinute()
{
    const auto last = m_calendar.lastSynced();
    const QDateTime now = m_clock.now();
    if (!isVisible() || !last || m_calendar.syncing() || last->msecsTo(now) >= 3600 * 1000) {
        m_minute.cancel();
        return;
    }
    // The next whole minute since the last sync (the text does not change in between).
    const qint64 elapsed = std::max<qint64>(0, last->msecsTo(now));
    const QDateTime next = last->addMSecs((elapsed / 60000 + 1) * 60000);
    m_minute = m_clock.after(double(now.msecsTo(next)) / 1000.0, [this] { refresh(); });
}

void SyncStatus::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void SyncStatus::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_minute.cancel();
    m_spin->stop();
}

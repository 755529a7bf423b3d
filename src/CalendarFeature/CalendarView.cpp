#include "CalendarFeature/CalendarView.h"

#include "CalendarFeature/CalendarPalette.h"
#include "CalendarFeature/DayLayout.h"
#include "CalendarFeature/DayTimeline.h"
#include "CalendarFeature/MonthGrid.h"
#include "CalendarFeature/SyncStatus.h"
#include "DesignSystem/DeferredText.h"
#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/NotchPreferences.h"
#include "DesignSystem/PillButton.h"
#include "DesignSystem/Tokens.h"
#include "Domain/CalendarService.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The month's name (or the year while the picker is open), brighter under the pointer.
class MonthTitle final : public WithDeferredText<QAbstractButton>
{
public:
    explicit MonthTitle(QWidget *parent)
        : WithDeferredText(parent)
    {
        setFixedHeight(28);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }
    const QString &title()
    {
        makeText();
        return m_title;
    }

protected:
    void applyText(const QString &title) override
    {
        if (title != m_title) {
            m_title = title;
            setAccessibleName(title);
            update();
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        makeText();
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(NotchFont::system(17, QFont::Medium));
        p.setPen(underMouse() ? CalendarPalette::primary : CalendarPalette::title);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    }
    void enterEvent(QEnterEvent *e) override
    {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent *e) override
    {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    QString m_title;
};

bool anySignedIn(const QList<CalendarAccount> &accounts)
{
    return std::any_of(accounts.begin(), accounts.end(), [](const CalendarAccount &a) { return !a.needsSignIn; });
}

QCoro::Task<> syncThenReload(CalendarService *calendar, QPointer<CalendarView> view)
{
    co_await calendar->sync(true);
    if (!view || !view->shownMonth())
        co_return;
    const QDateTime month = *view->shownMonth();
    co_await calendar->loadMonth(month);
}

} // namespace

CalendarView::CalendarView(CalendarViewInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(40);

    auto *left = new QWidget(this);
    left->setFixedWidth(290);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(10);
    m_title = new MonthTitle(left);
    m_grid = new MonthGrid(m_in.cal, left);
    leftColumn->addWidget(m_title);
    leftColumn->addWidget(m_grid);
    leftColumn->addStretch(1);
    row->addWidget(left, 0, Qt::AlignTop);

    auto *right = new QWidget(this);
    auto *dayColumn = new QVBoxLayout(right);
    dayColumn->setContentsMargins(0, 0, 0, 0);
    dayColumn->setSpacing(6);
    auto *header = new QWidget(right);
    header->setFixedHeight(28);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    m_dayHeader = new QLabel(header);
    m_dayHeader->setTextFormat(Qt::PlainText);
    m_dayHeader->setFont(NotchFont::system(17, QFont::Medium));
    QPalette palette = m_dayHeader->palette();
    palette.setColor(QPalette::WindowText, CalendarPalette::title);
    m_dayHeader->setPalette(palette);
    m_sync = new SyncStatus(m_in.calendar, m_in.clock, m_in.cal, [this] { syncNow(); }, m_in.reduceMotion, header);
    headerRow->addWidget(m_dayHeader);
    headerRow->addStretch(1);
    headerRow->addWidget(m_sync);
    dayColumn->addWidget(header);

    m_timeline = new DayTimeline(m_in.cal, m_in.openURL, m_in.reduceMotion, right);
    dayColumn->addWidget(m_timeline, 1);
    const auto openSettings = [this] {
        if (m_in.onOpenCalendarSettings)
            m_in.onOpenCalendarSettings();
    };
    m_connect = new PillButton(QStringLiteral("Connect Google Calendar"), false, std::nullopt, openSettings, right);
    m_signIn = new PillButton(QStringLiteral("Sign in again"), false, std::nullopt, openSettings, right);
    dayColumn->addWidget(m_connect, 0, Qt::AlignLeft | Qt::AlignTop);
    dayColumn->addWidget(m_signIn, 0, Qt::AlignLeft | Qt::AlignTop);
    if (!m_in.canSignIn) {
        // Both buttons lead to a sign-in that this build cannot do.
        m_unavailable = new QLabel(QStringLiteral("Not available in this build"), right);
        m_unavailable->setTextFormat(Qt::PlainText);
        m_unavailable->setFont(NotchFont::system(13));
        QPalette unavailable = m_unavailable->palette();
        unavailable.setColor(QPalette::WindowText, CalendarPalette::secondary);
        m_unavailable->setPalette(unavailable);
        dayColumn->addWidget(m_unavailable, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    dayColumn->addStretch(0);
    row->addWidget(right, 1);

    connect(m_title, &QAbstractButton::clicked, this, [this] { setPickerOpen(!m_pickerOpen); });
    m_grid->onSelectDay = [this](const QDateTime &d) { selectDay(d); };
    m_grid->onSelectMonth = [this](const QDateTime &d) { selectMonth(d); };
    connect(m_timeline, &DayTimeline::previewOpenChanged, this, [this](bool open) {
        if (open)
            setFocus(Qt::OtherFocusReason);
        updateEscape();
    });
    for (auto signal : {&CalendarService::accountsChanged, &CalendarService::monthEventsChanged,
                        &CalendarService::otherMonthsChanged})
        connect(&m_in.calendar, signal, this, &CalendarView::render);
    m_expanded = NotchEnvironment::isExpanded(this);
    NotchEnvironment::onChange(this, [this] { expandedChanged(); });
    render();
}

CalendarView::~CalendarView() = default;

QDateTime CalendarView::minuteNow() const
{
    const QDateTime now = m_in.clock.now();
    return QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch() / 60000 * 60000, Qt::UTC);
}

QString CalendarView::titleText() const
{
    return static_cast<MonthTitle *>(m_title)->title();
}

QString CalendarView::dayHeaderText() const
{
    return m_dayHeader->text();
}

PillButton *CalendarView::settingsButton() const
{
    if (m_connect->isVisibleTo(this))
        return m_connect;
    if (m_signIn->isVisibleTo(this))
        return m_signIn;
    return nullptr;
}

void CalendarView::render()
{
    const QDateTime now = minuteNow();
    const CalendarSystem &cal = m_in.cal;
    const QDateTime shown = m_month.value_or(now);
    const QDateTime monthStart = cal.startOfMonth(shown);
    const QList<CalendarEvent> monthList = m_month ? m_in.calendar.otherMonths().value(monthStart)
                                                   : m_in.calendar.monthEvents();
    const QDateTime day = m_selected.value_or(now);
    const QDateTime dayStart = cal.startOfDay(day);
    const QDateTime dayEnd = cal.addDays(dayStart, 1);
    const QList<CalendarEvent> source = m_selected ? monthList : m_in.calendar.monthEvents();

    // Made when first shown, painted or read: see WithDeferredText.
    static_cast<MonthTitle *>(m_title)->setTextWhenNeeded([cal = m_in.cal, shown, year = m_pickerOpen] {
        return year ? cal.yearText(shown) : cal.monthName(shown);
    });
    m_grid->setMonth(shown, now, dayStart);
    m_grid->setPickerOpen(m_pickerOpen);

    const QList<CalendarAccount> accounts = m_in.calendar.accounts();
    const bool signedIn = anySignedIn(accounts);
    m_dayHeader->setText(m_selected ? cal.weekdayAndDay(dayStart) : QStringLiteral("Today"));
    m_sync->setVisible(signedIn);

    const bool sample = !signedIn && m_in.sample && m_in.sample();
    // Nothing to show for the day: no account is signed in and the tour shows no sample.
    const bool noDay = !sample && !signedIn;
    m_connect->setVisible(noDay && m_in.canSignIn && accounts.isEmpty());
    m_signIn->setVisible(noDay && m_in.canSignIn && !accounts.isEmpty());
    if (m_unavailable)
        m_unavailable->setVisible(noDay);
    m_timeline->setVisible(!noDay);
    if (!noDay)
        m_timeline->setDay(dayStart, now,
                           sample ? DayLayout::sampleEvents(dayStart) : DayLayout::dayEvents(source, dayStart, dayEnd));
}

void CalendarView::showMonth(const QDateTime &date)
{
    const std::optional<QDateTime> month = m_in.cal.sameMonth(date, m_in.clock.now()) ? std::nullopt
                                                                                       : std::optional(date);
    const bool changed = month != m_month;
    m_month = month;
    m_selected.reset();
    render();
    if (changed)
        loadShownMonth();
}

void CalendarView::stepMonth(int months)
{
    showMonth(m_in.cal.addMonths(m_month.value_or(m_in.clock.now()), months));
}

void CalendarView::selectDay(const QDateTime &day)
{
    m_selected = m_in.cal.sameDay(day, minuteNow()) ? std::nullopt : std::optional(day);
    setFocus(Qt::OtherFocusReason);
    render();
}

void CalendarView::selectMonth(const QDateTime &month)
{
    showMonth(month);
    setPickerOpen(false);
}

void CalendarView::setPickerOpen(bool open)
{
    if (open == m_pickerOpen)
        return;
    m_pickerOpen = open;
    if (open)
        setFocus(Qt::OtherFocusReason);
    updateEscape();
    render();
}

void CalendarView::updateEscape()
{
    NotchPreferences::setOwnsEscape(this, m_pickerOpen || m_timeline->previewOpen());
}

void CalendarView::syncIfStale()
{
    if (!anySignedIn(m_in.calendar.accounts()))
        return;
    const auto last = m_in.calendar.lastSynced();
    if (!last || *last < m_in.clock.now().addSecs(-300))
        m_in.calendar.sync(false);
}

void CalendarView::syncNow()
{
    syncThenReload(&m_in.calendar, QPointer<CalendarView>(this));
}

void CalendarView::loadShownMonth()
{
    if (m_month)
        m_in.calendar.loadMonth(*m_month);
}

void CalendarView::scheduleMinute()
{
    if (!isVisible()) {
        m_minute.cancel();
        return;
    }
    const QDateTime now = m_in.clock.now();
    const QDateTime next = minuteNow().addSecs(60);
    m_minute = m_in.clock.after(double(now.msecsTo(next)) / 1000.0, [this] {
        render();
        scheduleMinute();
    });
}

void CalendarView::expandedChanged()
{
    const bool expanded = NotchEnvironment::isExpanded(this);
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_timeline->setExpanded(expanded);
    if (expanded) {
        syncIfStale();
    } else {
        setPickerOpen(false);
        showMonth(m_in.clock.now());
    }
}

void CalendarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    render();
    syncIfStale();
    loadShownMonth();
    scheduleMinute();
}

void CalendarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_minute.cancel();
}

void CalendarView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        stepMonth(-1);
        return;
    case Qt::Key_Right:
        stepMonth(1);
        return;
    case Qt::Key_T:
        if (!event->isAutoRepeat() && mods == Qt::NoModifier) {
            showMonth(m_in.clock.now());
            return;
        }
        break;
    case Qt::Key_R:
        if (mods == Qt::ControlModifier) {
            syncNow();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (m_pickerOpen || m_timeline->previewOpen()) {
            m_timeline->closePreview();
            setPickerOpen(false);
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

#include "MeetingFeature/MeetingAlert.h"

#include "Domain/CalendarService.h"
#include "Domain/LinkRules.h"
#include "Platform/DefaultsStore.h"
#include "Platform/SleepMonitor.h"

#include <QVariantMap>

namespace {

constexpr double announceBefore = 60;  // seconds before the start
constexpr double lateLimit = 600;      // seconds after the start within which a first sight counts
constexpr double dismissalLife = 86400;

double secondsSinceEpoch(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

MeetingAlert::MeetingAlert(MeetingAlertDependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    loadDismissed();
    if (m_deps.sleep)
        connect(m_deps.sleep, &SleepMonitor::didWake, this, &MeetingAlert::evaluate);
    // The first evaluation runs as soon as the event loop is free.
    m_wakeAt = m_deps.clock.now();
    m_wake = m_deps.clock.after(0, [this] {
        m_wakeAt.reset();
        evaluate();
    });
}

MeetingAlert::~MeetingAlert() = default;

void MeetingAlert::loadDismissed()
{
    const double cutoff = secondsSinceEpoch(m_deps.clock.now()) - dismissalLife;
    const auto stored = m_deps.defaults.dictionaryForKey(QString::fromLatin1(dismissedKey));
    if (!stored)
        return;
    QHash<QString, double> loaded;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        const QVariant &v = it.value();
        const int type = v.typeId();
        if (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int
            && type != QMetaType::ULongLong && type != QMetaType::UInt)
            return; // one unreadable value: start without dismissals
        loaded.insert(it.key(), v.toDouble());
    }
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        if (it.value() > cutoff)
            m_dismissed.insert(it.key(), it.value());
}

void MeetingAlert::update(QList<Meeting> meetings)
{
    m_meetings = std::move(meetings);
    evaluate();
}

void MeetingAlert::join()
{
    if (!m_current)
        return;
    const QUrl url = m_current->joinURL;
    if (m_deps.openURL && LinkRules::isJoinLink(url))
        m_deps.openURL(url);
    dismiss();
}

void MeetingAlert::dismiss()
{
    if (!m_current)
        return;
    m_dismissed.insert(m_current->id, secondsSinceEpoch(m_deps.clock.now()));
    QVariantMap stored;
    for (auto it = m_dismissed.cbegin(); it != m_dismissed.cend(); ++it)
        stored.insert(it.key(), it.value());
    m_deps.defaults.setValue(QString::fromLatin1(dismissedKey), stored);
    evaluate();
}

void MeetingAlert::evaluate()
{
    const QDateTime now = m_deps.clock.now();
    QList<const Meeting *> visible;
    for (const Meeting &m : std::as_const(m_meetings)) {
        const bool due = now >= m.start.addSecs(-qint64(announceBefore)) && now < m.end
            && !m_dismissed.contains(m.id) && !m_skipped.contains(m.id);
        if (!due)
            continue;
        if (!m_shown.contains(m.id)) {
            if (now > m.start.addSecs(qint64(lateLimit)))
                m_skipped.insert(m.id);
            else
                m_shown.insert(m.id);
        }
        if (m_shown.contains(m.id))
            visible << &m;
    }

    std::optional<Meeting> candidate;
    if (!visible.isEmpty())
        candidate = *visible.first();
    if (candidate != m_current) {
        const bool isNew = candidate && (!m_current || m_current->id != candidate->id);
        if (isNew && m_deps.haptic)
            m_deps.haptic();
        m_current = candidate;
        Q_EMIT currentChanged();
        if (candidate && candidate != m_lastShown) {
            m_lastShown = candidate;
            Q_EMIT lastShownChanged();
        }
    }
    const int more = visible.size() > 1 ? int(visible.size()) - 1 : 0;
    if (more != m_moreCount) {
        m_moreCount = more;
        Q_EMIT moreCountChanged();
    }
    scheduleWake(now);
}

void MeetingAlert::scheduleWake(const QDateTime &now)
{
    // The answer changes only when a meeting becomes due (start − 60 s) or stops being due (its
    // end); a meeting first seen late is settled at that first sight. So the alert sleeps until
    // the earliest such moment still ahead.
    std::optional<QDateTime> next;
    for (const Meeting &m : std::as_const(m_meetings)) {
        if (m_dismissed.contains(m.id) || m_skipped.contains(m.id))
            continue;
        for (const QDateTime &moment : {m.start.addSecs(-qint64(announceBefore)), m.end}) {
            if (moment > now && (!next || moment < *next))
                next = moment;
        }
    }
    if (next == m_wakeAt)
        return;
    m_wakeAt = next;
    if (!next) {
        m_wake.cancel();
        return;
    }
    m_wake = m_deps.clock.after(double(now.msecsTo(*next)) / 1000.0, [this] {
        m_wakeAt.reset();
        evaluate();
    });
}

namespace {

QCoro::Task<> feedAlert(AsyncStream<QList<Meeting>> stream, QPointer<MeetingAlert> alert)
{
    while (true) {
        auto meetings = co_await stream.next();
        if (!meetings || !alert)
            co_return;
        alert->update(std::move(*meetings));
    }
}

} // namespace

void watchMeetings(CalendarService &calendar, MeetingAlert &alert)
{
    feedAlert(calendar.meetings(), QPointer<MeetingAlert>(&alert));
}

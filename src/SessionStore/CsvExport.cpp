// LocalStore's CSV export.
#include "SessionStore/LocalStore.h"

#include "Domain/TimeMath.h"

#include <QDir>
#include <QSaveFile>

#include <cmath>

namespace {
// The text of one CSV file, built in memory: every field quoted with its quotes doubled,
// fields joined by commas, every line ended by a line feed, UTF-8.
class CsvText
{
public:
    void field(QByteArrayView utf8)
    {
        separate();
        m_text += '"';
        if (utf8.contains('"')) {
            for (char c : utf8) {
                if (c == '"')
                    m_text += '"';
                m_text += c;
            }
        } else {
            m_text += utf8;
        }
        m_text += '"';
    }
    void field(const QByteArray &utf8) { field(QByteArrayView(utf8)); }
    void field(const QString &text) { field(QByteArrayView(text.toUtf8())); }
    void line(const QStringList &fields)
    {
        for (const QString &f : fields)
            field(f);
        endLine();
    }
    void endLine()
    {
        m_text += '\n';
        m_lineOpen = false;
    }
    const QByteArray &text() const { return m_text; }
    void reserve(qsizetype bytes) { m_text.reserve(bytes); }

private:
    void separate()
    {
        if (m_lineOpen)
            m_text += ',';
        m_lineOpen = true;
    }
    QByteArray m_text;
    bool m_lineOpen = false;
};

// Division rounded toward minus infinity, for a divisor above 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

// ISO 8601 in UTC without fractional seconds, as 2025-03-04T09:05:07Z. Formatted by hand:
// the export writes two per interval, and a year of intervals is hundreds of thousands.
// A count that is not a date of the years 1 to 9999 (only a damaged store holds one) has no
// such form and gives an empty field, as other unreadable values do.
QByteArray timestamp(qint64 msecsSinceEpoch)
{
    if (!TimeMath::isRepresentable(msecsSinceEpoch))
        return QByteArray();
    const qint64 secs = floorDiv(msecsSinceEpoch, 1000);
    const qint64 days = floorDiv(secs, 86400);
    const int secOfDay = int(secs - days * 86400);
    const QDate date = QDate::fromJulianDay(days + 2440588); // 1970-01-01
    char buffer[21];
    const auto two = [&](int at, int v) {
        buffer[at] = char('0' + v / 10);
        buffer[at + 1] = char('0' + v % 10);
    };
    const int y = date.year();
    two(0, y / 100);
    two(2, y % 100);
    buffer[4] = '-';
    two(5, date.month());
    buffer[7] = '-';
    two(8, date.day());
    buffer[10] = 'T';
    two(11, secOfDay / 3600);
    buffer[13] = ':';
    two(14, secOfDay / 60 % 60);
    buffer[16] = ':';
    two(17, secOfDay % 60);
    buffer[19] = 'Z';
    buffer[20] = '\0';
    return QByteArray(buffer, 20);
}

QByteArray timestamp(const StoreValue &v)
{
    const auto *ms = std::get_if<qint64>(&v);
    return ms ? timestamp(*ms) : QByteArray();
}

// Seconds cut toward zero, as a plain integer.
QByteArray wholeSeconds(const StoreValue &v)
{
    const std::optional<double> seconds = EntityObject::toDouble(v);
    if (!seconds || !std::isfinite(*seconds))
        return QByteArray();
    const double whole = std::trunc(*seconds);
    return QByteArray::number(whole == 0 ? 0.0 : whole, 'f', 0);
}

QByteArrayView yesNo(const StoreValue &v)
{
    return EntityObject::toBool(v) ? QByteArrayView("yes") : QByteArrayView("no");
}

QString text(const StoreValue &v)
{
    return EntityObject::toText(v).value_or(QString());
}

StoreStatus writeFile(const QString &name, const QByteArray &text, const QString &folder)
{
    QSaveFile file(QDir(folder).filePath(name));
    const auto failure = [&] {
        return StoreError{StoreError::Code::fileWrite,
                          QStringLiteral("Could not write %1: %2").arg(file.fileName(), file.errorString())};
    };
    if (!file.open(QIODevice::WriteOnly))
        return failure();
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return failure();
    }
    if (!file.commit())
        return failure();
    return std::nullopt;
}
}

StoreStatus LocalStore::writeCSV(const QString &name, const QStringList &header, const QList<QStringList> &rows,
                                 const QString &folder)
{
    CsvText csv;
    csv.line(header);
    for (const QStringList &row : rows)
        csv.line(row);
    return writeFile(name, csv.text(), folder);
}

StoreStatus LocalStore::exportCSV(const QString &folder)
{
    StoreContext &context = m_container->mainContext();

    const auto sessions = context.fetch<SessionEntity>(FetchDescriptor{{}, SessionEntity::Start});
    if (!sessions)
        return sessions.error();
    CsvText csv;
    csv.line({QStringLiteral("name"), QStringLiteral("start"), QStringLiteral("end"), QStringLiteral("paused_seconds"),
              QStringLiteral("planned_seconds"), QStringLiteral("input"), QStringLiteral("output")});
    for (const auto &e : sessions.value()) {
        csv.field(text(e->value(SessionEntity::Name)));
        csv.field(timestamp(e->value(SessionEntity::Start)));
        csv.field(timestamp(e->value(SessionEntity::End)));
        csv.field(wholeSeconds(e->value(SessionEntity::PausedTotal)));
        csv.field(wholeSeconds(e->value(SessionEntity::PlannedDuration)));
        csv.field(text(e->value(SessionEntity::Input)));
        csv.field(text(e->value(SessionEntity::Output)));
        csv.endLine();
    }
    if (StoreStatus error = writeFile(QStringLiteral("sessions.csv"), csv.text(), folder))
        return error;

    const auto todos = context.fetch<TodoEntity>(FetchDescriptor{{}, TodoEntity::CreatedAt});
    if (!todos)
        return todos.error();
    csv = CsvText();
    csv.line({QStringLiteral("title"), QStringLiteral("done"), QStringLiteral("created")});
    for (const auto &e : todos.value()) {
        csv.field(text(e->value(TodoEntity::Title)));
        csv.field(yesNo(e->value(TodoEntity::IsDone)));
        csv.field(timestamp(e->value(TodoEntity::CreatedAt)));
        csv.endLine();
    }
    if (StoreStatus error = writeFile(QStringLiteral("todos.csv"), csv.text(), folder))
        return error;

    const auto intervals = context.fetch<ActivityEntity>(FetchDescriptor{{}, ActivityEntity::Start});
    if (!intervals)
        return intervals.error();
    csv = CsvText();
    csv.reserve(qsizetype(intervals.value().size()) * 80);
    csv.line({QStringLiteral("app_or_site"), QStringLiteral("website"), QStringLiteral("start"), QStringLiteral("end")});
    for (const auto &e : intervals.value()) {
        csv.field(text(e->value(ActivityEntity::Label)));
        csv.field(yesNo(e->value(ActivityEntity::IsWebsite)));
        csv.field(timestamp(e->value(ActivityEntity::Start)));
        csv.field(timestamp(e->value(ActivityEntity::End)));
        csv.endLine();
    }
    return writeFile(QStringLiteral("screen-time.csv"), csv.text(), folder);
}

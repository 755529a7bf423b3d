// LocalStore's CSV export.
#include "SessionStore/LocalStore.h"

#include <QDir>
#include <QSaveFile>

#include <cmath>

namespace {
// ISO 8601 in UTC without fractional seconds, as 2025-03-04T09:05:07Z.
QString timestamp(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODate);
}

QString timestamp(const std::optional<QDateTime> &t)
{
    return t ? timestamp(*t) : QString();
}

// Seconds cut toward zero, as a plain integer.
QString wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return QString();
    const double whole = std::trunc(seconds);
    return QString::number(whole == 0 ? 0.0 : whole, 'f', 0);
}

QString wholeSeconds(const std::optional<double> &seconds)
{
    return seconds ? wholeSeconds(*seconds) : QString();
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

void appendLine(QByteArray &out, const QStringList &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '"';
        const QByteArray utf8 = fields[i].toUtf8();
        if (utf8.contains('"'))
            out += QByteArray(utf8).replace("\"", "\"\"");
        else
            out += utf8;
        out += '"';
    }
    out += '\n';
}
}

StoreStatus LocalStore::writeCSV(const QString &name, const QStringList &header, const QList<QStringList> &rows,
                                 const QString &folder)
{
    QByteArray text;
    appendLine(text, header);
    for (const QStringList &row : rows)
        appendLine(text, row);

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

StoreStatus LocalStore::exportCSV(const QString &folder)
{
    StoreContext &context = m_container->mainContext();

    const auto sessions = context.fetch<SessionEntity>(FetchDescriptor{{}, SessionEntity::Start});
    if (!sessions)
        return sessions.error();
    QList<QStringList> rows;
    rows.reserve(qsizetype(sessions.value().size()));
    for (const auto &entity : sessions.value()) {
        const SessionRecord r = entity->record();
        rows.append({r.name, timestamp(r.start), timestamp(r.end), wholeSeconds(r.pausedTotal),
                     wholeSeconds(r.plannedDuration), r.input.value_or(QString()), r.output.value_or(QString())});
    }
    if (StoreStatus e = writeCSV(QStringLiteral("sessions.csv"),
                                 {QStringLiteral("name"), QStringLiteral("start"), QStringLiteral("end"),
                                  QStringLiteral("paused_seconds"), QStringLiteral("planned_seconds"),
                                  QStringLiteral("input"), QStringLiteral("output")},
                                 rows, folder))
        return e;

    const auto todos = context.fetch<TodoEntity>(FetchDescriptor{{}, TodoEntity::CreatedAt});
    if (!todos)
        return todos.error();
    rows.clear();
    for (const auto &entity : todos.value()) {
        const TodoItem t = entity->item();
        rows.append({t.title, yesNo(t.isDone), timestamp(t.createdAt)});
    }
    if (StoreStatus e = writeCSV(QStringLiteral("todos.csv"),
                                 {QStringLiteral("title"), QStringLiteral("done"), QStringLiteral("created")}, rows,
                                 folder))
        return e;

    const auto intervals = context.fetch<ActivityEntity>(FetchDescriptor{{}, ActivityEntity::Start});
    if (!intervals)
        return intervals.error();
    rows.clear();
    rows.reserve(qsizetype(intervals.value().size()));
    for (const auto &entity : intervals.value()) {
        const ActivityInterval a = entity->interval();
        rows.append({a.label, yesNo(a.isWebsite), timestamp(a.start), timestamp(a.end)});
    }
    return writeCSV(QStringLiteral("screen-time.csv"),
                    {QStringLiteral("app_or_site"), QStringLiteral("website"), QStringLiteral("start"),
                     QStringLiteral("end")},
                    rows, folder);
}

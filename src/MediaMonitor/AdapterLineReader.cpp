#include "MediaMonitor/AdapterLineReader.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMediaLines, "app.nuvek.media")

AdapterLineReader::AdapterLineReader(qsizetype cap)
    : m_cap(cap)
{
}

void AdapterLineReader::drop()
{
    ++m_dropped;
    qCWarning(lcMediaLines, "media adapter line longer than %lld bytes dropped", qlonglong(m_cap));
}

QList<QByteArray> AdapterLineReader::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf;
        const QByteArrayView piece = bytes.sliced(start, end - start);
        if (m_discarding) {
            if (lf >= 0)
                m_discarding = false;
        } else if (m_buffer.size() + piece.size() > m_cap) {
            // Too long already: forget what is held and skip the rest of the line.
            m_buffer.clear();
            m_buffer.squeeze();
            drop();
            m_discarding = lf < 0;
        } else if (lf >= 0) {
            m_buffer.append(piece);
            lines.append(std::exchange(m_buffer, {}));
        } else {
            m_buffer.append(piece);
        }
        if (lf < 0)
            break;
        start = lf + 1;
    }
    return lines;
}

std::optional<QJsonObject> AdapterLineReader::payloadOf(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue payload = doc.object().value(QStringLiteral("payload"));
    if (!payload.isObject())
        return std::nullopt;
    return payload.toObject();
}

bool AdapterLineReader::isPong(const QByteArray &line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    return doc.isObject() && doc.object().value(QStringLiteral("pong")) == QJsonValue(true);
}

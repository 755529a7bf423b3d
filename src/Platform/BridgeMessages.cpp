#include "Platform/BridgeMessages.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cstring>

namespace {

bool isIndex(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return d >= 0 && d <= 2147483647.0 && d == double(qint64(d));
}

bool hasOnly(const QJsonObject &o, const QSet<QString> &allowed)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!allowed.contains(it.key()))
            return false;
    }
    return true;
}

}

QByteArray BridgeMessages::frame(const QByteArray &body)
{
    if (body.size() > maxMessageBytes)
        return {};
    const quint32 length = quint32(body.size());
    QByteArray out(sizeof length, Qt::Uninitialized);
    std::memcpy(out.data(), &length, sizeof length);
    return out + body;
}

void BridgeMessages::FrameReader::append(const QByteArray &bytes)
{
    if (!m_refused)
        m_buffer.append(bytes);
}

std::optional<QByteArray> BridgeMessages::FrameReader::next()
{
    if (m_refused || m_buffer.size() < qsizetype(sizeof(quint32)))
        return std::nullopt;
    quint32 length = 0;
    std::memcpy(&length, m_buffer.constData(), sizeof length);
    if (length > quint32(maxMessageBytes)) {
        m_refused = true;
        m_buffer.clear();
        return std::nullopt;
    }
    if (m_buffer.size() - qsizetype(sizeof length) < qsizetype(length))
        return std::nullopt;
    QByteArray body = m_buffer.mid(sizeof length, length);
    m_buffer.remove(0, sizeof length + length);
    return body;
}

std::optional<QJsonObject> BridgeMessages::parseObject(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

bool BridgeMessages::isRequest(const QJsonObject &m)
{
    if (!isIndex(m.value(QLatin1String("id"))))
        return false;
    const QString op = m.value(QLatin1String("op")).toString();
    if (op == QLatin1String("tabs") || op == QLatin1String("access"))
        return hasOnly(m, {QStringLiteral("id"), QStringLiteral("op")});
    if (op == QLatin1String("close"))
        return isIndex(m.value(QLatin1String("tab"))) && hasOnly(m, {QStringLiteral("id"), QStringLiteral("op"), QStringLiteral("tab")});
    if (op != QLatin1String("run") || !isIndex(m.value(QLatin1String("tab"))))
        return false;
    const QString script = m.value(QLatin1String("script")).toString();
    if (script == QLatin1String("meetState") || script == QLatin1String("probe"))
        return hasOnly(m, {QStringLiteral("id"), QStringLiteral("op"), QStringLiteral("tab"), QStringLiteral("script")});
    if (script != QLatin1String("pressKey"))
        return false;
    const QJsonValue key = m.value(QLatin1String("key"));
    return (key == QLatin1String("d") || key == QLatin1String("e"))
        && hasOnly(m, {QStringLiteral("id"), QStringLiteral("op"), QStringLiteral("tab"), QStringLiteral("script"),
                       QStringLiteral("key")});
}

bool BridgeMessages::isFromExtension(const QJsonObject &m)
{
    if (m.contains(QLatin1String("event"))) {
        const QString event = m.value(QLatin1String("event")).toString();
        if (event == QLatin1String("hello"))
            return m.value(QLatin1String("version")).isString()
                && hasOnly(m, {QStringLiteral("event"), QStringLiteral("version")});
        if (event == QLatin1String("access"))
            return m.value(QLatin1String("value")).isBool() && hasOnly(m, {QStringLiteral("event"), QStringLiteral("value")});
        return false;
    }
    const QJsonValue id = m.value(QLatin1String("id"));
    if (!isIndex(id) && !(id.isDouble() && id.toDouble() == -1))
        return false;
    const QJsonValue ok = m.value(QLatin1String("ok"));
    if (ok == QJsonValue(true))
        return m.contains(QLatin1String("result")) && hasOnly(m, {QStringLiteral("id"), QStringLiteral("ok"), QStringLiteral("result")});
    if (ok == QJsonValue(false))
        return m.value(QLatin1String("error")).isString() && hasOnly(m, {QStringLiteral("id"), QStringLiteral("ok"), QStringLiteral("error")});
    return false;
}

QJsonObject BridgeMessages::tabsRequest()
{
    return {{QStringLiteral("op"), QStringLiteral("tabs")}};
}

QJsonObject BridgeMessages::accessRequest()
{
    return {{QStringLiteral("op"), QStringLiteral("access")}};
}

QJsonObject BridgeMessages::closeRequest(qint64 tab)
{
    return {{QStringLiteral("op"), QStringLiteral("close")}, {QStringLiteral("tab"), tab}};
}

QJsonObject BridgeMessages::runRequest(qint64 tab, const QString &script, const QString &key)
{
    QJsonObject o{{QStringLiteral("op"), QStringLiteral("run")}, {QStringLiteral("tab"), tab}, {QStringLiteral("script"), script}};
    if (!key.isEmpty())
        o.insert(QStringLiteral("key"), key);
    return o;
}

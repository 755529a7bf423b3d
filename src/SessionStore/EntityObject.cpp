#include "SessionStore/EntityObject.h"

#include "SessionStore/StoreContext.h"

EntityObject::EntityObject(const EntitySpec &entityType)
    : m_spec(&entityType)
    , m_values(entityType.attributes.size())
{
}

EntityObject::~EntityObject()
{
    if (m_context)
        m_context->forget(this);
}

void EntityObject::setValue(int attribute, StoreValue value)
{
    m_values[size_t(attribute)] = std::move(value);
    if (m_context && m_status == Status::persistent)
        m_context->noteChange(this);
}

StoreValue EntityObject::fromDate(const std::optional<QDateTime> &t)
{
    return t ? fromDate(*t) : StoreValue{};
}

StoreValue EntityObject::fromUuid(const std::optional<QUuid> &id)
{
    return id ? fromUuid(*id) : StoreValue{};
}

StoreValue EntityObject::fromText(const std::optional<QString> &s)
{
    return s ? StoreValue{*s} : StoreValue{};
}

StoreValue EntityObject::fromDouble(const std::optional<double> &d)
{
    return d ? StoreValue{*d} : StoreValue{};
}

std::optional<QDateTime> EntityObject::toDate(const StoreValue &v)
{
    if (const auto *ms = std::get_if<qint64>(&v))
        return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    return std::nullopt;
}

std::optional<QUuid> EntityObject::toUuid(const StoreValue &v)
{
    if (const auto *s = std::get_if<QString>(&v))
        return QUuid::fromString(*s);
    return std::nullopt;
}

std::optional<QString> EntityObject::toText(const StoreValue &v)
{
    if (const auto *s = std::get_if<QString>(&v))
        return *s;
    return std::nullopt;
}

std::optional<double> EntityObject::toDouble(const StoreValue &v)
{
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    if (const auto *i = std::get_if<qint64>(&v)) // SQLite hands back whole reals as integers
        return double(*i);
    return std::nullopt;
}

bool EntityObject::toBool(const StoreValue &v)
{
    const auto *i = std::get_if<qint64>(&v);
    return i && *i != 0;
}

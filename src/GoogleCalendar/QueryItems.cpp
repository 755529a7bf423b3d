#include "GoogleCalendar/QueryItems.h"

namespace QueryItems {

QList<Item> of(const QUrl &url)
{
    QList<Item> items;
    if (!url.hasQuery())
        return items;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QStringView part : QStringView(query).split(u'&')) {
        const qsizetype eq = part.indexOf(u'=');
        const QStringView name = eq < 0 ? part : part.left(eq);
        Item item{QUrl::fromPercentEncoding(name.toUtf8()), std::nullopt};
        if (eq >= 0)
            item.value = QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8());
        items.append(item);
    }
    return items;
}

std::optional<QString> firstValue(const QUrl &url, const QString &name)
{
    for (const Item &item : of(url))
        if (item.name == name)
            return item.value;
    return std::nullopt;
}

QByteArray encode(const QList<QPair<QString, QString>> &items)
{
    QByteArray out;
    for (const auto &[name, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

}

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// Query items as a URL's components give them: split at "&", each item's name and value split
// at the first "=", both percent-decoded ("+" stays a plus sign). An item without "=" has no
// value, which is not the same as an empty one.
namespace QueryItems {

struct Item
{
    QString name;
    std::optional<QString> value;
};

// The items of the URL's query; empty when it has none.
QList<Item> of(const QUrl &url);
// The value of the first item named `name`; nothing when there is no such item or it has no value.
std::optional<QString> firstValue(const QUrl &url, const QString &name);

// "name=value&..." with names and values percent-encoded for a query or a form body: everything
// but letters, digits and "-._~" is encoded, so a space is "%20", "+" is "%2B" and "&" is "%26".
QByteArray encode(const QList<QPair<QString, QString>> &items);

}

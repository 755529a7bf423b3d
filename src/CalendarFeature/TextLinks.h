#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// A link found in an event's text: where it stands (UTF-16 units) and where it leads.
struct TextLink
{
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl url;

    bool operator==(const TextLink &) const = default;
};

namespace TextLinks {

// The links in `text` that may be opened: web addresses with https or http (also written
// "www.…"), mailto links and bare e-mail addresses (as mailto). Addresses with any other scheme
// stay plain text. Trailing punctuation of a sentence is not part of a link.
QList<TextLink> detect(const QString &text);

} // namespace TextLinks

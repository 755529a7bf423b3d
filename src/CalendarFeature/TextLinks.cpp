#include "CalendarFeature/TextLinks.h"

#include "Domain/LinkRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace TextLinks {

namespace {

// Cuts sentence punctuation off the end of a match; a closing bracket stays when the link
// itself opened it ("https://en.wikipedia.org/wiki/Foo_(bar)"). The brackets are counted once
// and the counts follow each cut, so the cost stays in proportion to the match however many
// brackets close it.
qsizetype trimmedLength(QStringView match)
{
    struct Bracket
    {
        QChar open;
        QChar close;
        qsizetype surplus = 0; // closing less opening brackets in the part kept so far
    };
    std::array<Bracket, 3> brackets{{{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}}};
    for (const QChar c : match) {
        for (Bracket &b : brackets) {
            if (c == b.open)
                --b.surplus;
            else if (c == b.close)
                ++b.surplus;
        }
    }
    qsizetype n = match.size();
    while (n > 0) {
        const QChar c = match.at(n - 1);
        if (QStringView(u".,;:!?'\"").contains(c)) {
            --n;
            continue;
        }
        const auto closing = std::find_if(brackets.begin(), brackets.end(), [c](const Bracket &b) { return c == b.close; });
        if (closing == brackets.end() || closing->surplus <= 0)
            break;
        --closing->surplus;
        --n;
    }
    return n;
}

} // namespace

QList<TextLink> detect(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<scheme>\b[A-Za-z][A-Za-z0-9+.\-]*://[^\s<>"]+))"
                       R"(|(?<mailto>\bmailto:[^\s<>"]+))"
                       R"(|(?<www>\bwww\.[^\s<>"]+))"
                       R"(|(?<email>\b[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}\b))"),
        QRegularExpression::UseUnicodePropertiesOption);
    QList<TextLink> links;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart();
        const qsizetype length = trimmedLength(m.capturedView());
        if (length <= 0)
            continue;
        const QString found = text.mid(start, length);
        QUrl url;
        if (m.capturedLength(u"www") > 0)
            url = QUrl(QStringLiteral("http://") + found, QUrl::StrictMode);
        else if (m.capturedLength(u"email") > 0)
            url = QUrl(QStringLiteral("mailto:") + found, QUrl::StrictMode);
        else
            url = QUrl(found, QUrl::TolerantMode);
        if (!LinkRules::isTextLink(url))
            continue; // another scheme, or not an address: plain text
        links << TextLink{start, length, url};
    }
    return links;
}

} // namespace TextLinks

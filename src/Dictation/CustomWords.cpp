#include "Dictation/CustomWords.h"

#include <QRegularExpression>

namespace {

QString trimSpacesAndTabs(const QString &s)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

}

QString replaceWord(const QString &text, const DictationWord &word)
{
    const QString key = trimSpacesAndTabs(word.heard);
    if (key.isEmpty())
        return text;
    // \w with Unicode properties: letters, marks, digits and connector punctuation.
    const QRegularExpression pattern(QStringLiteral("(?<![\\w])") + QRegularExpression::escape(key)
                                         + QStringLiteral("(?![\\w])"),
                                     QRegularExpression::CaseInsensitiveOption
                                         | QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid())
        return text;
    // Built by hand rather than with QString::replace so the written text is never read as
    // a template with back-references.
    QString result;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(text).mid(last, m.capturedStart() - last);
        result += word.written;
        last = m.capturedEnd();
    }
    if (last == 0 && result.isEmpty())
        return text;
    result += QStringView(text).mid(last);
    return result;
}

QString applyCustomWords(QString text, const QList<DictationWord> &words)
{
    for (const DictationWord &word : words)
        text = replaceWord(text, word);
    return text;
}

QStringList boostWords(const QList<DictationWord> &words)
{
    QStringList out;
    for (const DictationWord &word : words) {
        const QString w = trimSpacesAndTabs(word.written);
        if (!w.isEmpty())
            out.append(w);
    }
    return out;
}

#pragma once

#include "Domain/DictationValues.h"

#include <QList>
#include <QString>
#include <QStringList>

// The user's custom words: "heard" is how the recogniser tends to write a word, "written" how
// the user wants it. Pure functions, safe on any thread.

// Replaces every whole-word, case-insensitive occurrence of the word's heard text (trimmed of
// spaces and tabs) by its written text. Both are taken literally: a heard text is never a
// pattern and a written text never expands "$1" or "\\1". An empty heard text changes nothing.
QString replaceWord(const QString &text, const DictationWord &word);

// Applies the words in list order; each sees the result of the ones before it.
QString applyCustomWords(QString text, const QList<DictationWord> &words);

// The written forms the recogniser is biased towards: trimmed of spaces and tabs, empty ones
// dropped, in list order.
QStringList boostWords(const QList<DictationWord> &words);

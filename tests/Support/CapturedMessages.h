#pragma once

#include <QStringList>
#include <QtGlobal>

// Takes every message Qt logs, from any thread, while it lives, as "category: text" (the
// category is "default" for plain qDebug()); the handler before it is back afterwards. One at a
// time.
class CapturedMessages
{
public:
    CapturedMessages();
    ~CapturedMessages();
    Q_DISABLE_COPY_MOVE(CapturedMessages)

    QStringList lines() const;
    // The lines of one category, without the category.
    QStringList of(const QString &category) const;
};

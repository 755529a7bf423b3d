#pragma once

#include "Domain/HashHelpers.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One stretch of time during which one application, or one web site in a browser, was in
// front. The type does not order `start` and `end`; stores ignore an interval that does not
// end after it starts.
struct ActivityInterval
{
    std::optional<QUuid> sessionID; // the unpaused work session running when it opened
    QString key;   // application identifier, or the web site's host
    QString label; // the application's name, or the host
    bool isWebsite = false;
    QDateTime start;
    QDateTime end;

    bool operator==(const ActivityInterval &) const = default;
};

inline size_t qHash(const ActivityInterval &a, size_t seed = 0)
{
    return HashHelpers::combine(seed, a.sessionID, a.key, a.label, a.isWebsite, a.start, a.end);
}

// A Bluetooth audio device at the moment it connected. Equality only; absent equals only absent.
struct ConnectedDevice
{
    QString name;
    QString systemImage;
    std::optional<QString> imagePath; // a picture of the product, when one was found
    std::optional<int> battery;       // charge in percent, when it can be read

    bool operator==(const ConnectedDevice &) const = default;
};

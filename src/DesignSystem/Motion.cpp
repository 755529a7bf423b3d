#include "DesignSystem/Motion.h"

#include "Platform/ChildProcess.h"
#include "Platform/DefaultsStore.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

double NotchMotion::pageBounceFor(const QVariant &stored)
{
    static constexpr std::array<double, 3> bounces{0.0, 0.15, 0.25};
    std::optional<qint64> n;
    switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        n = stored.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        // A number stored as a real still counts when it is whole, as a defaults database does
        // for a number written by another tool.
        const double d = stored.toDouble();
        if (std::isfinite(d) && d == std::trunc(d))
            n = d <= 0 ? 0 : d >= 2 ? 2 : qint64(d);
        break;
    }
    default:
        break;
    }
    if (!n)
        return bounces[1];
    return bounces[size_t(std::clamp<qint64>(*n, 0, 2))];
}

MotionSettings::MotionSettings(double pageBounce, bool reduceMotion, QObject *parent)
    : QObject(parent)
    , m_pageBounce(pageBounce)
    , m_reduceMotion(reduceMotion)
{
}

double MotionSettings::readPageBounce(const DefaultsStore &defaults)
{
    return NotchMotion::pageBounceFor(defaults.objectForKey(QString::fromLatin1(NotchMotion::pageBounceKey)));
}

void MotionSettings::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}

std::optional<bool> MotionSettings::reduceMotionFromGsettings(const QByteArray &output)
{
    const QByteArray value = output.trimmed();
    if (value == "true")
        return false;
    if (value == "false")
        return true;
    return std::nullopt;
}

void MotionSettings::readDesktopSetting()
{
    // Asynchronous so a slow or hanging settings daemon never holds up the start.
    auto *process = new QProcess(this);
    ChildProcess::prepare(*process, ChildProcess::Streams::kept);
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && exitCode == 0) {
            if (auto reduce = reduceMotionFromGsettings(process->readAllStandardOutput().left(64)))
                setReduceMotion(*reduce);
        }
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    // A settings daemon that never answers must not leave the child behind.
    QTimer::singleShot(5000, process, [process] { process->kill(); });
    process->start(QStringLiteral("gsettings"),
                   {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                    QStringLiteral("enable-animations")});
}

#include "Support/CapturedMessages.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex capturedMutex;
QStringList capturedLines;
QtMessageHandler handlerBeforeCapture = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    const QString category = QString::fromUtf8(context.category ? context.category : "default");
    const QMutexLocker lock(&capturedMutex);
    capturedLines.append(category + QStringLiteral(": ") + text);
}
}

CapturedMessages::CapturedMessages()
{
    const QMutexLocker lock(&capturedMutex);
    capturedLines.clear();
    handlerBeforeCapture = qInstallMessageHandler(captureMessage);
}

CapturedMessages::~CapturedMessages()
{
    qInstallMessageHandler(handlerBeforeCapture);
}

QStringList CapturedMessages::lines() const
{
    const QMutexLocker lock(&capturedMutex);
    return capturedLines;
}

QStringList CapturedMessages::of(const QString &category) const
{
    const QString prefix = category + QStringLiteral(": ");
    QStringList result;
    for (const QString &line : lines())
        if (line.startsWith(prefix))
            result.append(line.mid(prefix.size()));
    return result;
}

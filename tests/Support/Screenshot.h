#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

// Saves a picture of `w` on black, `scale` pixels per point, as "<name>.png" in the folder that
// NUVEK_SHOTS names; does nothing when it names none. Layouts waiting to run are run first, so
// the picture shows what a user would see.
inline void saveScreenshot(QWidget *w, const QString &name, qreal scale = 2)
{
    const QString dir = qEnvironmentVariable("NUVEK_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage image(w->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    QPainter p(&image);
    w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

#pragma once

// Pictures of the notch's panels, taken by the application's tests when NUVEK_SHOTS names a folder.

#include "NotchShell/NotchPanel.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

// A shown notch panel, the expanded one when a notch is open (every display has its own).
inline QWidget *shownPanel()
{
    NotchPanel *shown = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *panel = qobject_cast<NotchPanel *>(window);
        if (panel && panel->isVisible() && (!shown || panel->isExpandedPanel()))
            shown = panel;
    }
    return shown;
}

// A picture of a notch once its springs have settled, `area` of its panel (all of it
// when null) at two pixels a point, on a gray desktop so that the black notch stands out.
inline void shootPanel(const QString &name, const QRect &area = QRect())
{
    const QString folder = qEnvironmentVariable("NUVEK_SHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(1200);
    QWidget *panel = shownPanel();
    if (!panel)
        return;
    const QRect part = area.isNull() ? panel->rect() : area;
    QImage image(part.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(72, 76, 84));
    QPainter painter(&image);
    panel->render(&painter, QPoint(), QRegion(part), QWidget::DrawChildren);
    painter.end();
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

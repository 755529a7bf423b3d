#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

// The round icon button of the section bar: a 28 × 28 box with the icon centred, drawn in
// NotchColor::primary when selected and NotchColor::secondary otherwise; the circle inscribed in
// the box takes clicks. `help` is the tooltip and the accessible name. No other selected look
// and no hover effect beyond the tooltip.
//
// The icon: a name beginning with "lucide-" is an image of the application's icon set at
// 17 × 17 (Symbols.h); any other name is a symbol at 16 pixels, regular weight.
class IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    IconButton(QString systemName, QString help, bool isSelected, std::function<void()> action,
               QWidget *parent = nullptr);

    const QString &systemName() const { return m_systemName; }
    void setSystemName(const QString &name);
    QString help() const { return toolTip(); }
    void setHelp(const QString &help);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // The icon's colour now.
    QColor foreground() const;
    // The rectangle the icon is drawn in.
    QRectF iconRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_systemName;
    bool m_selected;
    std::function<void()> m_action;
};

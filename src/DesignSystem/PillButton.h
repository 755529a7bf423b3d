#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>
#include <optional>

// A capsule-shaped text button, used as a chip or a choice. The title is shown verbatim on one
// line in Inter 13 medium, padded 12 left and right and 6 top and bottom; the whole capsule
// takes clicks.
//
//   tint    selected  text                   fill
//   none    false     NotchColor::primary    NotchColor::pillFill
//   none    true      black                  NotchColor::primary
//   c       either    c                      c at opacity 0.24
class PillButton : public QAbstractButton
{
    Q_OBJECT
public:
    PillButton(QString title, bool isSelected, std::optional<QColor> tint, std::function<void()> action,
               QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    const std::optional<QColor> &tint() const { return m_tint; }
    void setTint(std::optional<QColor> tint);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // The colours of the current look.
    QColor textColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    // Kept apart from QAbstractButton::text, which would turn '&' into a keyboard mnemonic.
    QString m_title;
    bool m_selected;
    std::optional<QColor> m_tint;
    std::function<void()> m_action;
};

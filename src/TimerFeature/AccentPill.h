#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>

// A capsule button in the accent colour: an optional symbol (9 px) and 5 px after it the title
// (Inter 12 semibold), both in NotchColor::accent, padded 10 left and right, `height` high, on
// a capsule filled with the accent at opacity 0.24. The capsule takes the click. Without a
// symbol the title stands alone, centred.
class AccentPill : public QAbstractButton
{
    Q_OBJECT
public:
    AccentPill(QString title, std::optional<QString> symbol, qreal height, std::function<void()> action,
               QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const std::optional<QString> &symbol() const { return m_symbol; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    qreal contentWidth() const;

    QString m_title;
    std::optional<QString> m_symbol;
    qreal m_height;
    std::function<void()> m_action;
};

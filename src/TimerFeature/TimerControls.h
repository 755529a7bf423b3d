#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

// The timer page's own controls. Internal to the module.
namespace TimerControls {

QColor whiteAt(qreal opacity);
QColor withOpacity(QColor color, qreal opacity);

// A symbol (17 px) centred in a filled 46 × 46 circle; the circle takes the click. `help` is the
// tooltip and the accessible name. No keyboard focus, no system chrome.
class RoundButton : public QAbstractButton
{
    Q_OBJECT
public:
    RoundButton(QString symbol, QColor foreground, QColor fill, QString help, QWidget *parent);

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setHelp(const QString &help);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_symbol;
    QColor m_foreground;
    QColor m_fill;
};

// One chip (a title) or the stopwatch toggle (a symbol): 20 high, 10 padding left and right,
// in NotchColor::primary on white at 0.22 while selected, else NotchColor::secondary on nothing;
// the whole rounded rectangle (radius 6) takes the click.
class ChipButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected)
public:
    ChipButton(QString title, bool isSymbol, QWidget *parent);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    bool m_isSymbol;
    bool m_selected = false;
};

// A group of chips side by side on a rounded rectangle (radius 8) of white at 0.1, padded 2.
class ChipGroup : public QWidget
{
    Q_OBJECT
public:
    explicit ChipGroup(QWidget *parent);
    void add(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace TimerControls

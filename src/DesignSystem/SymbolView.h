#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A named symbol (see Symbols.h) drawn centred in a square box, like a one-glyph label.
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    SymbolView(QString name, int pixelSize, QColor color, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    void setColor(const QColor &color);
    const QColor &color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_pixelSize;
    QColor m_color;
};

#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

// The timer page's large clock: Inter 68 light on one line, 80 high, digits in fixed cells so
// the clock keeps its width while it counts, aligned to its leading edge and as wide as its
// text. The text comes from a closure read each time the face paints, so a picture of the page
// taken at any moment shows the current time. A left click runs `onClick`.
class TimerClockFace : public QWidget
{
    Q_OBJECT
public:
    TimerClockFace(std::function<QString()> text, std::function<void()> onClick, QWidget *parent = nullptr);

    QString text() const { return m_text ? m_text() : QString(); }
    const QColor &color() const { return m_color; }
    void setColor(const QColor &color);

    // Re-reads the text: a new width asks the layout again, and the face repaints.
    void refresh();

    static QFont clockFont();
    static constexpr int height = 80;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<QString()> m_text;
    std::function<void()> m_onClick;
    QColor m_color;
    int m_width = 0;
};

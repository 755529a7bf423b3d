#pragma once

#include <QList>
#include <QWidget>

#include <functional>

// A widget factory, as the notch shell takes them: each call makes a new widget, or nullptr for
// none.
using WingFactory = std::function<QWidget *()>;

// The two wings of one closed-notch activity.
struct WingPair
{
    WingFactory leading;
    WingFactory trailing;
};

// A small picture of the closed notch with an activity in its wings: a 200 × 32 black notch
// outline (square top corners, bottom corners of radius 12) edged with a 1-point line of white
// at 0.15, the leading wing 12 from the left edge and the trailing wing 12 from the right, both
// centred vertically.
//
// The preview keeps its size whatever its wings hold and always leaves at least 80 points free
// between them: a wing wider than its share is narrowed (each wing may take half of what is left
// when both are wide), and neither is taller than the preview. Each wing sits in a place of that
// size that cuts off what a wing with a larger minimum size would draw beyond it. A wing that
// hides itself leaves its place empty.
class WingPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize previewSize{200, 32};
    static constexpr int wingInset = 12;
    static constexpr int minimumGap = 80;
    static constexpr qreal bottomRadius = 12;

    // Makes the wings with the factories; takes ownership of what they make.
    explicit WingPreview(const WingPair &wings, QWidget *parent = nullptr);

    // The wings as made by the factories (nullptr where a factory gave none); each one's parent
    // is the place that cuts it.
    QWidget *leading() const { return m_leading; }
    QWidget *trailing() const { return m_trailing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeWings();

    QWidget *m_leadingPlace;
    QWidget *m_trailingPlace;
    QWidget *m_leading = nullptr;
    QWidget *m_trailing = nullptr;
};

// The notch page for the tour's last stop: "Click the notch to open it" (22 points, semibold,
// primary) over a row of previews, one per pair of wings in the given order, 20 apart. A
// centred column 20 apart, 24 of space above and 32 below, as wide as the page. Without wings
// it shows only its line of text.
class ReadyPage : public QWidget
{
    Q_OBJECT
public:
    explicit ReadyPage(const QList<WingPair> &wings, QWidget *parent = nullptr);

    // The row of previews, or nullptr when there are no wings.
    QWidget *previewRow() const { return m_row; }
    const QList<WingPreview *> &previews() const { return m_previews; }

private:
    QWidget *m_row = nullptr;
    QList<WingPreview *> m_previews;
};

#pragma once

#include "CalendarFeature/TextLinks.h"
#include "CalendarFeature/UrlOpener.h"

#include <QTextDocument>
#include <QWidget>

#include <optional>

// Read-only text of an event (its location or notes) with its links found, underlined,
// highlighted under the pointer and opened by a click. The text is always plain text: markup
// in it is shown as written. Only https, http and mailto links become links (see TextLinks);
// a click checks the scheme again before the URL goes to the opener.
class LinkText : public QWidget
{
    Q_OBJECT
public:
    LinkText(UrlOpener opener, QWidget *parent = nullptr);

    // Sets the text and the opacity of the white text; unchanged values keep the hover state.
    void setText(const QString &text, double opacity = 1.0);
    const QString &text() const { return m_text; }
    const QList<TextLink> &links() const { return m_links; }
    // The link under the pointer, if any.
    std::optional<TextLink> hoveredLink() const;
    // Where a link's first character is drawn (for tests and tools).
    QPointF linkPosition(int index) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The pointer came onto a link (true) or off every link (false).
    void linkHovered(bool onLink);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void rebuild();
    int linkAt(const QPointF &pos) const;
    void setHovered(int index);
    void applyHighlight();

    UrlOpener m_opener;
    QString m_text;
    double m_opacity = 1.0;
    QList<TextLink> m_links;
    int m_hovered = -1;
    int m_pressed = -1;
    QTextDocument m_document;
};

#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// A rounded container that groups content on a page: an optional header (a symbol and a title,
// 4 apart, in NotchFont::title and NotchColor::secondary), 8 above the content, all padded by 12
// on a 16-radius card filled with NotchColor::cardFill and edged inside with a 1-point
// NotchColor::cardBorder line.
//
// Without a title there is no header (a symbol alone is not shown); a title without a symbol
// stands alone. The card takes the whole width offered and keeps its content at the leading
// edge; its height follows the content. The title is shown verbatim (plain text).
class NotchCard : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of `content` (may be null for an empty card).
    NotchCard(std::optional<QString> title, std::optional<QString> systemImage, QWidget *content,
              QWidget *parent = nullptr);

    const std::optional<QString> &title() const { return m_title; }
    const std::optional<QString> &systemImage() const { return m_systemImage; }
    QWidget *content() const { return m_content; }
    // The header row, or null when the card has none.
    QWidget *header() const { return m_header; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_title;
    std::optional<QString> m_systemImage;
    QWidget *m_content;
    QWidget *m_header = nullptr;
};

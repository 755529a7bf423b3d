#pragma once

#include <QFrame>
#include <QUrl>

#include <functional>
#include <optional>

class QLineEdit;

// The address of a typed link text: the text itself when it is an http, https or mailto URL
// without spaces; else "https://" + text when that is one; else none.
std::optional<QUrl> normalizedLinkURL(const QString &text);

// The small field that edits a link: one line of text in a 256 × 40 frame, shown over the editor
// under the linked text. Return applies (an empty field removes the link; an address that does
// not read stays in the field), Escape closes, and so does the field losing focus to anything
// else (a click elsewhere). `onClose` runs once whenever it closes; the owner then drops it.
class LinkField : public QFrame
{
    Q_OBJECT

public:
    LinkField(const std::optional<QUrl> &url, std::function<void(const std::optional<QUrl> &)> onApply,
              std::function<void()> onClose, QWidget *parent);
    ~LinkField() override;

    // Shows the field with its top-left corner at `anchor` (parent coordinates), kept inside the
    // parent, and gives it the keyboard.
    void showAt(const QPoint &anchor);
    void close();

    QLineEdit *lineEdit() const { return m_field; }
    void submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_field;
    std::function<void(const std::optional<QUrl> &)> m_onApply;
    std::function<void()> m_onClose;
    bool m_closed = false;
};

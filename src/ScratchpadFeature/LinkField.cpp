#include "ScratchpadFeature/LinkField.h"

#include "DesignSystem/Tokens.h"
#include "ScratchpadFeature/PadFormat.h"
#include "ScratchpadFeature/ScratchDocument.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

std::optional<QUrl> readLink(const QString &text)
{
    if (text.contains(QLatin1Char(' ')))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!PadFormat::isAllowedLinkUrl(url))
        return std::nullopt;
    return url;
}

QString trimmedHorizontally(const QString &text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (a < b && blank(text[a]))
        ++a;
    while (b > a && blank(text[b - 1]))
        --b;
    return text.mid(a, b - a);
}

} // namespace

std::optional<QUrl> normalizedLinkURL(const QString &text)
{
    if (const auto url = readLink(text))
        return url;
    return readLink(QStringLiteral("https://") + text);
}

LinkField::LinkField(const std::optional<QUrl> &url, std::function<void(const std::optional<QUrl> &)> onApply,
                     std::function<void()> onClose, QWidget *parent)
    : QFrame(parent)
    , m_field(new QLineEdit(this))
    , m_onApply(std::move(onApply))
    , m_onClose(std::move(onClose))
{
    setFixedSize(256, 40);
    m_field->setGeometry(8, 8, 240, 24);
    m_field->setFrame(false);
    m_field->setFont(NotchFont::system(13));
    m_field->setPlaceholderText(QStringLiteral("https://"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,0.10); color: #f5f5f7;"
                                          " border-radius: 6px; padding: 0 6px; selection-background-color: #f5a33b; }"));
    if (url)
        m_field->setText(url->toString(QUrl::FullyEncoded));
    m_field->installEventFilter(this);
    hide();
}

LinkField::~LinkField() = default;

void LinkField::showAt(const QPoint &anchor)
{
    QPoint at = anchor;
    if (QWidget *p = parentWidget()) {
        at.setX(std::clamp(at.x(), 0, std::max(0, p->width() - width())));
        if (at.y() + height() > p->height())
            at.setY(std::max(0, at.y() - height() - 24));
    }
    move(at);
    show();
    raise();
    m_field->setFocus(Qt::PopupFocusReason);
    m_field->selectAll();
}

void LinkField::submit()
{
    const QString text = trimmedHorizontally(m_field->text());
    if (text.isEmpty()) {
        if (m_onApply)
            m_onApply(std::nullopt);
        close();
        return;
    }
    const auto url = normalizedLinkURL(text);
    if (!url)
        return; // stays open with the text as typed
    if (m_onApply)
        m_onApply(url);
    close();
}

void LinkField::close()
{
    if (m_closed)
        return;
    m_closed = true;
    hide();
    // The owner drops the field from onClose; let the current event finish first.
    if (m_onClose) {
        auto onClose = m_onClose;
        QTimer::singleShot(0, this, [onClose] { onClose(); });
    }
}

bool LinkField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            // Handled here, so neither key travels on to the editor underneath.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Escape) {
                close();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                submit();
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut && !m_closed) {
            // A click elsewhere closes the field, as a transient popover does.
            QTimer::singleShot(0, this, [this] {
                if (!m_field->hasFocus())
                    close();
            });
        }
    }
    return QFrame::eventFilter(watched, event);
}

void LinkField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(255, 255, 255, 40));
    painter.setBrush(QColor(28, 28, 30));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

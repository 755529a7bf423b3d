#include "DesignSystem/NotchEnvironment.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QVariant>

#include <cmath>

namespace {

constexpr const char *expandedKey = "notchIsExpanded";
constexpr const char *currentKey = "notchPageIsCurrent";
constexpr const char *insetKey = "notchPageInset";
constexpr const char *topBandKey = "notchTopBand";

QVariant lookup(const QWidget *widget, const char *key)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(key);
        if (v.isValid())
            return v;
    }
    return {};
}

void notifyTree(QWidget *widget)
{
    NotchEnvironment::ChangeEvent event;
    QCoreApplication::sendEvent(widget, &event);
    const auto children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        notifyTree(child);
}

void set(QWidget *widget, const char *key, const QVariant &value)
{
    if (!widget)
        return;
    const QVariant before = lookup(widget, key);
    widget->setProperty(key, value);
    if (before != value)
        notifyTree(widget);
}

class ChangeFilter : public QObject
{
public:
    ChangeFilter(QWidget *widget, std::function<void()> callback)
        : QObject(widget)
        , m_callback(std::move(callback))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent()
            && (event->type() == NotchEnvironment::changeEventType() || event->type() == QEvent::ParentChange)) {
            m_callback();
        }
        return false;
    }

private:
    std::function<void()> m_callback;
};

} // namespace

namespace NotchEnvironment {

QEvent::Type changeEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool isExpanded(const QWidget *widget)
{
    const QVariant v = lookup(widget, expandedKey);
    return v.isValid() ? v.toBool() : false;
}

bool pageIsCurrent(const QWidget *widget)
{
    const QVariant v = lookup(widget, currentKey);
    return v.isValid() ? v.toBool() : true;
}

qreal pageInset(const QWidget *widget)
{
    const QVariant v = lookup(widget, insetKey);
    return v.isValid() ? v.toReal() : 0;
}

qreal topBand(const QWidget *widget)
{
    const QVariant v = lookup(widget, topBandKey);
    return v.isValid() ? v.toReal() : 0;
}

void setIsExpanded(QWidget *widget, bool value)
{
    set(widget, expandedKey, value);
}

void setPageIsCurrent(QWidget *widget, bool value)
{
    set(widget, currentKey, value);
}

void setPageInset(QWidget *widget, qreal value)
{
    set(widget, insetKey, value);
}

void setTopBand(QWidget *widget, qreal value)
{
    set(widget, topBandKey, value);
}

void onChange(QWidget *widget, std::function<void()> callback)
{
    if (widget)
        new ChangeFilter(widget, std::move(callback));
}

qreal contentInsetPadding(const QWidget *widget)
{
    return 22.5 - pageInset(widget);
}

} // namespace NotchEnvironment

ContentInsets::ContentInsets(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    if (m_content)
        m_content->setParent(this);
    NotchEnvironment::onChange(this, [this] {
        place();
        updateGeometry();
    });
}

qreal ContentInsets::padding() const
{
    return NotchEnvironment::contentInsetPadding(this);
}

int ContentInsets::paddingPixels() const
{
    // Whole pixels, rounded half up: the card's insets are whole pixels, so the content ends
    // the same distance from the card's edges whatever the inset (23 for 22.5).
    return int(std::floor(padding() + 0.5));
}

QSize ContentInsets::sizeHint() const
{
    if (!m_content)
        return {};
    const QMargins m = contentsMargins();
    const QSize hint = m_content->sizeHint();
    return {std::max(0, hint.width() + 2 * paddingPixels() + m.left() + m.right()), hint.height() + m.top() + m.bottom()};
}

QSize ContentInsets::minimumSizeHint() const
{
    if (!m_content)
        return {};
    const QMargins m = contentsMargins();
    const QSize hint = m_content->minimumSizeHint();
    return {std::max(0, hint.width() + 2 * paddingPixels() + m.left() + m.right()), hint.height() + m.top() + m.bottom()};
}

bool ContentInsets::hasHeightForWidth() const
{
    return m_content && m_content->hasHeightForWidth();
}

int ContentInsets::heightForWidth(int width) const
{
    if (!m_content)
        return 0;
    const QMargins m = contentsMargins();
    const int inner = std::max(0, width - m.left() - m.right() - 2 * paddingPixels());
    return m_content->heightForWidth(inner) + m.top() + m.bottom();
}

void ContentInsets::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ContentInsets::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ContentsRectChange)
        place();
}

void ContentInsets::place()
{
    if (!m_content)
        return;
    // The padding counts from the contents rectangle: a page's widget spans the card, and its
    // margins are the part of the card beyond the section's own width.
    const QRect r = contentsRect();
    const int pad = paddingPixels();
    m_content->setGeometry(r.x() + pad, r.y(), std::max(0, r.width() - 2 * pad), r.height());
}

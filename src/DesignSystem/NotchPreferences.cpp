#include "DesignSystem/NotchPreferences.h"

#include <QEvent>
#include <QMetaObject>
#include <QVariant>

namespace {

constexpr const char *keepsOpenKey = "notchKeepsOpen";
constexpr const char *ownsEscapeKey = "notchOwnsEscape";
constexpr const char *swipeZoneKey = "notchSwipeZone";
constexpr const char *rootKey = "notchPreferenceRoot";

bool flag(const QWidget *w, const char *key)
{
    return w->property(key).toBool();
}

void collect(const QWidget *w, QList<const QWidget *> &out)
{
    out.append(w);
    for (const QObject *child : w->children()) {
        if (child->isWidgetType())
            collect(static_cast<const QWidget *>(child), out);
    }
}

// Lives on a widget that reported a preference and tells its root when the widget's
// contribution may have changed: it moved into another tree, its zone moved, or it went away.
class PreferenceTracker : public QObject
{
public:
    explicit PreferenceTracker(QWidget *widget)
        : QObject(widget)
    {
        setObjectName(QStringLiteral("NotchPreferenceTracker"));
        widget->installEventFilter(this);
        m_root = NotchPreferenceRoot::rootOf(widget);
    }

    ~PreferenceTracker() override
    {
        if (m_root)
            m_root->scheduleRefresh();
    }

    static PreferenceTracker *of(QWidget *widget)
    {
        if (auto *t = widget->findChild<PreferenceTracker *>(QStringLiteral("NotchPreferenceTracker"),
                                                             Qt::FindDirectChildrenOnly))
            return t;
        return new PreferenceTracker(widget);
    }

    void changed()
    {
        if (auto *widget = static_cast<QWidget *>(parent()))
            m_root = NotchPreferenceRoot::rootOf(widget);
        if (m_root)
            m_root->scheduleRefresh();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        switch (event->type()) {
        case QEvent::ParentChange: {
            // Both the tree it left and the one it joined see a different value.
            if (m_root)
                m_root->scheduleRefresh();
            changed();
            break;
        }
        case QEvent::Move:
        case QEvent::Resize:
            if (flag(static_cast<QWidget *>(watched), swipeZoneKey))
                changed();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<NotchPreferenceRoot> m_root;
};

void setFlag(QWidget *widget, const char *key, bool value)
{
    if (!widget || widget->property(key).toBool() == value)
        return;
    widget->setProperty(key, value);
    PreferenceTracker::of(widget)->changed();
}

} // namespace

namespace NotchPreferences {

void setKeepsOpen(QWidget *widget, bool keepsOpen)
{
    setFlag(widget, keepsOpenKey, keepsOpen);
}

void setOwnsEscape(QWidget *widget, bool ownsEscape)
{
    setFlag(widget, ownsEscapeKey, ownsEscape);
}

void setSwipeZone(QWidget *widget, bool isZone)
{
    setFlag(widget, swipeZoneKey, isZone);
}

NotchPagePreferences gather(const QWidget *root)
{
    NotchPagePreferences prefs;
    if (!root)
        return prefs;
    QList<const QWidget *> widgets;
    collect(root, widgets);
    for (const QWidget *w : std::as_const(widgets))
        NotchKeepsOpen::reduce(prefs.keepsOpen, [w] { return flag(w, keepsOpenKey); });
    for (const QWidget *w : std::as_const(widgets))
        NotchOwnsEscape::reduce(prefs.ownsEscape, [w] { return flag(w, ownsEscapeKey); });
    for (const QWidget *w : std::as_const(widgets)) {
        NotchSwipeZones::reduce(prefs.swipeZones, [w, root]() -> QList<QRectF> {
            if (!flag(w, swipeZoneKey))
                return {};
            return {QRectF(w->mapTo(root, QPoint(0, 0)), QSizeF(w->size()))};
        });
    }
    return prefs;
}

} // namespace NotchPreferences

NotchPreferenceRoot::NotchPreferenceRoot(QWidget *root, std::function<void(const NotchPagePreferences &)> changed)
    : QObject(root)
    , m_root(root)
    , m_changed(std::move(changed))
{
    root->setProperty(rootKey, QVariant::fromValue<QObject *>(this));
}

NotchPreferenceRoot::~NotchPreferenceRoot()
{
    if (m_root)
        m_root->setProperty(rootKey, QVariant());
}

NotchPagePreferences NotchPreferenceRoot::gather() const
{
    return NotchPreferences::gather(m_root);
}

void NotchPreferenceRoot::refresh()
{
    m_scheduled = false;
    NotchPagePreferences now = gather();
    if (now == m_last)
        return;
    m_last = std::move(now);
    if (m_changed)
        m_changed(m_last);
}

void NotchPreferenceRoot::scheduleRefresh()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &NotchPreferenceRoot::refresh, Qt::QueuedConnection);
}

NotchPreferenceRoot *NotchPreferenceRoot::rootOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(rootKey);
        if (v.isValid())
            return qobject_cast<NotchPreferenceRoot *>(v.value<QObject *>());
    }
    return nullptr;
}

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

// Page preferences: how a page talks back to the notch. A page (or any widget inside it) can
//   - keep the expanded notch open while the user works in it     (NotchKeepsOpen),
//   - take the Escape key for itself                               (NotchOwnsEscape),
//   - claim its rectangle as a zone where a horizontal swipe belongs to the page rather than to
//     the notch's paging                                            (NotchSwipeZones).
// Every widget under the notch's root contributes, whether its page is on screen or not and
// whether it is shown or hidden; a widget withdraws by setting the value back (false, or no
// zone) or by being destroyed.
//
// Each key is a type with the value type, the default and the rule that combines the values of
// several widgets, in the order the widgets come in the tree (depth first, each parent before
// its children, children in their QObject order).

struct NotchKeepsOpen
{
    using Value = bool;
    static constexpr bool defaultValue = false;
    // value = value || next(); `next` is not asked once the value is true.
    static void reduce(bool &value, const std::function<bool()> &next)
    {
        value = value || next();
    }
};

struct NotchOwnsEscape
{
    using Value = bool;
    static constexpr bool defaultValue = false;
    static void reduce(bool &value, const std::function<bool()> &next)
    {
        value = value || next();
    }
};

struct NotchSwipeZones
{
    using Value = QList<QRectF>;
    static Value defaultValue() { return {}; }
    // Appends the next list to the end of the gathered one.
    static void reduce(Value &value, const std::function<Value()> &next)
    {
        value.append(next());
    }
};

// The three preferences as gathered from a tree.
struct NotchPagePreferences
{
    bool keepsOpen = NotchKeepsOpen::defaultValue;
    bool ownsEscape = NotchOwnsEscape::defaultValue;
    QList<QRectF> swipeZones; // in the root widget's coordinates

    bool operator==(const NotchPagePreferences &) const = default;
};

namespace NotchPreferences {

// Set by a page on itself or on any widget inside it.
void setKeepsOpen(QWidget *widget, bool keepsOpen);
void setOwnsEscape(QWidget *widget, bool ownsEscape);
// Marks `widget`'s whole rectangle as a swipe zone (or unmarks it). The zone follows the
// widget's geometry: it is mapped into the root's coordinates each time the preferences are
// gathered.
void setSwipeZone(QWidget *widget, bool isZone);

// Combines the preferences of `root` and every widget inside it.
NotchPagePreferences gather(const QWidget *root);

} // namespace NotchPreferences

// Watches the preferences under one root widget (the notch's content) and reports each change
// of the gathered value. The notch shell creates one per panel with the root and a callback.
//
// A set*() call under the root, a move or resize of a swipe-zone widget, and the destruction of
// a widget that reported anything make the root gather again on the next turn of the event loop
// (several changes in one turn gather once); `changed` runs only when the gathered value differs
// from the last one reported (the first report is measured against the defaults). Widgets that
// move into the tree with values already set are seen at the next gathering: call refresh()
// after adding or removing pages. Swipe zones move with their ancestors too (the page strip);
// for current rectangles, gather() when they are needed (at the start of a swipe).
class NotchPreferenceRoot : public QObject
{
    Q_OBJECT
public:
    NotchPreferenceRoot(QWidget *root, std::function<void(const NotchPagePreferences &)> changed);
    ~NotchPreferenceRoot() override;

    // The current preferences, gathered now.
    NotchPagePreferences gather() const;
    // The value last reported through `changed`.
    const NotchPagePreferences &current() const { return m_last; }
    // Gathers now and reports a change.
    void refresh();
    // Asks for a refresh on the next turn of the event loop.
    void scheduleRefresh();

    // The root `widget` lies in, if any.
    static NotchPreferenceRoot *rootOf(const QWidget *widget);

private:
    QPointer<QWidget> m_root;
    std::function<void(const NotchPagePreferences &)> m_changed;
    NotchPagePreferences m_last;
    bool m_scheduled = false;
};

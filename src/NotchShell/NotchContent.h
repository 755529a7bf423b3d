#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// What the application plugs into the notch. The shell knows no feature: every section, wing,
// banner, alert, footer and accessory reaches it through these closures.
//
// Two kinds of closure:
// - Value closures (widths, sizes, visibility, the activity identity, keepsOpen) are called
//   whenever the shell measures or renders, some of them on every pointer move anywhere on the
//   screen. They must answer at once from in-memory state: no I/O, no waiting, no work that
//   grows with stored data.
// - View closures are widget factories. The shell calls a factory when it builds the slot the
//   widget lives in: a section's page when the section becomes visible (the page is destroyed
//   when the section stops being visible), the footer once, the first time footerHeight is
//   above 0, every other slot once when a panel's root view is built. The shell owns and
//   reparents the returned widget; the widget then keeps itself up to date from the
//   application's models. A factory that returns nullptr leaves its slot empty
//   for good; a widget that hides itself (QWidget::hide(), i.e. isHidden()) leaves its slot
//   empty until it shows itself again; a widget that its feature deletes leaves it empty for
//   good. Each panel gets widgets of its own, so a factory may be called once per display.
//   A page's widget is as wide as the expanded card; the part beyond the section's width is
//   added to its left and right contents margins (see ContentInsets).
//
// The shell re-reads the value closures on every render. It renders when its own state changes,
// when a slot widget shows, hides or changes its size hint, and when the application calls
// ScreenManager::contentChanged() after state read by a value closure changed.
using NotchViewFactory = std::function<QWidget *()>;

// Whether a slot widget has hidden itself (hide() or setVisible(false)); a widget that was never
// shown or hidden counts as shown.
bool hiddenByItself(const QWidget *widget);

// One section of the expanded card: a button in the section bar and a page in the strip.
struct NotchSectionItem
{
    NotchSectionItem(QString id, QString systemImage, QString title, std::function<qreal()> width,
                     std::function<bool()> isVisible, bool isTrailing, NotchViewFactory content)
        : id(std::move(id))
        , systemImage(std::move(systemImage))
        , title(std::move(title))
        , width(std::move(width))
        , isVisible(std::move(isVisible))
        , content(std::move(content))
        , isTrailing(isTrailing)
    {
    }

    QString id;                      // unique key; the selection and the stored section ids use it
    QString systemImage;             // "lucide-…" names an image of the application, else a symbol name
    QString title;                   // tooltip and accessible name of the section's button
    std::function<qreal()> width;    // width of the section's page
    std::function<bool()> isVisible; // offered now; an invisible section has no button and no page
    NotchViewFactory content;        // the section's page
    bool isTrailing;                 // the button belongs to the trailing group of the bar
};

// Everything the application plugs into the notch, in this order.
struct NotchContent
{
    std::vector<NotchSectionItem> sections;        // in the order of the bar and of the pages
    NotchViewFactory closedLeading;                // left wing beside the closed notch
    NotchViewFactory closedTrailing;               // right wing beside the closed notch
    std::function<bool()> isActivityVisible;       // a live activity wants the wings now
    std::function<std::optional<QString>()> activityID; // a change swaps the wings with animation
    std::function<qreal()> wingWidth;              // width of each wing
    NotchViewFactory closedBanner;                 // banner under the closed notch
    std::function<QSizeF()> bannerGrow;            // growth of the closed notch for the banner
    NotchViewFactory alert;                        // card that grows out of the closed notch
    std::function<QSizeF()> alertSize;             // its size; empty (0 × 0) without an alert
    NotchViewFactory footer;                       // under the pages of the expanded card
    std::function<qreal()> footerHeight;           // height reserved for the footer
    NotchViewFactory barAccessory;                 // accessory in the section bar
    NotchViewFactory bandTrailing;                 // trailing end of the expanded card's top band
    std::function<bool()> keepsOpen;               // veto on collapses the shell decides itself
};

// The two preferences the shell reads. Only the screen manager reads them; it rebuilds its
// panels whenever changed() is emitted.
class NotchShellPreferences : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // "notch", "island" or "hidden"; any other word counts as "notch".
    virtual QString noNotchStyle() const = 0;
    // The UUID text of the one display that shows the notch; none means every display.
    virtual std::optional<QString> displayUUID() const = 0;

Q_SIGNALS:
    // Either value may have changed.
    void changed();
};

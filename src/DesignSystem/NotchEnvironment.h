#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>

// The page environment: four values through which the notch tells a page about its situation.
//
//   notchIsExpanded    bool    default false  the panel is in the expanded phase
//   notchPageIsCurrent bool    default true   this page is the one on screen
//   notchPageInset     qreal   default 0      how far the card reaches beyond the page's own
//                                             width on each side
//   notchTopBand       qreal   default 0      height of the band above the pages
//
// Values are set on a widget and inherited by everything inside it, like a font or a palette:
// a read walks from the widget up through its parents and takes the first widget that has the
// value set; a widget outside the notch sees the defaults. Values are stored as dynamic
// properties of those names, so they show in a debugger and in QObject::property().
//
// Setting a value that changes it sends a NotchEnvironment::ChangeEvent to the widget and to
// every widget inside it (as Qt does with QEvent::FontChange), so a page can react; the
// helper onChange() turns the event, and a change of parent, into a callback.
namespace NotchEnvironment {

// The event type of ChangeEvent (registered once).
QEvent::Type changeEventType();

class ChangeEvent : public QEvent
{
public:
    ChangeEvent()
        : QEvent(changeEventType())
    {
    }
};

bool isExpanded(const QWidget *widget);
bool pageIsCurrent(const QWidget *widget);
qreal pageInset(const QWidget *widget);
qreal topBand(const QWidget *widget);

void setIsExpanded(QWidget *widget, bool value);
void setPageIsCurrent(QWidget *widget, bool value);
void setPageInset(QWidget *widget, qreal value);
void setTopBand(QWidget *widget, qreal value);

// Calls `callback` whenever an environment value seen by `widget` may have changed (a value set
// on it or on a widget around it, or `widget` moved to another parent). The connection lives as
// long as `widget`.
void onChange(QWidget *widget, std::function<void()> callback);

// The horizontal padding of page content: 22.5 − notchPageInset. Negative when the card is
// wider than the page, so the content reaches beyond the page into the card; either way the
// content ends 22.5 points from the card's edges.
qreal contentInsetPadding(const QWidget *widget);

} // namespace NotchEnvironment

// Pads its one content widget left and right by NotchEnvironment::contentInsetPadding (not at
// top and bottom), counted from its contents rectangle, and follows changes of the inset. The
// content fills the rest.
//
// A Qt widget is drawn only inside its parent, so a negative padding cannot reach beyond this
// widget itself: it reaches into the widget's contents margins. The notch shell gives each
// page's widget the card's whole width and makes the part beyond the section's own width its
// left and right contents margins, so a ContentInsets that is the widget a section's page
// factory returns keeps its content 22.5 points from the card's edges. Nested deeper, inside a
// layout of the page, it gets the section's width and cannot reach past it.
class ContentInsets : public QWidget
{
    Q_OBJECT
public:
    explicit ContentInsets(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    qreal padding() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int paddingPixels() const;
    void place();

    QWidget *m_content;
};

#pragma once

#include "MeetControl/MeetGuide.h"

#include <QRect>
#include <QWidget>

#include <optional>

// The floating window that holds the guide card: frameless, above other windows, shown without
// taking the focus from the browser. It grows and shrinks downwards with the card.
class MeetGuidePanel : public QWidget
{
    Q_OBJECT
public:
    MeetGuidePanel(MeetBrowser browser, GuideStep &guide, QString extensionFolder, MeetGuide::Actions actions);

    MeetGuide *card() const { return m_card; }
    // Keeps the top edge where it is.
    void resizeKeepingTop(QSize size);
    // Centres the panel on `screen`'s work area, 8 below its top.
    void placeHome(const QRect &screen);
    QPoint home() const { return m_home; }
    // Docks the panel 12 beside `window` (right when there is room on `screen`, else left, never
    // past the screen's left edge), top edges level; moves only when the target is more than 4 away.
    void dockBeside(const QRect &window, const QRect &screen);

Q_SIGNALS:
    void hidden();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    MeetGuide *m_card = nullptr;
    QPoint m_home;
    std::optional<bool> m_right;
    QRect m_dockedTo;
};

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
    MeetGuidePanel(GuideBrowser browser, GuideStep &guide, QString extensionFolder, MeetGuide::Actions actions);

    MeetGuide *card() const { return m_card; }
    // Keeps the top edge where it is.
    void resizeKeepingTop(QSize size);
    // Centres the panel on `screen`'s work area, 8 below its top.
    void placeHome(const QRect &screen);
    QPoint home() const { return m_home; }
    // Docks the panel 12 beside `window`, top edges level; moves only when the target is more
    // than 4 away. The side is chosen when the panel first docks beside that window (right when
    // there is room on `screen`, else left) and kept while it stays that window, wherever it
    // moves; on the left the panel never passes the screen's left edge.
    void dockBeside(const BrowserWindowFrame &window, const QRect &screen);
    // Back to where placeHome() put it, forgetting the window it docked beside.
    void returnHome();

Q_SIGNALS:
    void hidden();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    MeetGuide *m_card = nullptr;
    QPoint m_home;
    std::optional<bool> m_right;
    std::optional<quint64> m_dockedTo;
};

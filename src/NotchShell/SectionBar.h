#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class IconButton;
class NotchController;

// The row of section buttons in the expanded card's top band: the leading sections at the left,
// the application's bar accessory after them, the trailing sections at the right. For a real or
// drawn notch the two groups stay at least as far apart as the closed notch is wide, so the
// buttons sit beside the camera housing. A click pages to the section and remembers it.
class SectionBar final : public QWidget
{
    Q_OBJECT
public:
    SectionBar(NotchController &controller, QWidget *parent = nullptr);

    // Follows the controller: the visible sections, the selection, the accessory.
    void sync();
    IconButton *button(const QString &sectionID) const { return m_buttons.value(sectionID); }
    QStringList buttonIDs() const { return m_ids; }

    static constexpr int spacing = 4;
    static constexpr int groupMargin = 14;
    static constexpr int accessoryMargin = 8;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    NotchController &m_controller;
    QStringList m_ids;
    QHash<QString, IconButton *> m_buttons;
    QPointer<QWidget> m_accessory;
    bool m_accessoryBuilt = false;
};

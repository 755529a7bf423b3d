#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFont;
class QMenu;
class QSystemTrayIcon;
class Updater;

// The size of the dot before "Version X is available", from the menu font's cap height c:
// diameter round(0.7 c) and the gap to the text round(0.55 c), halves away from zero.
struct UpdateDotMetrics
{
    int diameter = 0;
    int gap = 0;
    bool operator==(const UpdateDotMetrics &) const = default;
};
UpdateDotMetrics updateDotMetrics(qreal capHeight);

// The blue of the update dot.
inline constexpr QColor updateDotColor{0x00, 0x7a, 0xff};

// The image of the dot line: the dot at the left, diameter × diameter, followed by the empty gap;
// drawn at `devicePixelRatio` for sharp edges.
QImage updateDotLineImage(const QFont &menuFont, const QColor &color, qreal devicePixelRatio);

// The status menu, the notch instance's one menu of commands. It is rebuilt each time it is
// about to open, so the update lines follow the update state:
//
//   Settings…
//   Send Feedback…
//   ───
//   ● Version X is available     (disabled)   ┐
//   Install Update…                           │ only while an update waits
//   ───                                       ┘
//   Quit Nuvek                    Ctrl+Q
//
// An update waits from the updater's report of one it does not show itself until the user
// attends to it, the updater shows it itself, or the update session ends. Without an updater
// (no update feed) nothing ever waits.
class StatusMenu : public QObject
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> showSettings;
        std::function<void()> showFeedback; // empty: the item does nothing
        std::function<void()> quit;
    };

    explicit StatusMenu(Actions actions, QObject *parent = nullptr);
    ~StatusMenu() override;

    QMenu *menu() const { return m_menu.get(); }

    // Follows `updater`'s reports; "Install Update…" asks it to check. May be null.
    void setUpdater(Updater *updater);
    // The display version of the update waiting for the user, if any.
    const std::optional<QString> &newVersion() const { return m_newVersion; }

    // Empties the menu and adds the items for the current state (done before each opening).
    void rebuild();

Q_SIGNALS:
    void newVersionChanged();

private:
    void setNewVersion(std::optional<QString> version);
    void installUpdate();

    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QPointer<Updater> m_updater;
    std::optional<QString> m_newVersion;
};

// The status item: a tray icon showing the image "MenuBarIcon" and opening the status menu, on
// a left click too. While an update waits, a blue dot is painted into the icon's top right
// corner. Where the desktop has no tray the icon is still set up and shows as soon as a tray
// appears; meanwhile the settings stay reachable through the desktop entry's Settings action.
class StatusItem : public QObject
{
    Q_OBJECT
public:
    explicit StatusItem(StatusMenu &menu, QObject *parent = nullptr);
    ~StatusItem() override;

    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    bool isDotVisible() const { return m_dotVisible; }

    // "MenuBarIcon", with or without the update dot.
    static QIcon icon(bool withDot);

private:
    void setDotVisible(bool visible);

    StatusMenu &m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_dotVisible = false;
};

#pragma once

#include "Platform/NotchSpace.h"

#include <QHash>
#include <QRegion>
#include <QWindow>

#include <map>
#include <vector>

// NotchSpace for tests: records what the panels asked for and lets the test move the pointer,
// press the button and change the active window by hand.
class FakeNotchSpace final : public NotchSpace
{
public:
    using NotchSpace::NotchSpace;

    void addWindow(QWindow *panel) override { added.append(panel); }
    void setInputRegion(QWindow *panel, const QRegion &region) override
    {
        const bool wasOver = isOver(panel, m_pointer);
        inputRegions[panel] = region;
        ++inputRegionCalls;
        // A region grown under the pointer counts as the pointer coming over it.
        if (!wasOver && isOver(panel, m_pointer))
            reportOver(panel);
    }
    void setVisibleRegion(QWindow *panel, const QRegion *region) override
    {
        if (region)
            visibleRegions[panel] = *region;
        else
            visibleRegions.remove(panel);
    }
    bool isCompositing() const override { return compositing; }
    bool isFullScreen(const QRect &screenGeometry) const override
    {
        return fullScreenGeometries.contains(screenGeometry);
    }
    bool isWindowAt(QPoint globalPosition) const override
    {
        for (qsizetype i = 0; i < windows.size(); ++i) {
            if (!windows[i].contains(globalPosition))
                continue;
            // A window with an input region takes clicks only inside it.
            QWindow *w = i < windowInputs.size() ? windowInputs[i] : nullptr;
            if (!w || !inputRegions.contains(w) || inputRegions[w].contains(globalPosition - windows[i].topLeft()))
                return true;
        }
        return false;
    }
    quintptr activeWindow() const override { return active; }
    void activateWindow(quintptr window) override
    {
        activated.append(window);
        active = window;
    }
    PointerWatch watchPointer(std::function<void(QPoint)> onMove) override
    {
        return add(pointerWatchers, std::move(onMove));
    }
    PointerWatch watchPointerOver(QWindow *panel, std::function<void(QPoint)> onMove) override
    {
        const int id = ++m_next;
        overWatchers.emplace(id, std::make_pair(panel, std::move(onMove)));
        return PointerWatch([this, id] { overWatchers.erase(id); });
    }
    PointerWatch watchButtonPresses(std::function<void(QPoint)> onPress) override
    {
        return add(buttonWatchers, std::move(onPress));
    }

    // Test controls. A move reaches the watches of the whole screen, and those of a panel when
    // it lands in the panel's input region (the whole window while it has none) or leaves it.
    void movePointer(QPoint p)
    {
        std::vector<std::function<void(QPoint)>> callbacks;
        for (auto &[_, cb] : pointerWatchers)
            callbacks.push_back(cb);
        for (auto &[_, watch] : overWatchers) {
            const bool inside = isOver(watch.first, p);
            if (inside || isOver(watch.first, m_pointer))
                callbacks.push_back(watch.second);
        }
        m_pointer = p;
        for (auto &cb : callbacks)
            cb(p);
    }
    void pressButton(QPoint p)
    {
        auto copy = buttonWatchers;
        for (auto &[_, cb] : copy)
            cb(p);
    }
    void setFullScreen(const QList<QRect> &geometries)
    {
        fullScreenGeometries = geometries;
        Q_EMIT activeWindowChanged();
    }
    void setCompositing(bool on)
    {
        compositing = on;
        Q_EMIT compositingChanged();
    }
    int pointerWatchCount() const { return int(pointerWatchers.size()); }
    int overWatchCount() const { return int(overWatchers.size()); }
    int buttonWatchCount() const { return int(buttonWatchers.size()); }

    QList<QWindow *> added;
    QHash<QWindow *, QRegion> inputRegions;
    QHash<QWindow *, QRegion> visibleRegions;
    int inputRegionCalls = 0;
    QList<QRect> fullScreenGeometries;
    bool compositing = true;
    quintptr active = 0;
    QList<quintptr> activated;
    QList<QRect> windows;            // global rectangles where isWindowAt answers true …
    QList<QWindow *> windowInputs;   // … unless the window at the same index has an input region that leaves the point out

private:
    using Watchers = std::map<int, std::function<void(QPoint)>>;
    void reportOver(QWindow *panel)
    {
        std::vector<std::function<void(QPoint)>> callbacks;
        for (auto &[_, watch] : overWatchers)
            if (watch.first == panel)
                callbacks.push_back(watch.second);
        for (auto &cb : callbacks)
            cb(m_pointer);
    }
    bool isOver(QWindow *w, QPoint global) const
    {
        const QRect frame = w->geometry();
        if (!frame.contains(global))
            return false;
        return !inputRegions.contains(w) || inputRegions[w].contains(global - frame.topLeft());
    }
    PointerWatch add(Watchers &watchers, std::function<void(QPoint)> cb)
    {
        const int id = ++m_next;
        watchers.emplace(id, std::move(cb));
        return PointerWatch([&watchers, id] { watchers.erase(id); });
    }
    int m_next = 0;
    Watchers pointerWatchers;
    Watchers buttonWatchers;
    std::map<int, std::pair<QWindow *, std::function<void(QPoint)>>> overWatchers;
    QPoint m_pointer{-100000, -100000};
};

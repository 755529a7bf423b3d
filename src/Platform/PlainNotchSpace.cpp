#include "Platform/PlainNotchSpace.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QWindow>

namespace {

// Calls back for the events of `types` that reach `target` (a window, or the whole application).
class EventWatch final : public QObject
{
public:
    EventWatch(QObject *target, std::initializer_list<QEvent::Type> types, std::function<void(QPoint)> callback)
        : m_types(types)
        , m_callback(std::move(callback))
    {
        target->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWindowType() && std::find(m_types.begin(), m_types.end(), event->type()) != m_types.end())
            m_callback(QCursor::pos());
        return false;
    }

    void report() { m_callback(QCursor::pos()); }

private:
    std::vector<QEvent::Type> m_types;
    std::function<void(QPoint)> m_callback;
};

PointerWatch ending(EventWatch *watch)
{
    QPointer<EventWatch> alive(watch);
    return PointerWatch([alive] { delete alive.data(); });
}

}

void PlainNotchSpace::setInputRegion(QWindow *panel, const QRegion &region)
{
    // An empty mask means the whole window to Qt; a region off the window means none of it.
    panel->setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

PointerWatch PlainNotchSpace::watchPointer(std::function<void(QPoint)> onMove)
{
    return ending(new EventWatch(qApp, {QEvent::MouseMove, QEvent::Enter, QEvent::Leave}, std::move(onMove)));
}

PointerWatch PlainNotchSpace::watchPointerOver(QWindow *panel, std::function<void(QPoint)> onMove)
{
    return ending(new EventWatch(panel, {QEvent::MouseMove, QEvent::Enter, QEvent::Leave}, std::move(onMove)));
}

PointerWatch PlainNotchSpace::watchButtonPresses(std::function<void(QPoint)> onPress)
{
    auto *watch = new EventWatch(qApp, {QEvent::MouseButtonPress}, std::move(onPress));
    // A press in another application shows only as this one losing the keyboard.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, watch, [watch](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            watch->report();
    });
    return ending(watch);
}

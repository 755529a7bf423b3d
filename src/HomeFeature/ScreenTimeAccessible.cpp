#include "HomeFeature/ScreenTimeAccessible.h"

#include "HomeFeature/ScreenTimeChart.h"

#include <QWindow>

namespace {

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ScreenTimeChart") && object && object->isWidgetType())
        return new ScreenTimeChartAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void ScreenTimeAccessible::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

// --- A column

ScreenTimeColumnAccessible::ScreenTimeColumnAccessible(ScreenTimeChart *chart, int index)
    : m_chart(chart)
    , m_index(index)
{
}

bool ScreenTimeColumnAccessible::isValid() const
{
    return m_chart && m_index < m_chart->count();
}

QWindow *ScreenTimeColumnAccessible::window() const
{
    return m_chart ? m_chart->window()->windowHandle() : nullptr;
}

QAccessibleInterface *ScreenTimeColumnAccessible::parent() const
{
    return m_chart ? QAccessible::queryAccessibleInterface(m_chart.data()) : nullptr;
}

QString ScreenTimeColumnAccessible::text(QAccessible::Text t) const
{
    if (!isValid() || t != QAccessible::Name)
        return {};
    return m_chart->accessibleText(m_index);
}

QRect ScreenTimeColumnAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_chart->columnRect(m_index).toAlignedRect();
    return QRect(m_chart->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State ScreenTimeColumnAccessible::state() const
{
    QAccessible::State s;
    if (!isValid() || !m_chart->isVisible())
        s.invisible = true;
    return s;
}

void *ScreenTimeColumnAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList ScreenTimeColumnAccessible::actionNames() const
{
    return {pressAction()};
}

void ScreenTimeColumnAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() && isValid())
        m_chart->activateColumn(m_index);
}

// --- The chart

ScreenTimeChartAccessible::ScreenTimeChartAccessible(QWidget *chart)
    : QAccessibleWidget(chart, QAccessible::Chart)
{
}

ScreenTimeChartAccessible::~ScreenTimeChartAccessible()
{
    for (QAccessible::Id id : std::as_const(m_ids))
        QAccessible::deleteAccessibleInterface(id);
}

ScreenTimeChart *ScreenTimeChartAccessible::chart() const
{
    return static_cast<ScreenTimeChart *>(widget());
}

int ScreenTimeChartAccessible::childCount() const
{
    return chart() ? chart()->count() : 0;
}

QAccessibleInterface *ScreenTimeChartAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    while (m_ids.size() <= index)
        m_ids.append(QAccessible::registerAccessibleInterface(
            new ScreenTimeColumnAccessible(chart(), int(m_ids.size()))));
    return QAccessible::accessibleInterface(m_ids[index]);
}

int ScreenTimeChartAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (int i = 0; i < m_ids.size() && i < childCount(); ++i)
        if (QAccessible::accessibleInterface(m_ids[i]) == child)
            return i;
    return -1;
}

QAccessibleInterface *ScreenTimeChartAccessible::childAt(int x, int y) const
{
    if (!chart())
        return nullptr;
    const QPoint local = chart()->mapFromGlobal(QPoint(x, y));
    if (!chart()->rect().contains(local))
        return nullptr;
    for (int i = 0; i < childCount(); ++i)
        if (chart()->columnRect(i).contains(local))
            return child(i);
    return nullptr;
}

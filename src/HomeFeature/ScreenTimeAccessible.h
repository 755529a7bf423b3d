#pragma once

#include <QAccessibleWidget>
#include <QList>
#include <QPointer>

class ScreenTimeChart;

// Accessibility of the chart: the chart is a chart element whose children are its columns,
// one button each, named "<column>, <total>, <in sessions> in sessions", whose press action
// clicks the column.
namespace ScreenTimeAccessible {
// Installs the factory that gives every ScreenTimeChart its interface (once per process).
void install();
}

class ScreenTimeColumnAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ScreenTimeColumnAccessible(ScreenTimeChart *chart, int index);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<ScreenTimeChart> m_chart;
    int m_index;
};

class ScreenTimeChartAccessible : public QAccessibleWidget
{
public:
    explicit ScreenTimeChartAccessible(QWidget *chart);
    ~ScreenTimeChartAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    ScreenTimeChart *chart() const;
    // Column elements, made as they are first asked for; kept while the chart lives so their
    // identities stay stable (a column beyond the current count is not valid).
    mutable QList<QAccessible::Id> m_ids;
};

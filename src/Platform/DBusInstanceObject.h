#pragma once

#include <QDBusContext>
#include <QObject>

class DBusInstanceRegistry;

// The object a DBusInstanceRegistry exports; its generated adaptor calls these.
class DBusInstanceObject final : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    explicit DBusInstanceObject(DBusInstanceRegistry &registry);

public Q_SLOTS:
    void Activate();
    void Quit();

private:
    DBusInstanceRegistry &m_registry;
};

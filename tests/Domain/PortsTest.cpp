// The ports are interfaces only; what can break without an adapter is their observability:
// a property added without a NOTIFY signal would leave views showing stale values.
#include "Domain/ActivityService.h"
#include "Domain/ActivityStore.h"
#include "Domain/CalendarService.h"
#include "Domain/CallService.h"
#include "Domain/DeviceService.h"
#include "Domain/DictationService.h"
#include "Domain/MediaService.h"
#include "Domain/PreferencesService.h"
#include "Domain/SessionService.h"
#include "Domain/TodoService.h"

#include <QMetaProperty>
#include <QTest>

class PortsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyPropertyNotifies()
    {
        const QList<const QMetaObject *> ports{&ActivityService::staticMetaObject, &CalendarService::staticMetaObject,
                                               &DictationService::staticMetaObject, &SessionService::staticMetaObject,
                                               &TodoService::staticMetaObject, &PreferencesService::staticMetaObject};
        int properties = 0;
        for (const QMetaObject *port : ports) {
            for (int i = port->propertyOffset(); i < port->propertyCount(); ++i) {
                const QMetaProperty p = port->property(i);
                ++properties;
                QVERIFY2(p.hasNotifySignal(), qPrintable(QStringLiteral("%1::%2").arg(port->className(), p.name())));
                QVERIFY2(p.metaType().isValid(), p.name());
            }
        }
        QCOMPARE(properties, 6 + 4 + 1 + 1 + 8);
    }

    void preferencesAreWritable()
    {
        const QMetaObject &mo = PreferencesService::staticMetaObject;
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
            QVERIFY2(mo.property(i).isWritable(), mo.property(i).name());
    }
};

QTEST_GUILESS_MAIN(PortsTest)
#include "PortsTest.moc"

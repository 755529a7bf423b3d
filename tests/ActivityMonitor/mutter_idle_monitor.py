'''python3-dbusmock template: GNOME's idle monitor (org.gnome.Mutter.IdleMonitor).

The test sets the idle time with the mock method SetIdletime(milliseconds): idle watches whose
interval it reaches fire, and a drop (input) fires the user-active watches, which then go.
After the mock method InputWhileAddingActiveWatch(), the next AddUserActiveWatch sees input
before it answers: its watch fires ahead of the reply that names it.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.gnome.Mutter.IdleMonitor'
MAIN_OBJ = '/org/gnome/Mutter/IdleMonitor/Core'
MAIN_IFACE = 'org.gnome.Mutter.IdleMonitor'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.idletime = 0
    mock.watches = {}
    mock.next_watch = 1
    mock.input_while_adding = False


def add(self, interval):
    watch = self.next_watch
    self.next_watch += 1
    self.watches[watch] = interval
    return dbus.UInt32(watch)


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='t')
def GetIdletime(self):
    return dbus.UInt64(self.idletime)


@dbus.service.method(MAIN_IFACE, in_signature='t', out_signature='u')
def AddIdleWatch(self, interval):
    return add(self, int(interval))


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='u')
def AddUserActiveWatch(self):
    watch = add(self, None)
    if self.input_while_adding:
        self.input_while_adding = False
        SetIdletime(self, 0)
    return watch


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='')
def RemoveWatch(self, watch):
    self.watches.pop(int(watch), None)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def InputWhileAddingActiveWatch(self):
    self.input_while_adding = True


@dbus.service.method(MOCK_IFACE, in_signature='t', out_signature='')
def SetIdletime(self, milliseconds):
    before, self.idletime = self.idletime, int(milliseconds)
    for watch, interval in list(self.watches.items()):
        if interval is None and self.idletime < before:
            del self.watches[watch]
        elif interval is None or not before < interval <= self.idletime:
            continue
        self.EmitSignal(MAIN_IFACE, 'WatchFired', 'u', [dbus.UInt32(watch)])

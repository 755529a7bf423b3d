'''Keyrings as desktops run them, on the session bus of the environment, for the secret store's tests.

Usage: keyring_standin.py SERVER USER KIND...

Each KIND claims its bus name; SERVER and USER are the attributes of the one item a keyring that
holds something holds (the store's service and account). Once every name is claimed the script
prints "ready" and serves until it is terminated.

Secret Service kinds (org.freedesktop.secrets), answering the calls libsecret makes (the session
is plain: the Diffie-Hellman one is refused, as services that do not offer it refuse it):
  unlocked          one unlocked collection, the default, holding nothing; items can be made,
                    read and deleted
  locked            the default collection locked and holding the item, which searches list as
                    locked; every unlock prompt is dismissed (a keyring whose password the user
                    does not give)
  vault locked      a password manager whose database is locked: the default collection locked,
                    its items hidden until it is unlocked (searches find nothing); every unlock
                    prompt is dismissed
  vault closed      a password manager with no database open: no collections and no default;
                    making one asks with a prompt that is dismissed
  vault asking:N    a password manager whose database is locked and hides its items, and which
                    holds the answer to a search while its own unlock window is up: the user
                    unlocks it N seconds after the search
  access refused    one unlocked collection, the default, holding the item, which its owner
                    has not let this program read: searches list it as locked, and the prompt
                    that would let it be read is dismissed (the user said no); items this
                    program makes are its own
  failing           every call fails
KWallet kinds (org.kde.kwalletd5, KWallet's own interface):
  kwallet           the wallet opens, holding nothing; entries can be written, read and removed
  kwallet refused   opening the wallet is refused (its password dialog dismissed)
  kwallet forgetful the wallet opens, but writes fail (the wallet closed meanwhile) and keep
                    nothing
'''

import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE_IFACE = 'org.freedesktop.Secret.Service'
COLLECTION_IFACE = 'org.freedesktop.Secret.Collection'
ITEM_IFACE = 'org.freedesktop.Secret.Item'
PROMPT_IFACE = 'org.freedesktop.Secret.Prompt'
PROPERTIES_IFACE = 'org.freedesktop.DBus.Properties'
ROOT = '/org/freedesktop/secrets'
NO_OBJECT = dbus.ObjectPath('/')


class SecretError(dbus.DBusException):
    def __init__(self, name, message):
        super().__init__(message, name=name)


def failed():
    return SecretError('org.freedesktop.DBus.Error.Failed', 'the keyring failed')


class Properties(dbus.service.Object):
    '''An object with read-only properties of one interface.'''
    interface = ''

    def properties(self):
        return {}

    @dbus.service.method(PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        self.keyring.check()
        values = self.properties()
        if interface != self.interface or name not in values:
            raise SecretError('org.freedesktop.DBus.Error.UnknownProperty', name)
        return values[name]

    @dbus.service.method(PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        self.keyring.check()
        return self.properties() if interface == self.interface else {}


class Prompt(dbus.service.Object):
    '''A prompt the user dismisses.'''

    def __init__(self, keyring, path, result):
        super().__init__(keyring.bus, path)
        self.result = result

    @dbus.service.method(PROMPT_IFACE, in_signature='s', out_signature='')
    def Prompt(self, window_id):
        GLib.idle_add(self.dismiss)

    @dbus.service.method(PROMPT_IFACE, in_signature='', out_signature='')
    def Dismiss(self):
        GLib.idle_add(self.dismiss)

    @dbus.service.signal(PROMPT_IFACE, signature='bv')
    def Completed(self, dismissed, result):
        pass

    def dismiss(self):
        self.Completed(True, self.result)
        self.remove_from_connection()
        return False


class Item(Properties):
    interface = ITEM_IFACE

    def __init__(self, keyring, collection, path, attributes, secret):
        super().__init__(keyring.bus, path)
        self.keyring = keyring
        self.collection = collection
        self.path = dbus.ObjectPath(path)
        self.attributes = dict(attributes)
        self.secret = bytes(secret)
        self.refused = False  # the user did not let this program read it

    @property
    def locked(self):
        return self.collection.locked or self.refused

    def properties(self):
        return {'Locked': dbus.Boolean(self.locked),
                'Attributes': dbus.Dictionary(self.attributes, signature='ss'),
                'Label': dbus.String(self.attributes.get('server', '')),
                'Created': dbus.UInt64(0), 'Modified': dbus.UInt64(0)}

    def matches(self, attributes):
        return all(self.attributes.get(k) == v for k, v in attributes.items())

    @dbus.service.method(ITEM_IFACE, in_signature='', out_signature='o')
    def Delete(self):
        self.keyring.check()
        if self.locked:
            raise SecretError('org.freedesktop.Secret.Error.IsLocked', 'Cannot delete a locked item')
        self.collection.items.remove(self)
        self.remove_from_connection()
        return NO_OBJECT


class Collection(Properties):
    interface = COLLECTION_IFACE
    SUPPORTS_MULTIPLE_OBJECT_PATHS = True

    def __init__(self, keyring, name, locked, hides_when_locked):
        self.path = dbus.ObjectPath(ROOT + '/collection/' + name)
        super().__init__(keyring.bus, self.path)
        self.keyring = keyring
        self.locked = locked
        self.hides_when_locked = hides_when_locked
        self.items = []
        self.made = 0

    def add(self, attributes, secret):
        self.made += 1
        item = Item(self.keyring, self, '%s/%d' % (self.path, self.made), attributes, secret)
        self.items.append(item)
        return item

    def visible(self):
        return [] if self.locked and self.hides_when_locked else self.items

    def properties(self):
        return {'Items': dbus.Array([i.path for i in self.visible()], signature='o'),
                'Label': dbus.String(self.path.rsplit('/', 1)[-1]),
                'Locked': dbus.Boolean(self.locked),
                'Created': dbus.UInt64(0), 'Modified': dbus.UInt64(0)}

    @dbus.service.method(COLLECTION_IFACE, in_signature='a{sv}(oayays)b', out_signature='oo')
    def CreateItem(self, properties, secret, replace):
        self.keyring.check()
        if self.locked:
            raise SecretError('org.freedesktop.Secret.Error.IsLocked', 'Cannot create an item in a locked collection')
        attributes = properties.get(ITEM_IFACE + '.Attributes', {})
        if replace:
            for item in [i for i in self.items if i.attributes == dict(attributes)]:
                self.items.remove(item)
                item.remove_from_connection()
        return self.add(attributes, bytes(secret[2])).path, NO_OBJECT

    @dbus.service.method(COLLECTION_IFACE, in_signature='a{ss}', out_signature='ao')
    def SearchItems(self, attributes):
        self.keyring.check()
        return dbus.Array([i.path for i in self.visible() if i.matches(attributes)], signature='o')


class Keyring(Properties):
    '''org.freedesktop.Secret.Service over the collections of one kind.'''
    interface = SERVICE_IFACE

    def __init__(self, bus, kind, server, user):
        super().__init__(bus, ROOT)
        self.bus = bus
        self.keyring = self
        self.failing = kind == 'failing'
        self.collections = []
        self.default = None
        self.sessions = 0
        self.prompts = 0
        # Seconds after a search of a locked database that its unlock window is answered.
        self.answer_after = float(kind.split(':')[1]) if kind.startswith('vault asking:') else None
        kind = kind.split(':')[0]
        if kind in ('unlocked', 'locked', 'vault locked', 'vault asking', 'access refused'):
            locked = kind in ('locked', 'vault locked', 'vault asking')
            self.default = Collection(self, 'login', locked, kind.startswith('vault'))
            self.collections.append(self.default)
            # The default collection is reached through its alias too, as libsecret writes to it.
            self.default.add_to_connection(bus, ROOT + '/aliases/default')
            if kind != 'unlocked':
                item = self.default.add({'user': user, 'server': server, 'type': 'base64', 'xdg:schema': 'org.qt.keychain'},
                                        b'a2V5')
                item.refused = kind == 'access refused'

    def check(self):
        if self.failing:
            raise failed()

    def properties(self):
        return {'Collections': dbus.Array([c.path for c in self.collections], signature='o')}

    def prompt(self, result):
        self.prompts += 1
        return Prompt(self, '%s/prompt/p%d' % (ROOT, self.prompts), result)._object_path

    def items(self):
        return [i for c in self.collections for i in c.items]

    @dbus.service.method(SERVICE_IFACE, in_signature='sv', out_signature='vo')
    def OpenSession(self, algorithm, argument):
        self.check()
        if algorithm != 'plain':
            raise SecretError('org.freedesktop.DBus.Error.NotSupported', 'Algorithm %s is not supported' % algorithm)
        self.sessions += 1
        return dbus.String('', variant_level=1), dbus.ObjectPath('%s/session/s%d' % (ROOT, self.sessions))

    @dbus.service.method(SERVICE_IFACE, in_signature='a{sv}s', out_signature='oo')
    def CreateCollection(self, properties, alias):
        self.check()
        return NO_OBJECT, self.prompt(dbus.ObjectPath('/', variant_level=1))

    def found(self, attributes):
        found = [i for c in self.collections for i in c.visible() if i.matches(attributes)]
        return (dbus.Array([i.path for i in found if not i.locked], signature='o'),
                dbus.Array([i.path for i in found if i.locked], signature='o'))

    @dbus.service.method(SERVICE_IFACE, in_signature='a{ss}', out_signature='aoao',
                         async_callbacks=('reply', 'error'))
    def SearchItems(self, attributes, reply, error):
        self.check()
        if self.answer_after is not None and any(c.locked for c in self.collections):
            def unlocked():
                for c in self.collections:
                    c.locked = False
                reply(*self.found(attributes))
                return False
            GLib.timeout_add(int(self.answer_after * 1000), unlocked)
            return
        reply(*self.found(attributes))

    @dbus.service.method(SERVICE_IFACE, in_signature='ao', out_signature='aoo')
    def Unlock(self, objects):
        self.check()
        unlocked = [o for o in objects
                    if not any(o in (c.path, ROOT + '/aliases/default') and c.locked for c in self.collections)
                    and not any(o == i.path and i.locked for i in self.items())]
        if len(unlocked) == len(objects):
            return dbus.Array(unlocked, signature='o'), NO_OBJECT
        return dbus.Array(unlocked, signature='o'), self.prompt(dbus.Array([], signature='o', variant_level=1))

    @dbus.service.method(SERVICE_IFACE, in_signature='ao', out_signature='aoo')
    def Lock(self, objects):
        self.check()
        return dbus.Array(objects, signature='o'), NO_OBJECT

    @dbus.service.method(SERVICE_IFACE, in_signature='aoo', out_signature='a{o(oayays)}')
    def GetSecrets(self, items, session):
        self.check()
        return dbus.Dictionary({i.path: (session, dbus.ByteArray(b''), dbus.ByteArray(i.secret), 'text/plain')
                                for i in self.items() if i.path in items and not i.locked},
                               signature='o(oayays)')

    @dbus.service.method(SERVICE_IFACE, in_signature='s', out_signature='o')
    def ReadAlias(self, name):
        self.check()
        return self.default.path if name == 'default' and self.default else NO_OBJECT


KWALLET_IFACE = 'org.kde.KWallet'


class KWallet(dbus.service.Object):
    '''KWallet's own interface over one wallet, entries kept by (folder, key).'''
    handle = 7

    def __init__(self, bus, kind):
        super().__init__(bus, '/modules/kwalletd5')
        self.refused = kind == 'kwallet refused'
        self.forgetful = kind == 'kwallet forgetful'
        self.entries = {}

    @dbus.service.method(KWALLET_IFACE, in_signature='', out_signature='s')
    def networkWallet(self):
        return 'kdewallet'

    @dbus.service.method(KWALLET_IFACE, in_signature='', out_signature='s')
    def localWallet(self):
        return 'kdewallet'

    @dbus.service.method(KWALLET_IFACE, in_signature='sxs', out_signature='i')
    def open(self, wallet, window, appid):
        return -1 if self.refused else self.handle

    @dbus.service.method(KWALLET_IFACE, in_signature='isss', out_signature='i')
    def entryType(self, handle, folder, key, appid):
        return 2 if (folder, key) in self.entries else 0  # a stream, or unknown

    @dbus.service.method(KWALLET_IFACE, in_signature='isss', out_signature='ay')
    def readEntry(self, handle, folder, key, appid):
        return dbus.ByteArray(self.entries.get((folder, key), b''))

    @dbus.service.method(KWALLET_IFACE, in_signature='issays', out_signature='i')
    def writeEntry(self, handle, folder, key, value, appid):
        if self.forgetful:
            return -1
        self.entries[(folder, key)] = bytes(value)
        return 0

    @dbus.service.method(KWALLET_IFACE, in_signature='isss', out_signature='i')
    def removeEntry(self, handle, folder, key, appid):
        return 0 if self.entries.pop((folder, key), None) is not None else -3


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    server, user, kinds = sys.argv[1], sys.argv[2], sys.argv[3:]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    names = []
    for kind in kinds:
        if kind.startswith('kwallet'):
            names.append(dbus.service.BusName('org.kde.kwalletd5', bus))
            KWallet(bus, kind)
        else:
            names.append(dbus.service.BusName('org.freedesktop.secrets', bus))
            Keyring(bus, kind, server, user)
    print('ready', flush=True)
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()

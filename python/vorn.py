"""Drive the Vorn report generator from Python as a late-bound automation client.

    import vorn
    app = vorn.Application()                 # starts VornGen through the session bus
    app.Connect("Демо", "director", "director")
    report = app.VornMain.Report("Неоплаченные накладные")
    report.Params("OnDate").Value = datetime.datetime(2100, 1, 1)
    report.RunEx(3, 1, "/tmp/unpaid.pdf")
    app.Quit()

Members are looked up by name on the server, without regard to letter case. A
property without parameters is read when it is named; anything else is called.
Values: None = Empty (and Nothing when an object is expected), bool, int, float,
str, decimal.Decimal = Currency, datetime.datetime = Date, lists = arrays, vorn
objects = objects; vorn.NULL is Null. Errors arrive as vorn.VornError with the
server's (Russian) message.
"""
import datetime
import decimal

import dbus

SERVICE = "org.vorn.VornGen"
ROOT = "/org/vorn/VornGen"
FACTORY = "org.vorn.Automation.ClassFactory"
DISPATCH = "org.vorn.Automation.Dispatch"
APPLICATION = "VornGenApp.Application"

_INVOKE_GET = 2


class VornError(Exception):
    """A failed call: .name is the D-Bus error name, str() the server's message."""

    def __init__(self, name, message):
        super().__init__(message)
        self.name = name


class _Null:
    def __repr__(self):
        return "vorn.NULL"


NULL = _Null()


def _call(method, *args, **kw):
    try:
        return method(*args, **kw)
    except dbus.exceptions.DBusException as e:
        raise VornError(e.get_dbus_name(), e.get_dbus_message()) from None


def _tagged(tag, payload):
    return dbus.Struct((dbus.String(tag), payload), signature="sv")


def _to_dbus(value):
    """A Python value as the content of a D-Bus variant."""
    if value is None:
        return _tagged("Empty", dbus.String("", variant_level=1))
    if value is NULL:
        return _tagged("Null", dbus.String("", variant_level=1))
    if isinstance(value, Object):
        return dbus.ObjectPath(value._path)
    if isinstance(value, bool):
        return dbus.Boolean(value)
    if isinstance(value, int):
        return dbus.Int32(value) if -2**31 <= value < 2**31 else dbus.Int64(value)
    if isinstance(value, float):
        return dbus.Double(value)
    if isinstance(value, str):
        return dbus.String(value)
    if isinstance(value, decimal.Decimal):
        return _tagged("Currency", dbus.String(format(value, "f"), variant_level=1))
    if isinstance(value, datetime.datetime):
        return _tagged("Date", dbus.String(value.strftime("%Y-%m-%dT%H:%M:%S"), variant_level=1))
    if isinstance(value, datetime.date):
        return _tagged("Date", dbus.String(value.strftime("%Y-%m-%dT00:00:00"), variant_level=1))
    if isinstance(value, (list, tuple)):
        return dbus.Array([_to_dbus(v) for v in value], signature="v")
    raise TypeError("no automation type for %r" % (value,))


def _args(values):
    return dbus.Array([_to_dbus(v) for v in values], signature="v")


def _from_dbus(bus, value):
    if isinstance(value, dbus.ObjectPath):
        return Object(bus, str(value))
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, dbus.Struct):
        tag, payload = str(value[0]), value[1]
        if tag in ("Empty", "Nothing"):
            return None
        if tag == "Null":
            return NULL
        if tag == "Currency":
            return decimal.Decimal(str(payload))
        if tag == "Date":
            return datetime.datetime.strptime(str(payload), "%Y-%m-%dT%H:%M:%S")
        if tag == "Single":
            return float(payload)
        if tag == "Error":
            return VornError("org.vorn.Automation.Error", "error %d" % int(payload))
        raise VornError("org.vorn.Automation.Error", "unknown value tag " + tag)
    if isinstance(value, dbus.Array):
        return [_from_dbus(bus, v) for v in value]
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    return value


class _Method:
    def __init__(self, owner, name):
        self._owner, self._name = owner, name

    def __call__(self, *args):
        return self._owner._invoke("Call", self._name, args)


class Object:
    """One automation object of the server; released when Python drops it."""

    def __init__(self, bus, path):
        d = self.__dict__
        d["_bus"], d["_path"] = bus, path
        d["_iface"] = dbus.Interface(bus.get_object(SERVICE, path, introspect=False), DISPATCH)
        d["_released"] = False

    def _invoke(self, kind, name, args, value=None):
        method = getattr(self._iface, kind)
        if kind == "Put":
            return _call(method, name, _args(args), _to_dbus(value), signature="savv")
        return _from_dbus(self._bus, _call(method, name, _args(args), signature="sav"))

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        kinds, required = _call(self._iface.Describe, name)
        if kinds & _INVOKE_GET and required == 0:
            return self._invoke("Get", name, ())
        return _Method(self, name)

    def __setattr__(self, name, value):
        self._invoke("Put", name, (), value)

    def __call__(self, *args):
        """The default member: coll(1), coll("name")."""
        return self._invoke("Call", "", args)

    def __getitem__(self, index):
        return self._invoke("Call", "", (index,))

    def __iter__(self):
        return iter([_from_dbus(self._bus, v) for v in _call(self._iface.Enumerate)])

    def __repr__(self):
        return "<vorn %s %s>" % (self.TypeName(), self._path)

    def TypeName(self):
        return str(_call(self._iface.TypeName))

    def Release(self):
        """Gives the server's object back now instead of when Python drops it."""
        if not self._released:
            self.__dict__["_released"] = True
            _call(self._iface.Release)

    def __del__(self):
        try:
            self.Release()
        except Exception:
            pass


def Application(bus=None):
    """A new Application object; the bus starts the program when it is not running."""
    bus = bus or dbus.SessionBus()
    factory = dbus.Interface(bus.get_object(SERVICE, ROOT, introspect=False), FACTORY)
    return Object(bus, str(_call(factory.CreateObject, APPLICATION)))

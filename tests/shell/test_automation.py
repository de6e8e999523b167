"""The automation server on a private D-Bus session bus, driven by the Python client.

Each bus gets its own data directory: the program registers itself there (the
activation file and the type libraries), and the bus daemon starts it from there
in automation mode. A demo catalogue in SQLite (and in PostgreSQL when the test
cluster's VORN_PG_* variables are set) is reached through a VornConn.ini profile.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

SOURCE = os.environ.get("VORN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.environ.get("VORN_BINARY_DIR", os.path.join(SOURCE, "build"))
sys.path.insert(0, os.path.join(SOURCE, "python"))

import dbus  # noqa: E402
import vorn  # noqa: E402

REPORT = "Неоплаченные накладные"


def pg_available():
    return bool(os.environ.get("VORN_PG_PORT"))


class Server:
    """A copy of the program with its files, its own data home and a bus daemon."""

    def __init__(self, root, with_tlb=True, ini=""):
        self.root = root
        self.bin = os.path.join(root, "bin")
        os.makedirs(self.bin)
        shutil.copy2(os.path.join(BINARY, "bin", "VornGen"), self.bin)
        if with_tlb:
            for f in ("VornGen.tlb", "scrrun.tlb"):
                shutil.copy2(os.path.join(BINARY, "bin", f), self.bin)
        with open(os.path.join(self.bin, "VornConn.ini"), "w", encoding="utf-8") as f:
            f.write(ini)
        self.env = dict(os.environ)
        self.env.update({
            "XDG_DATA_HOME": os.path.join(root, "data"),
            "XDG_DATA_DIRS": os.path.join(root, "sysdata"),
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "QT_QPA_PLATFORM": "offscreen",
            "LANG": "ru_RU.UTF-8",
        })
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.program = os.path.join(self.bin, "VornGen")
        self.daemon = None
        self.log = os.path.join(root, "bus.log")

    def register(self, *keys):
        return subprocess.run([self.program] + list(keys), env=self.env, capture_output=True, text=True, timeout=60)

    def start_bus(self):
        self.logf = open(self.log, "w")
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       env=self.env, stdout=subprocess.PIPE, stderr=self.logf, text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        return self.connect()

    def connect(self):
        return dbus.bus.BusConnection(self.address)

    def stop(self):
        if self.daemon:
            # the program ends with the bus it serves
            self.daemon.terminate()
            self.daemon.wait(10)
            self.daemon.stdout.close()
            self.logf.close()

    def log_text(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()


def has_owner(bus):
    return bool(bus.name_has_owner(vorn.SERVICE))


def wait_until(cond, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        if cond():
            return True
        time.sleep(0.1)
    return cond()


def sqlite_profile(root, cleanups):
    db = os.path.join(root, "demo.db")
    subprocess.run([os.path.join(BINARY, "bin", "vorncatalogue"), "--driver", "SQLITE", "--database", db, "--demo"],
                   check=True, capture_output=True)
    return "[Connections]\nДемо=Демо\nВторой=Второй\n[Демо]\nDriver=SQLITE\nDATABASE NAME=%s\n" \
           "[Второй]\nDriver=SQLITE\nDATABASE NAME=%s\n" % (db, db), ("director", "director")


def drop_pg_database(name):
    env = dict(os.environ, PGPASSWORD=os.environ["VORN_PG_PASSWORD"])
    subprocess.run(["psql", "-h", os.environ["VORN_PG_HOST"], "-p", os.environ["VORN_PG_PORT"], "-U",
                    os.environ["VORN_PG_USER"], "-d", "postgres", "-c", "drop database if exists " + name + " with (force)"],
                   env=env, capture_output=True)


def pg_profile(root, cleanups):
    name = "vorn_auto_" + os.path.basename(root).lower().replace("-", "_").replace(".", "_")
    server = "%s:%s" % (os.environ["VORN_PG_HOST"], os.environ["VORN_PG_PORT"])
    user, password = os.environ["VORN_PG_USER"], os.environ["VORN_PG_PASSWORD"]
    cleanups.append(lambda: drop_pg_database(name))
    subprocess.run([os.path.join(BINARY, "bin", "vorncatalogue"), "--driver", "POSTGRESQL", "--server", server,
                    "--user", user, "--password", password, "--database", name, "--demo"], check=True, capture_output=True)
    return "[Connections]\nДемо=Демо\nВторой=Второй\n[Демо]\nDriver=POSTGRESQL\nSERVER NAME=%s\nDATABASE NAME=%s\n" \
           "[Второй]\nDriver=POSTGRESQL\nSERVER NAME=%s\nDATABASE NAME=%s\n" % (server, name, server, name), (user, password)


class RegistrationTest(unittest.TestCase):
    def test_register_and_unregister(self):
        with tempfile.TemporaryDirectory() as root:
            s = Server(root)
            r = s.register("/RegServer")
            self.assertEqual(r.returncode, 0, r.stderr)
            service = os.path.join(root, "data", "dbus-1", "services", "org.vorn.VornGen.service")
            with open(service, encoding="utf-8") as f:
                text = f.read()
            self.assertEqual(text, '[D-BUS Service]\nName=org.vorn.VornGen\nExec="%s" -Automation\n' % s.program)
            typelibs = sorted(os.listdir(os.path.join(root, "data", "vorn", "TypeLib")))
            self.assertEqual(typelibs, ["{420B2830-E718-11CF-893D-00A0C9054228}_1.0.typelib",
                                        "{93307748-0A1E-11D3-992E-00C0DFE97D5A}_1.0.typelib"])
            with open(os.path.join(root, "data", "vorn", "TypeLib", typelibs[1]), encoding="utf-8") as f:
                self.assertIn("win32=%s\n" % os.path.join(s.bin, "VornGen.tlb"), f.read())
            r = s.register("-unregserver")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertFalse(os.path.exists(service))
            self.assertEqual(os.listdir(os.path.join(root, "data", "vorn", "TypeLib")), [])


class AutomationTest(unittest.TestCase):
    """One program started by the bus serves the object model (SQLite, then PostgreSQL)."""

    backends = [("SQLITE", sqlite_profile)] + ([("POSTGRESQL", pg_profile)] if pg_available() else [])

    def server(self, profile, **kw):
        root = tempfile.mkdtemp(prefix="vorn-auto-")
        self.addCleanup(shutil.rmtree, root, True)
        cleanups = []
        ini, login = profile(root, cleanups) if profile else ("", ("", ""))
        for c in cleanups:
            self.addCleanup(c)
        s = Server(root, ini=ini, **kw)
        self.assertEqual(s.register("/RegServer").returncode, 0)
        bus = s.start_bus()
        self.addCleanup(s.stop)
        return s, bus, login

    def test_connect_twice_and_run_report(self):
        for driver, profile in self.backends:
            with self.subTest(driver=driver):
                s, bus, (user, password) = self.server(profile)
                app = vorn.Application(bus)
                self.assertTrue(has_owner(bus))
                self.assertEqual(app.ConnectionName, "")
                self.assertIs(app.IsConnected, False)
                # a wrong password: the failure is shown (without holding the call), the
                # connection stays closed and the client learns it from IsConnected
                log_before = len(s.log_text())
                self.assertIsNone(app.Connect("Демо", user, password + "-wrong"))
                self.assertIs(app.IsConnected, False)
                self.assertEqual(app.ConnectionName, "")
                self.assertTrue(wait_until(lambda: len(s.log_text()) > log_before))
                self.assertIsNone(app.Connect("Демо", user, password))
                self.assertIs(app.IsConnected, True)
                self.assertEqual(app.ConnectionName, "Демо")
                # a second Connect, even to another profile, does nothing while connected
                app.Connect("Второй", user, password)
                self.assertEqual(app.ConnectionName, "Демо")
                # a second Application object sees the same program
                other = vorn.Application(bus)
                self.assertEqual(other.ConnectionName, "Демо")

                report = app.VornMain.Report(REPORT)
                self.assertEqual(report.Name, REPORT)
                self.assertEqual(report.Params("OnDate").Label, "На дату")
                report.Params("OnDate").Value = datetime.datetime(2100, 1, 1)
                self.assertEqual(report.Params(1).Value, datetime.datetime(2100, 1, 1))
                self.assertEqual([p.Name for p in report.Params], ["OnDate"])
                pdf = os.path.join(s.root, "unpaid.pdf")
                report.RunEx(3, 1, pdf)
                text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
                self.assertIn(REPORT, text)

    def test_bad_calls_are_errors(self):
        s, bus, _ = self.server(None)
        app = vorn.Application(bus)
        raw = dbus.Interface(bus.get_object(vorn.SERVICE, app._path, introspect=False), vorn.DISPATCH)
        cases = [
            # (call, expected D-Bus error name, expected text)
            (lambda: raw.Call("Nope'; drop table VornForm; --", dbus.Array([], signature="v")),
             "org.vorn.Automation.Error", "Объект не поддерживает это свойство или метод: 'Nope'; drop table VornForm; --'"),
            (lambda: raw.Call(dbus.Int32(5), dbus.Array([], signature="v")),
             "org.freedesktop.DBus.Error.InvalidArgs", "Неверный вызов: Call(iav)"),
            (lambda: raw.Get("IsConnected", dbus.Array([dbus.Dictionary({"a": 1}, signature="si")], signature="v")),
             "org.vorn.Automation.Error", "Несоответствие типа"),
            (lambda: raw.Call("Connect", dbus.Array([dbus.String("x")], signature="v")),
             "org.vorn.Automation.Error", "Неправильное число аргументов или недопустимое присвоение значения свойства"),
            (lambda: raw.Call("Connect", dbus.Array([dbus.ObjectPath("/org/vorn/VornGen/objects/999"), "a", "b"],
                                                    signature="v")),
             "org.vorn.Automation.Error", "Требуется объект"),
            (lambda: raw.Get("IsConnected", dbus.Array([dbus.UInt64(2**63)], signature="v")),
             "org.vorn.Automation.Error", "Переполнение"),
            (lambda: dbus.Interface(bus.get_object(vorn.SERVICE, "/org/vorn/VornGen/objects/999", introspect=False),
                                    vorn.DISPATCH).Release(),
             "org.freedesktop.DBus.Error.UnknownObject", "Объект не существует или уже освобождён: /org/vorn/VornGen/objects/999"),
            (lambda: dbus.Interface(bus.get_object(vorn.SERVICE, vorn.ROOT, introspect=False), vorn.FACTORY)
             .CreateObject("Excel.Application"),
             "org.vorn.Automation.Error", "Класс не зарегистрирован: Excel.Application"),
        ]
        for call, name, message in cases:
            with self.assertRaises(dbus.exceptions.DBusException) as e:
                call()
            self.assertEqual((e.exception.get_dbus_name(), e.exception.get_dbus_message()), (name, message))
        # an object of one client is not another client's
        stranger = s.connect()
        with self.assertRaises(dbus.exceptions.DBusException) as e:
            dbus.Interface(stranger.get_object(vorn.SERVICE, app._path, introspect=False), vorn.DISPATCH).TypeName()
        self.assertEqual(e.exception.get_dbus_name(), "org.freedesktop.DBus.Error.UnknownObject")
        # introspection shows a client its own objects' interface only
        def introspect(conn, path):
            return dbus.Interface(conn.get_object(vorn.SERVICE, path, introspect=False),
                                  "org.freedesktop.DBus.Introspectable").Introspect()
        self.assertIn('<interface name="org.vorn.Automation.Dispatch">', introspect(bus, app._path))
        self.assertIn('<interface name="org.vorn.Automation.ClassFactory">', introspect(stranger, vorn.ROOT))
        self.assertNotIn("org.vorn.Automation.Dispatch", introspect(stranger, app._path))
        # the program is still there and answers
        self.assertIs(app.IsConnected, False)

    def test_quit_ends_only_after_the_last_client(self):
        s, bus, _ = self.server(None)
        # without Quit the program stays when its last object goes
        app = vorn.Application(bus)
        app.Release()
        time.sleep(1.0)
        self.assertTrue(has_owner(bus))
        # Quit while another client holds an object: the program waits for it
        second = s.connect()
        kept = vorn.Application(second)
        app = vorn.Application(bus)
        app.Quit()
        app.Release()
        time.sleep(1.0)
        self.assertTrue(has_owner(bus))
        kept.Release()
        self.assertTrue(wait_until(lambda: not has_owner(bus)))

    def test_client_that_leaves_without_releasing(self):
        s, bus, _ = self.server(None)
        self.assertEqual(vorn.Application(bus).TypeName(), "Application")   # starts the program
        script = textwrap.dedent("""
            import os, sys
            sys.path.insert(0, %r)
            import dbus, vorn
            app = vorn.Application(dbus.bus.BusConnection(%r))
            main = app.VornMain
            app.Quit()
            os._exit(0)   # no Release for either object
        """ % (os.path.join(SOURCE, "python"), s.address))
        r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(wait_until(lambda: not has_owner(bus)))

    def test_missing_vorngen_tlb(self):
        s, bus, (user, password) = self.server(sqlite_profile, with_tlb=False)
        app = vorn.Application(bus)
        self.assertTrue(wait_until(lambda: "Не могу найти VornGen.tlb !" in s.log_text()))
        app.Connect("Демо", user, password)
        self.assertIs(app.IsConnected, True)
        self.assertEqual(app.ConnectionName, "Демо")
        with self.assertRaises(vorn.VornError) as e:
            app.VornMain
        self.assertEqual(str(e.exception), "Не могу найти VornGen.tlb !")
        app.Quit()
        app.Release()
        self.assertTrue(wait_until(lambda: not has_owner(bus)))


if __name__ == "__main__":
    unittest.main(verbosity=2)

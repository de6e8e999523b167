// The generic D-Bus export of dispatch objects. Every message is checked against
// the interface before anything runs: member names and arguments are the client's
// data, looked up and converted, never trusted.
#include "platform/dbus/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/dbus/DBusVariant.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace vorn::dbus {

namespace {

const QString kNoObjectText = QStringLiteral("Объект не существует или уже освобождён: ");
const QString kBadCallText = QStringLiteral("Неверный вызов: ");
const QString kNoClassText = QStringLiteral("Класс не зарегистрирован: ");

// A failed call: the message becomes the D-Bus error's text.
struct CallFailure {
    QString name;
    QString text;
};

const char *const kFactoryXml =
    "  <interface name=\"org.vorn.Automation.ClassFactory\">\n"
    "    <method name=\"CreateObject\">\n"
    "      <arg name=\"className\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n";

const char *const kDispatchXml =
    "  <interface name=\"org.vorn.Automation.Dispatch\">\n"
    "    <method name=\"Get\">\n"
    "      <arg name=\"member\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
    "      <arg name=\"result\" type=\"v\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Put\">\n"
    "      <arg name=\"member\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
    "    </method>\n"
    "    <method name=\"Call\">\n"
    "      <arg name=\"member\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
    "      <arg name=\"result\" type=\"v\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Enumerate\">\n"
    "      <arg name=\"items\" type=\"av\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Describe\">\n"
    "      <arg name=\"member\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"kinds\" type=\"i\" direction=\"out\"/>\n"
    "      <arg name=\"requiredArgs\" type=\"i\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"TypeName\">\n"
    "      <arg name=\"name\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Release\"/>\n"
    "  </interface>\n";

} // namespace

class AutomationBus::Handler : public QDBusVirtualObject
{
public:
    explicit Handler(AutomationBus *bus) : QDBusVirtualObject(bus), m_bus(bus) {}
    QString introspect(const QString &path) const override { return m_bus->introspect(path); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        return m_bus->handleMessage(message, connection);
    }

private:
    AutomationBus *m_bus;
};

AutomationBus::AutomationBus(const QDBusConnection &connection, const QString &rootPath, QObject *parent)
    : QObject(parent), m_connection(connection), m_root(rootPath), m_handler(new Handler(this)),
      m_watcher(new QDBusServiceWatcher(this))
{
    m_watcher->setConnection(m_connection);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &AutomationBus::clientGone);
}

AutomationBus::~AutomationBus()
{
    m_connection.unregisterObject(m_root, QDBusConnection::UnregisterTree);
}

void AutomationBus::registerClass(const QString &name, Factory factory) { m_classes.insert(name.toLower(), std::move(factory)); }

bool AutomationBus::exportRoot()
{
    return m_connection.registerVirtualObject(m_root, m_handler, QDBusConnection::SubPath);
}

bool AutomationBus::requestName(const QString &serviceName)
{
    QDBusConnectionInterface *bus = m_connection.interface();
    if (!bus)
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> r =
        bus->registerService(serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    return r.isValid() && r.value() == QDBusConnectionInterface::ServiceRegistered;
}

int AutomationBus::clientCount() const { return m_watcher->watchedServices().size(); }

QString AutomationBus::introspect(const QString &path) const
{
    if (path == m_root)
        return QString::fromLatin1(kFactoryXml);
    if (m_objects.contains(path))
        return QString::fromLatin1(kDispatchXml);
    return QString();
}

QString AutomationBus::exportFor(DispatchObject *object, const QString &owner)
{
    const auto key = qMakePair(owner, static_cast<const void *>(object));
    auto it = m_paths.constFind(key);
    if (it != m_paths.constEnd()) {
        ++m_objects[*it].handouts;
        return *it;
    }
    const QString path = m_root + QStringLiteral("/objects/") + QString::number(m_nextId++);
    const bool firstOfOwner = !m_watcher->watchedServices().contains(owner);
    m_objects.insert(path, Exported{ObjectPtr<DispatchObject>(object), owner, 1});
    m_paths.insert(key, path);
    if (firstOfOwner)
        m_watcher->addWatchedService(owner);
    return path;
}

DispatchObject *AutomationBus::resolve(const QString &path, const QString &owner) const
{
    auto it = m_objects.constFind(path);
    return it != m_objects.constEnd() && it->owner == owner ? it->object.get() : nullptr;
}

void AutomationBus::releasePath(const QString &path, bool all)
{
    auto it = m_objects.find(path);
    if (it == m_objects.end())
        return;
    if (!all && --it->handouts > 0)
        return;
    // the object may release further objects as it goes: take it out of the tables first
    ObjectPtr<DispatchObject> object = it->object;
    const QString owner = it->owner;
    m_paths.remove(qMakePair(owner, static_cast<const void *>(object.get())));
    m_objects.erase(it);
    bool ownerHasMore = false;
    for (const Exported &e : std::as_const(m_objects))
        if (e.owner == owner) {
            ownerHasMore = true;
            break;
        }
    if (!ownerHasMore)
        m_watcher->removeWatchedService(owner);
    object = ObjectPtr<DispatchObject>();
    if (m_objects.isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (m_objects.isEmpty())
                Q_EMIT lastObjectReleased();
        });
}

void AutomationBus::clientGone(const QString &owner)
{
    QStringList paths;
    for (auto it = m_objects.constBegin(); it != m_objects.constEnd(); ++it)
        if (it->owner == owner)
            paths.append(it.key());
    for (const QString &p : std::as_const(paths))
        releasePath(p, true);
}

bool AutomationBus::handleMessage(const QDBusMessage &msg, const QDBusConnection &connection)
{
    if (msg.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString owner = msg.service();
    const QString member = msg.member();
    const QString sig = msg.signature();
    const QVariantList in = msg.arguments();
    auto reply = [&](const QVariantList &out) {
        if (!msg.isReplyRequired())
            return;
        QDBusMessage r = msg.createReply();
        r.setArguments(out);
        connection.send(r);
    };
    auto fail = [&](const QString &name, const QString &text) {
        if (msg.isReplyRequired())
            connection.send(msg.createErrorReply(name, text));
    };
    const bool atRoot = msg.path() == m_root;
    const QString iface = msg.interface();
    if (iface == QLatin1String("org.freedesktop.DBus.Introspectable") && member == QLatin1String("Introspect")) {
        const QString body = atRoot || resolve(msg.path(), owner) ? introspect(msg.path()) : QString();
        reply({QVariant(QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                                       "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n"
                                       "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                                       "    <method name=\"Introspect\">\n"
                                       "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
                                       "    </method>\n  </interface>\n")
                        + body + QStringLiteral("</node>\n"))});
        return true;
    }
    if (!iface.isEmpty() && iface != (atRoot ? kFactoryInterface : kDispatchInterface)) {
        fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"), kBadCallText + iface);
        return true;
    }
    // the client's objects: what it passes in must be its own
    const ObjectResolver resolver = [this, owner](const QString &path) { return resolve(path, owner); };
    const ObjectExporter exporter = [this, owner](DispatchObject *o) { return QDBusObjectPath(exportFor(o, owner)); };

    try {
        if (atRoot) {
            if (member != QLatin1String("CreateObject") || sig != QLatin1String("s"))
                throw CallFailure{kInvalidArgsError, kBadCallText + member};
            const QString cls = in.at(0).toString();
            auto f = m_classes.constFind(cls.toLower());
            if (f == m_classes.constEnd())
                throw CallFailure{kAutomationError, kNoClassText + cls};
            ObjectPtr<DispatchObject> object((*f)());
            reply({QVariant::fromValue(QDBusObjectPath(exportFor(object.get(), owner)))});
            return true;
        }
        DispatchObject *object = resolve(msg.path(), owner);
        if (!object)
            throw CallFailure{QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), kNoObjectText + msg.path()};
        ObjectPtr<DispatchObject> keep(object);   // a member may release the client's hold
        if (member == QLatin1String("Release") && sig.isEmpty()) {
            reply({});
            releasePath(msg.path(), false);
            return true;
        }
        if (member == QLatin1String("TypeName") && sig.isEmpty()) {
            reply({QVariant(object->className())});
            return true;
        }
        if (member == QLatin1String("Describe") && sig == QLatin1String("s")) {
            const QString name = in.at(0).toString();
            const int id = name.isEmpty() ? DISPID_VALUE : object->memberId(name);
            if (id == DISPID_UNKNOWN)
                throw AutomationError(438, name);
            // without a declaration the kind is not known: callers call it
            const TypeInfo *ti = object->typeInfo();
            const MemberInfo *m = ti ? ti->member(id) : nullptr;
            reply({QVariant(m ? m->kinds : int(InvokeGet | InvokeMethod)), QVariant(m ? m->requiredArgs() : -1)});
            return true;
        }
        if (member == QLatin1String("Enumerate") && sig.isEmpty()) {
            Enumerator *e = enumeratorFor(Variant(object));
            ObjectPtr<Enumerator> hold(e);
            e->release();   // enumeratorFor's own reference; hold keeps it
            QVariantList items;
            Variant item;
            while (e->next(item))
                items.append(QVariant::fromValue(QDBusVariant(toDBus(item, exporter))));
            reply({QVariant(items)});
            return true;
        }
        int kind = 0;
        if (member == QLatin1String("Get") && sig == QLatin1String("sav"))
            kind = InvokeGet | InvokeMethod;
        else if (member == QLatin1String("Call") && sig == QLatin1String("sav"))
            kind = InvokeMethod | InvokeGet;
        else if (member == QLatin1String("Put") && sig == QLatin1String("savv"))
            kind = InvokePut;
        else
            throw CallFailure{kInvalidArgsError, kBadCallText + member + u'(' + sig + u')'};

        const QString name = in.at(0).toString();
        const int id = name.isEmpty() ? DISPID_VALUE : object->memberId(name);
        if (id == DISPID_UNKNOWN)
            throw AutomationError(438, name);
        QVector<Variant> args;
        const Variant list = fromDBus(in.at(1), resolver);
        if (list.isArray())
            for (int i = 0; i < list.rawArray()->count(); ++i)
                args.append(list.rawArray()->at(i));
        if (kind == InvokePut) {
            Variant value = fromDBus(in.at(2), resolver);
            if (value.isObject())
                kind = InvokePutRef;
            args.append(value);
        }
        CallArgs call{args.data(), int(args.size())};
        const Variant result = object->invoke(id, kind, call);
        if (kind == InvokePut || kind == InvokePutRef)
            reply({});
        else
            reply({QVariant::fromValue(QDBusVariant(toDBus(result, exporter)))});
    } catch (const CallFailure &f) {
        fail(f.name, f.text);
    } catch (const AutomationError &e) {
        fail(kAutomationError, e.fullDescription());
    } catch (const std::exception &e) {
        fail(kAutomationError, QString::fromUtf8(e.what()));
    }
    return true;
}

} // namespace vorn::dbus

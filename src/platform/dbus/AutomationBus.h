// The automation server on the D-Bus session bus. A class factory at the root path
// makes objects by class name; every object handed to a client gets a path of its
// own below the root and answers one generic late-bound interface (Get / Put / Call
// by member name, Describe, Enumerate, TypeName, Release). Objects belong to the client they were handed
// to and are released when it releases them or leaves the bus.
#pragma once
#include "platform/automation/Dispatch.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QObject>
#include <functional>

class QDBusServiceWatcher;

namespace vorn::dbus {

inline const QString kFactoryInterface = QStringLiteral("org.vorn.Automation.ClassFactory");
inline const QString kDispatchInterface = QStringLiteral("org.vorn.Automation.Dispatch");
// Error names: a failed member (the message is the automation error's description)
// and a call that does not fit the interface (wrong argument types, unknown path).
inline const QString kAutomationError = QStringLiteral("org.vorn.Automation.Error");
inline const QString kInvalidArgsError = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

class AutomationBus : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<DispatchObject *()>;   // a new object, no reference yet

    AutomationBus(const QDBusConnection &connection, const QString &rootPath, QObject *parent = nullptr);
    ~AutomationBus() override;

    // Class names are compared without regard to letter case.
    void registerClass(const QString &name, Factory factory);
    // Registers the root path and its subtree on the connection; false when taken.
    bool exportRoot();
    // Asks for the well-known name; false when another process holds it.
    bool requestName(const QString &serviceName);

    int objectCount() const { return int(m_objects.size()); }
    int clientCount() const;

Q_SIGNALS:
    // The last object held by any client was released (or its client left).
    void lastObjectReleased();

private:
    class Handler;
    friend class Handler;
    struct Exported {
        ObjectPtr<DispatchObject> object;   // the reference the client holds
        QString owner;                      // the client's unique bus name
        int handouts = 0;                   // times handed out; each is one Release
    };

    bool handleMessage(const QDBusMessage &msg, const QDBusConnection &connection);
    QString introspect(const QString &path) const;
    QString exportFor(DispatchObject *object, const QString &owner);
    DispatchObject *resolve(const QString &path, const QString &owner) const;
    void releasePath(const QString &path, bool all);
    void clientGone(const QString &owner);

    QDBusConnection m_connection;
    QString m_root;
    Handler *m_handler;
    QDBusServiceWatcher *m_watcher;
    QHash<QString, Factory> m_classes;                     // lower-case class name -> factory
    QHash<QString, Exported> m_objects;                    // path -> object
    QHash<QPair<QString, const void *>, QString> m_paths;  // (owner, identity) -> path
    quint64 m_nextId = 1;
};

} // namespace vorn::dbus

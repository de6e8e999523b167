// The automation class factory on D-Bus and the program's self-registration.
#include "shell/Impl_VornObjectFactory.h"
#include "platform/automation/TypeLibRegistration.h"
#include "platform/dbus/AutomationBus.h"
#include "scripting/VornGenLib.h"
#include "shell/Impl_Application.h"
#include "shell/frVornGenAppMDIMain.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace vorn;

QString VornActivationFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dbus-1/services/")
           + kVornServiceName + QStringLiteral(".service");
}

// The bus daemon splits Exec like a shell: the path is quoted, with its own
// quotes and backslashes escaped.
static QString quotedExec(const QString &path)
{
    QString p = path;
    p.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + p + u'"';
}

bool RegisterVornServer(bool unregister, QString *error)
{
    const QString service = VornActivationFilePath();
    // the runtime's library is described in a file made beside VornGen.tlb
    const QString vornTlb = FindVornGenTlb();
    const QString runtimeTlb = vornTlb.isEmpty() ? QString() : QFileInfo(vornTlb).absolutePath() + QStringLiteral("/scrrun.tlb");
    if (unregister) {
        if (QFileInfo::exists(service) && !QFile::remove(service)) {
            *error = service;
            return false;
        }
        TypeLibRegistry::unregisterLibrary(VornGenLibraryId(), 1, 0);
        TypeLibRegistry::unregisterLibrary(TypeLibraryRegistry::scriptingRuntimeId(), 1, 0);
        return true;
    }
    QDir().mkpath(QFileInfo(service).absolutePath());
    QSaveFile f(service);
    const QByteArray text = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 -Automation\n")
                                .arg(kVornServiceName, quotedExec(QCoreApplication::applicationFilePath()))
                                .toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        *error = service;
        return false;
    }
    for (const QString &path : {vornTlb, runtimeTlb}) {
        if (path.isEmpty())
            continue;
        if (std::shared_ptr<TypeLibrary> lib = TypeLibrary::load(path))
            if (!TypeLibRegistry::registerLibrary(*lib, path, QFileInfo(path).absolutePath(), error))
                return false;
    }
    return true;
}

TVornObjectFactory::TVornObjectFactory(TfrmVornGenAppMDImain *main, bool startedByAutomation, QObject *parent)
    : QObject(parent), m_main(main), m_startedByAutomation(startedByAutomation)
{
}

bool TVornObjectFactory::Start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    m_bus = new dbus::AutomationBus(bus, kVornRootPath, this);
    const auto make = []() -> DispatchObject * { return new TApplication(); };
    m_bus->registerClass(kVornApplicationClass, make);
    m_bus->registerClass(QStringLiteral("Application"), make);
    connect(m_bus, &dbus::AutomationBus::lastObjectReleased, this, &TVornObjectFactory::lastObjectReleased);
    if (!m_bus->exportRoot())
        return false;
    return m_bus->requestName(kVornServiceName);
}

void TVornObjectFactory::lastObjectReleased()
{
    // a program the user started goes on; one the bus started ends after Quit
    if (m_startedByAutomation && m_main && m_main->QuitRequested()) {
        m_main->close();
        QCoreApplication::quit();
    }
}

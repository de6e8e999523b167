// The class factory of the automation server: the Application class exported on the
// D-Bus session bus, the program's registration (the activation file and the type
// libraries) and the end of a program the automation system started.
#pragma once
#include <QObject>
#include <QString>

namespace vorn::dbus {
class AutomationBus;
}
class TfrmVornGenAppMDImain;

// The bus name, the factory's object path and the class name clients create.
inline const QString kVornServiceName = QStringLiteral("org.vorn.VornGen");
inline const QString kVornRootPath = QStringLiteral("/org/vorn/VornGen");
inline const QString kVornApplicationClass = QStringLiteral("VornGenApp.Application");

// The D-Bus activation file: $XDG_DATA_HOME/dbus-1/services/org.vorn.VornGen.service.
QString VornActivationFilePath();
// Registers (or removes) the activation file for this executable and the type
// libraries found beside it or in the system directory. false with *error set when
// a file cannot be written.
bool RegisterVornServer(bool unregister, QString *error);

class TVornObjectFactory : public QObject
{
    Q_OBJECT
public:
    TVornObjectFactory(TfrmVornGenAppMDImain *main, bool startedByAutomation, QObject *parent = nullptr);
    // Exports the factory on the session bus and takes the bus name; false when no
    // session bus is there or another program serves the name.
    bool Start();
    vorn::dbus::AutomationBus *Bus() const { return m_bus; }

private:
    void lastObjectReleased();

    TfrmVornGenAppMDImain *m_main;
    bool m_startedByAutomation;
    vorn::dbus::AutomationBus *m_bus = nullptr;
};

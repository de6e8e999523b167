// The automation server's Application object (IApplication): connects the program to
// a catalogue through a saved profile, tells whether it is connected, hands out the
// object-model root and asks the program to end once its clients are gone.
#pragma once
#include "scripting/Impl_VornCollection.h"

#include <QUuid>

class TVornMain;

// The embedded library "VornGenApp Library" and its identifiers.
QUuid VornGenAppLibraryId();     // {474E6E82-1802-11D3-992E-00C0DFE97D5A}
QUuid ApplicationClassId();      // {474E6E85-1802-11D3-992E-00C0DFE97D5A}

class TApplication : public TVornObject
{
public:
    TApplication();
    ~TApplication() override;
    static const vorn::TypeInfo *staticTypeInfo();
    const vorn::TypeInfo *typeInfo() const override { return staticTypeInfo(); }
    QString className() const override { return QStringLiteral("Application"); }

    void Connect(const QString &connectionName, const QString &login, const QString &password);
    void Quit();
    bool IsConnected() const;
    QString ConnectionName() const;
    vorn::Variant VornMain();

private:
    vorn::ObjectPtr<TVornMain> m_root;   // made with the object, lives as long as it
    bool m_typeLibLoaded = false;        // VornGen.tlb was found when the object was made
};

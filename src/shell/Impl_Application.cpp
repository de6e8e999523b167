// The Application object: its declaration (dispatch ids 1-5 as the embedded type
// library states them) and its members over the main window and its connection.
#include "shell/Impl_Application.h"
#include "scripting/Impl_VornMain.h"
#include "scripting/VornGenLib.h"
#include "shell/frVornGenAppMDIMain.h"

using namespace vorn;

QUuid VornGenAppLibraryId() { return QUuid(QStringLiteral("{474E6E82-1802-11D3-992E-00C0DFE97D5A}")); }
QUuid ApplicationClassId() { return QUuid(QStringLiteral("{474E6E85-1802-11D3-992E-00C0DFE97D5A}")); }

static TfrmVornGenAppMDImain *mainWindow()
{
    TfrmVornGenAppMDImain *w = frmVornGenAppMDImain();
    if (!w)
        RaiseVornError(VornObjectGoneText());
    return w;
}

TApplication::TApplication() : m_root(new TVornMain())
{
    m_typeLibLoaded = LoadVornGenTlb();
}

TApplication::~TApplication() = default;

const TypeInfo *TApplication::staticTypeInfo()
{
    static TypeInfo *ti = [] {
        auto *t = new TypeInfo(QStringLiteral("IApplication"), QUuid(QStringLiteral("{474E6E83-1802-11D3-992E-00C0DFE97D5A}")),
                               QStringLiteral("Dispatch interface for VornGenApplication Object"));
        using A = TApplication;
        TypeBuilder<A>(t)
            .method(QStringLiteral("Connect"), 1,
                    {ParamInfo(QStringLiteral("ConnectionName"), VarType::String), ParamInfo(QStringLiteral("Login"), VarType::String),
                     ParamInfo(QStringLiteral("Password"), VarType::String)},
                    VarType::Empty,
                    [](A &a, CallArgs &c) {
                        a.Connect(c[0].toString(), c[1].toString(), c[2].toString());
                        return Variant();
                    },
                    QStringLiteral("Login to database "))
            .method(QStringLiteral("Quit"), 2, {}, VarType::Empty,
                    [](A &a, CallArgs &) {
                        a.Quit();
                        return Variant();
                    },
                    QStringLiteral("Quit application"))
            .property(QStringLiteral("IsConnected"), 3, {}, VarType::Boolean, [](A &a, CallArgs &) { return Variant(a.IsConnected()); })
            .property(QStringLiteral("ConnectionName"), 4, {}, VarType::String,
                      [](A &a, CallArgs &) { return Variant(a.ConnectionName()); })
            .property(QStringLiteral("VornMain"), 5, {}, VarType::Object, [](A &a, CallArgs &) { return a.VornMain(); });
        return t;
    }();
    return ti;
}

void TApplication::Connect(const QString &connectionName, const QString &login, const QString &password)
{
    TfrmVornGenAppMDImain *w = mainWindow();
    if (w->IsConnected())
        return;
    // a failure is shown by the profile connect itself; the client sees IsConnected
    if (w->Services()->ConnectFromProfile(connectionName, login, password)) {
        w->SetConnectionName(connectionName);
        w->OnAfterConnect();
    }
}

void TApplication::Quit() { mainWindow()->SetQuitRequested(true); }

bool TApplication::IsConnected() const { return mainWindow()->IsConnected(); }

QString TApplication::ConnectionName() const { return mainWindow()->ConnectionName(); }

Variant TApplication::VornMain()
{
    // without the object model's type library the object model is not offered
    if (!m_typeLibLoaded)
        RaiseVornError(QStringLiteral("Не могу найти VornGen.tlb !"));
    return Variant(static_cast<DispatchObject *>(m_root.get()));
}

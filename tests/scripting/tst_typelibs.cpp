// Type-library references: the registry walk, the reference list from settings and
// script headers, the references dialog's levels and what OK writes, and a run's
// engine getting the libraries its own header names. Registrations live in a data
// directory of the test's own (XDG_DATA_HOME), settings in its own config directory.
#include "../execution/run/RunTestUtil.h"
#include "platform/automation/TypeLibRegistration.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/SystemInfo.h"
#include "platform/data/MemoryTable.h"
#include "scripting/VornGenLib.h"
#include "scripting/VornTypeLibs.h"
#include "scripting/fVornActScpSite.h"
#include "scripting/fVornReferences.h"
#include "scripting/unAxBowser.h"
#include "scripting/fVornBrowser.h"
#include "catalogue/TreeReport.h"
#include "platform/report/ReportPages.h"
#include "platform/report/ReportPdf.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTextEdit>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QTextDocument>

using namespace runtest;
using namespace vorn;
using namespace vorn::report;

namespace {

const QUuid kTestLib(QStringLiteral("{6A1C0E11-2B3D-4E5F-8A9B-0C1D2E3F4A5B}"));
const QString kTestGuid = QStringLiteral("{6A1C0E11-2B3D-4E5F-8A9B-0C1D2E3F4A5B}");
const QUuid kUnregistered(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));

SettingsStore store() { return SettingsStore(sysinfo::executableBaseName()); }

// "name|GUID|major.minor|level" per entry of a list.
QStringList describe(const TReferTypeLibList &list)
{
    QStringList out;
    for (const TReferTypeLibItem &e : list)
        out << QStringLiteral("%1|%2|%3.%4|%5").arg(e.Name, GuidToText(e.Guid)).arg(e.Major).arg(e.Minor).arg(e.Level);
    return out;
}

void writeRegistration(const QString &name, const QString &text)
{
    QDir().mkpath(TypeLibRegistry::userDirectory());
    QFile f(TypeLibRegistry::userDirectory() + u'/' + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

} // namespace

class TstTypeLibs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void buildReferences_data();
    void buildReferences();
    void registeredLibraries();
    void dialogLevels_data() { DemoCatalogues::driverRows(); }
    void dialogLevels();
    void runGetsItsOwnHeader_data() { DemoCatalogues::driverRows(); }
    void runGetsItsOwnHeader();
    void browserTrees_data();
    void browserTrees();
    void browserWindow();
    void treePrintout_data();
    void treePrintout();

private:
    std::unique_ptr<Session> open(const QString &driver) { return m_demo.open(driver); }
    QTemporaryDir m_dir;
    DemoCatalogues m_demo;
};

void TstTypeLibs::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
    qputenv("XDG_DATA_DIRS", m_dir.filePath("sysdata").toUtf8());
    QCOMPARE(m_demo.create(m_dir.path()), QString());
    const QString bin = QCoreApplication::applicationDirPath();
    for (const QString &f : {QStringLiteral("VornGen.tlb"), QStringLiteral("scrrun.tlb")}) {
        auto lib = TypeLibrary::load(bin + u'/' + f);
        QVERIFY2(lib, qPrintable(f));
        QVERIFY(TypeLibRegistry::registerLibrary(*lib, bin + u'/' + f, bin));
    }
    // a library of constants of our own
    TypeLibrary test;
    test.name = QStringLiteral("TestLib");
    test.doc = QStringLiteral("Тестовая библиотека");
    test.id = kTestLib;
    test.enums = {{QStringLiteral("TestColors"), QString(), {{QStringLiteral("tcRed"), 7, {}}, {QStringLiteral("tcBlue"), 9, {}}}}};
    test.helpFile = QStringLiteral("test.hlp");
    // a creatable class over one interface, an interface of its own, one that VB hides
    auto widget = std::make_shared<TypeInfo>(QStringLiteral("IWidget"), QUuid(QStringLiteral("{6A1C0E12-0000-0000-0000-000000000001}")), QString());
    auto member = [](const QString &name, int id, int kinds, VarType result, QVector<ParamInfo> params = {}, const QString &doc = {}) {
        MemberInfo m;
        m.name = name; m.dispId = id; m.kinds = kinds; m.resultType = result; m.params = params; m.doc = doc;
        return m;
    };
    widget->add(member(QStringLiteral("Name"), 1, InvokeGet | InvokePut, VarType::String, {}, QStringLiteral("Имя")));
    widget->add(member(QStringLiteral("Count"), 2, InvokeGet, VarType::Long));
    widget->add(member(QStringLiteral("Paint"), 3, InvokeMethod, VarType::Empty,
                       {ParamInfo(QStringLiteral("Color"), VarType::Long), ParamInfo(QStringLiteral("p"), VarType::String, true, Variant(QStringLiteral("abc")))}));
    widget->add(member(QStringLiteral("Area"), 5, InvokeMethod, VarType::Double, {ParamInfo(QStringLiteral("Scale"), VarType::Variant, true)}));
    MemberInfo hidden = member(QStringLiteral("Secret"), 4, InvokeGet, VarType::Long);
    hidden.hidden = true;
    widget->add(hidden);
    widget->add(member(QStringLiteral("_NewEnum"), -4, InvokeGet, VarType::Object));
    auto helper = std::make_shared<TypeInfo>(QStringLiteral("IHelper"), QUuid(QStringLiteral("{6A1C0E12-0000-0000-0000-000000000002}")), QStringLiteral("Помощник"));
    helper->add(member(QStringLiteral("Help"), 1, InvokeMethod, VarType::String));
    helper->add(member(QStringLiteral("Apply"), 0, InvokePut, VarType::Boolean));
    auto under = std::make_shared<TypeInfo>(QStringLiteral("_Inner"), QUuid(QStringLiteral("{6A1C0E12-0000-0000-0000-000000000003}")), QString());
    under->add(member(QStringLiteral("Go"), 1, InvokeMethod, VarType::Empty));
    test.interfaces = {widget, helper, under};
    test.classes = {{QStringLiteral("Widget"), QUuid(QStringLiteral("{6A1C0E12-0000-0000-0000-000000000010}")), QStringLiteral("Test.Widget"), true,
                     QStringLiteral("IWidget"), QString()}};
    const QString path = m_dir.filePath("test.tlb");
    QVERIFY(test.save(path));
    QVERIFY(TypeLibRegistry::registerLibrary(test, path, m_dir.path()));
    // registered only for 64-bit use, hidden, and a second version of the test library
    writeRegistration("{22222222-0000-0000-0000-000000000001}_1.0.typelib",
                      "[TypeLib]\nId={22222222-0000-0000-0000-000000000001}\nVersion=1.0\nDescription=Только 64\nFLAGS=0\n[0]\nwin64=/x.tlb\n");
    writeRegistration("{22222222-0000-0000-0000-000000000002}_1.0.typelib",
                      "[TypeLib]\nId={22222222-0000-0000-0000-000000000002}\nVersion=1.0\nDescription=Скрытая\nFLAGS=4\n[409]\nwin32=/y.tlb\n");
    writeRegistration(kTestGuid + "_2.1.typelib",
                      "[TypeLib]\nId=" + kTestGuid + "\nVersion=2.1\nDescription=Тестовая библиотека 2\nflags=zz\n[0]\nwin32=/a.tlb\n[419]\nwin32=/b.tlb\n");
}

void TstTypeLibs::init()
{
    DropReferences();
    SettingsStore s = store();
    s.deleteKey(kScriptTypeLibsKey);
}

void TstTypeLibs::buildReferences_data()
{
    QTest::addColumn<QStringList>("settings");   // "name=data"
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");   // after the two built-in entries; "!" + message: raises
    const QString builtins;
    const QString ref = "' reference guid=" + kTestGuid + " version=1.0";
    QTest::newRow("nothing") << QStringList() << QString("MsgBox 1") << QStringList();
    QTest::newRow("settings") << QStringList({kTestGuid + "=1.0", kUnregistered.toString(QUuid::WithBraces) + "=1.0"})
                              << QString() << QStringList({"Тестовая библиотека|" + kTestGuid + "|1.0|1"});
    QTest::newRow("header") << QStringList() << ref + "\r\n'REFERENCE Guid = {6A1C0E11-2B3D-4E5F-8A9B-0C1D2E3F4A5B} VERSION=2.1.7\nMsgBox 1"
                            << QStringList({"Тестовая библиотека|" + kTestGuid + "|1.0|2", "Тестовая библиотека 2|" + kTestGuid + "|2.1|2"});
    QTest::newRow("first line not a reference") << QStringList() << "MsgBox 1\r\n" + ref << QStringList();
    QTest::newRow("unregistered reference skipped")
        << QStringList() << "' reference guid={11111111-2222-3333-4444-555555555555} version=1.0\n" + ref
        << QStringList({"Тестовая библиотека|" + kTestGuid + "|1.0|2"});
    QTest::newRow("version not a number") << QStringList() << "' reference guid=" + kTestGuid + " version=x.0"
                                          << QStringList();
    QTest::newRow("invalid identifier in settings") << QStringList({"{nonsense}=1.0"}) << QString()
                                                    << QStringList({"!Недопустимая строка с указанием класса: {nonsense}"});
    QTest::newRow("invalid identifier in header") << QStringList() << QString("' reference guid={6A1C0E11} version=1.0")
                                                  << QStringList({"!Недопустимая строка с указанием класса: {6A1C0E11}"});
}

// The list: built-in entries first, then the settings' libraries that are registered,
// then the header's reference lines up to the first line that is not one.
void TstTypeLibs::buildReferences()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    SettingsStore s = store();
    for (const QString &kv : settings)
        s.writeString(kScriptTypeLibsKey, kv.section(u'=', 0, 0), kv.section(u'=', 1));
    if (!expected.isEmpty() && expected[0].startsWith(u'!')) {
        try {
            BuildReferencesWith(s, script, "'");
            QFAIL("no error");
        } catch (const ETypeLibReference &e) {
            QCOMPARE(QString::fromStdString(e.what()), expected[0].mid(1));
        }
        QVERIFY(!ReferenceList());
        return;
    }
    BuildReferencesWith(s, script, "'");
    QVERIFY(ReferenceList());
    QCOMPARE(describe(*ReferenceList()),
             QStringList({"Внутренние объекты|{93307748-0A1E-11D3-992E-00C0DFE97D5A}|1.0|3",
                          "Active Scripting Run Time|{420B2830-E718-11CF-893D-00A0C9054228}|1.0|3"})
                 + expected);
    // built once: a second call with another text changes nothing
    BuildReferencesWith(s, "' reference guid=" + kTestGuid + " version=1.0", "'");
    QCOMPARE(ReferenceList()->size(), 2 + expected.size());
}

// Registered libraries: the 64-bit-only and the hidden one are left out; flags that
// do not read are 0, the last locale entry wins; levels come from the rebuilt list.
void TstTypeLibs::registeredLibraries()
{
    SettingsStore s = store();
    s.writeString(kScriptTypeLibsKey, kTestGuid, "2.1");
    TReferTypeLibList list;
    QCOMPARE(ListRegisteredTypeLibsWith(s, list, QString(), "'"), 0);
    QStringList got;
    for (const TReferTypeLibItem &e : list)
        got << QStringLiteral("%1|%2.%3|%4|%5|%6|%7").arg(e.Name).arg(e.Major).arg(e.Minor).arg(e.Flags).arg(e.Lcid).arg(e.Path).arg(e.Level);
    got.sort();
    const QString bin = QCoreApplication::applicationDirPath();
    QCOMPARE(got, QStringList({"Active Scripting Run Time|1.0|0|0|" + bin + "/scrrun.tlb|3",
                               "Внутренние объекты|1.0|0|0|" + bin + "/VornGen.tlb|3",
                               "Тестовая библиотека 2|2.1|0|1049|/b.tlb|1",
                               "Тестовая библиотека|1.0|0|0|" + m_dir.filePath("test.tlb") + "|0"}));
    QCOMPARE(ReferenceList()->size(), 3);
}

// The dialog on a VBScript record: built-in entries first, ticked for good; ticking
// a library makes it "Computer", choosing "Script" makes it 2, OK puts one reference
// line on top and posts; unticking it later and OK takes every such line out again.
void TstTypeLibs::dialogLevels()
{
    OPEN_SESSION();
    MemoryTable script;
    script.addFieldDef("ScriptText", ftMemo);
    script.addFieldDef("IdScrEng", ftInteger);
    script.createTable();
    script.loadRows({{QString("MsgBox 1"), 1}});
    script.first();
    const QString line = "' reference guid=" + kTestGuid + " version=1.0";
    int testRow = -1;
    {
        TfrmVornReferences dlg(nullptr, &script);
        QCOMPARE(dlg.windowTitle(), QString("Доступные библиотеки типов"));
        auto *libs = dlg.findChild<QListWidget *>("RxCheckListBoxLib");
        auto *levels = dlg.findChild<QListWidget *>("RxCheckListBoxLevel");
        QStringList shown;
        for (int i = 0; i < libs->count(); ++i)
            shown << libs->item(i)->text() + (libs->item(i)->checkState() == Qt::Checked ? " +" : "");
        QCOMPARE(shown, QStringList({"Active Scripting Run Time (ver.1.0) +", "Внутренние объекты (ver.1.0) +",
                                     "Тестовая библиотека (ver.1.0)", "Тестовая библиотека 2 (ver.2.1)"}));
        QCOMPARE(libs->currentRow(), 0);
        QCOMPARE(dlg.findChild<QPlainTextEdit *>("Memo1")->toPlainText(),
                 "Path : " + QCoreApplication::applicationDirPath() + "/scrrun.tlb\nGUID : {420B2830-E718-11CF-893D-00A0C9054228}\nlcid : 0");
        QCOMPARE(levels->item(1)->checkState(), Qt::Checked);   // "Internal"
        dlg.SetTicked(0, false);
        QCOMPARE(libs->item(0)->checkState(), Qt::Checked);
        testRow = 2;
        dlg.SetTicked(testRow, true);
        QCOMPARE(dlg.Entries()[testRow].NewLevel, int(rlComputer));
        QCOMPARE(levels->item(3)->text(), QString("Computer"));
        QCOMPARE(levels->item(3)->checkState(), Qt::Checked);
        // the level list's "Script" radio button, as a click leaves it
        levels->item(2)->setCheckState(Qt::Checked);
        QCOMPARE(dlg.Entries()[testRow].NewLevel, int(rlScript));
        QCOMPARE(levels->item(3)->checkState(), Qt::Unchecked);
        dlg.accept();
    }
    QCOMPARE(script.state(), DatasetState::Browse);
    QCOMPARE(script.fieldValue("ScriptText").toString(), line + "\r\nMsgBox 1");
    QVERIFY(!store().valueExists(kScriptTypeLibsKey, kTestGuid));
    QVERIFY(describe(*ReferenceList()).contains("Тестовая библиотека|" + kTestGuid + "|1.0|2"));

    // a second identical line in the header: unticking removes both
    script.edit();
    script.fieldByName("ScriptText")->setValue(line + "\r\n" + script.fieldValue("ScriptText").toString());
    script.post();
    {
        TfrmVornReferences dlg(nullptr, &script);
        QCOMPARE(dlg.Entries()[0].Name, QString("Active Scripting Run Time"));
        QCOMPARE(dlg.Entries()[2].Name, QString("Тестовая библиотека"));   // level 2 before level 0
        QCOMPARE(dlg.Entries()[2].Level, int(rlScript));
        dlg.SetTicked(2, false);
        QCOMPARE(dlg.Entries()[2].NewLevel, int(rlNotUse));
        dlg.accept();
    }
    QCOMPARE(script.fieldValue("ScriptText").toString(), QString("MsgBox 1\r\n"));
    QVERIFY(!describe(*ReferenceList()).join('\n').contains(kTestGuid));

    // ticked and left at "Computer": the settings value holds the version
    {
        TfrmVornReferences dlg(nullptr, &script);
        dlg.SetTicked(2, true);
        dlg.accept();
    }
    QCOMPARE(store().readString(kScriptTypeLibsKey, kTestGuid), QString("1.0"));
    QCOMPARE(script.fieldValue("ScriptText").toString(), QString("MsgBox 1\r\n"));
    // ... and from "Computer" to "Script": the value goes, the line comes
    {
        TfrmVornReferences dlg(nullptr, &script);
        QCOMPARE(dlg.Entries()[2].Level, int(rlComputer));
        dlg.SelectEntry(2);
        dlg.ChooseLevel(rlScript);
        dlg.accept();
    }
    QVERIFY(!store().valueExists(kScriptTypeLibsKey, kTestGuid));
    QCOMPARE(script.fieldValue("ScriptText").toString(), line + "\r\nMsgBox 1\r\n");
}

// A run gives its engine the libraries its own header names, whatever list an
// earlier run or the dialog left: a constant of the test library is known only then.
void TstTypeLibs::runGetsItsOwnHeader()
{
    OPEN_SESSION();
    auto run = [](const QString &text) {
        MessageLog log;
        ExecuteScript("VBScript", text, 0, nullptr, "test");
        return log.texts;
    };
    const QString line = "' reference guid=" + kTestGuid + " version=1.0\r\n";
    QCOMPARE(run(line + "MsgBox TypeName(tcBlue) & tcBlue"), QStringList({"Long9"}));
    QCOMPARE(run("MsgBox TypeName(tcBlue)"), QStringList({"Empty"}));
    QCOMPARE(run("MsgBox 1\r\n" + line + "MsgBox TypeName(tcRed)"), QStringList({"1", "Empty"}));
    // JScript's comment prefix comes from the catalogue's engine row
    MessageLog log;
    ExecuteScript("JScript", "// reference guid=" + kTestGuid + " version=1.0\nGlobalVornMain.Functions.MessageBox(tcRed, 0, '');",
                  0, nullptr, "test");
    QCOMPARE(log.texts, QStringList({"7"}));
}

void TstTypeLibs::browserTrees_data()
{
    QTest::addColumn<bool>("vb");
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QString>("tree");
    const QString head = "TestLib  {Тестовая библиотека}\n  Objects\n    IHelper  {Помощник}\n      Apply\n      Help\n    Widget\n";
    const QString tail = "  Enums\n    TestColors\n      tcRed\n      tcBlue\n";
    // the default object's interface first; VB stile: the class shows its one
    // interface's members itself, get and put are one member, "_" interfaces hidden
    QTest::newRow("VB stile, by name") << true << true
                                       << head + "      Area\n      Count\n      Name  {Имя}\n      Paint\n" + tail;
    QTest::newRow("Full Info, by name")
        << false << true
        << head + "      IWidget\n        Area\n        Count\n        Name  {Имя}\n        Name  {Имя}\n        Paint\n    _Inner\n      Go\n" + tail;
    QTest::newRow("VB stile, by id") << true << false
                                     << head + "      Name  {Имя}\n      Count\n      Paint\n      Area\n" + tail;
}

void TstTypeLibs::browserTrees()
{
    QFETCH(bool, vb);
    QFETCH(bool, byName);
    QFETCH(QString, tree);
    auto lib = TypeLibRegistry::load(kTestLib, 1, 0);
    QVERIFY(lib);
    auto root = BuildTypeLibTree(*lib, {vb, byName}, QUuid(QStringLiteral("{6A1C0E12-0000-0000-0000-000000000002}")));
    QCOMPARE(ItemTreeText(*root), tree);
    // the description pane, line by line, for every kind of item
    const QUuid helperId(QStringLiteral("{6A1C0E12-0000-0000-0000-000000000002}"));
    auto pane = [&](const QStringList &path) {
        const TTLItemData *item = root.get();
        for (const QString &name : path) {
            const TTLItemData *next = nullptr;
            for (const auto &c : item->Children)
                if (c->Name == name && !next)
                    next = c.get();
            if (!next)
                return QString("no " + name);
            item = next;
        }
        QTextDocument doc;
        doc.setHtml(ItemDescription(*item, {vb, byName}, helperId, "GlobalVornMain"));
        return doc.toPlainText();
    };
    QCOMPARE(pane({}), QString("Type Library TestLib\nHelpFile: test.hlp\nGUID: " + kTestGuid + "\nТестовая библиотека"));
    QCOMPARE(pane({"Objects"}), pane({}));
    QCOMPARE(pane({"Enums", "TestColors", "tcBlue"}), QString("Const tcBlue = 9"));
    QCOMPARE(pane({"Objects", "IHelper"}), QString(vb ? "Class " : "DispInterface ")
                                               + "IHelper\nDefault object: GlobalVornMain\nGUID: {6A1C0E12-0000-0000-0000-000000000002}\nПомощник");
    QCOMPARE(pane({"Objects", "Widget"}), QString(vb ? "Class " : "CoClass ") + "Widget\nCan Create\nProgId: Test.Widget\nGUID: {6A1C0E12-0000-0000-0000-000000000010}");
    const QStringList member = vb ? QStringList{"Objects", "Widget"} : QStringList{"Objects", "Widget", "IWidget"};
    QCOMPARE(pane(member + QStringList{"Paint"}), QString("Sub Paint(Color as Integer, [p as String ='abc'])\nMemId = 3"));
    QCOMPARE(pane(member + QStringList{"Area"}), QString("Function Area([Scale]) as Double\nMemId = 5"));
    QCOMPARE(pane(member + QStringList{"Count"}), QString(vb ? "Property Read-Only Count as Integer\nMemId = 2" : "Property Get Count as Integer\nMemId = 2"));
    QCOMPARE(pane(member + QStringList{"Name"}), QString(vb ? "Property Name as String\nMemId = 1\nИмя" : "Property Get Name as String\nMemId = 1\nИмя"));
    QCOMPARE(pane({"Objects", "IHelper", "Apply"}), QString(vb ? "Property Write-Only Apply(rhs as Boolean)\nMemId = 0" : "Property Put Apply(rhs as Boolean)\nMemId = 0"));

    // what a drop puts into a VBScript (engine 1) and a JScript (2) editor
    auto drag = [&](const QStringList &path, int engine) {
        const TTLItemData *item = root.get();
        for (const QString &name : path)
            for (const auto &c : item->Children)
                if (c->Name == name) {
                    item = c.get();
                    break;
                }
        return ItemDragText(*item, engine, helperId, "GlobalVornMain");
    };
    QCOMPARE(drag({"Enums", "TestColors", "tcRed"}, 2), QString("TestColors.tcRed"));
    QCOMPARE(drag({"Objects", "IHelper"}, 2), QString("GlobalVornMain."));
    QCOMPARE(drag({"Objects", "Widget"}, 1), QString("Set oWidget = CreateObject(\"Test.Widget\")"));
    QCOMPARE(drag({"Objects", "Widget"}, 2), QString());
    QCOMPARE(drag(member + QStringList{"Paint"}, 1), QString("Paint Color, [p] "));
    QCOMPARE(drag(member + QStringList{"Area"}, 1), QString("Area([Scale])"));
    QCOMPARE(drag(member + QStringList{"Area"}, 2), QString());
    QCOMPARE(drag({"Enums", "TestColors"}, 1), QString());
    QCOMPARE(drag({}, 1), QString());
}

// The window: the library box lists the reference list (built-ins, then the
// script's header), the tree shows the chosen library, options rebuild it, the tree
// drags its texts, and closing discards the reference list.
void TstTypeLibs::browserWindow()
{
    MemoryTable script;
    script.addFieldDef("ScriptText", ftMemo);
    script.addFieldDef("IdScrEng", ftInteger);
    script.createTable();
    script.loadRows({{QString("' reference guid=" + kTestGuid + " version=1.0\r\nMsgBox 1"), 1}});
    script.first();
    const QUuid helperId(QStringLiteral("{6A1C0E12-0000-0000-0000-000000000002}"));
    BrowserOptions() = TBrowserOptions();
    QPointer<TfrmVornBrowser> b = ShowBrowser(nullptr, &script, helperId, "GlobalVornMain");
    QCOMPARE(ShowBrowser(nullptr, &script, helperId, "GlobalVornMain"), b.data());
    QCOMPARE(b->windowTitle(), QString("Active X Viewer"));
    QCOMPARE(b->LibraryBox()->toolTip(), QString("Выбрать Active X  Library"));
    QStringList box;
    for (int i = 0; i < b->LibraryBox()->count(); ++i)
        box << b->LibraryBox()->itemText(i);
    QCOMPARE(box, QStringList({"Внутренние объекты", "Active Scripting Run Time", "Тестовая библиотека"}));
    QCOMPARE(b->Tree()->topLevelItem(0)->text(0), QString("VornGen  {Внутренние объекты}"));
    QStringList menu;
    for (QAction *a : b->PopupMenu()->actions())
        if (!a->isSeparator())
            menu << a->text() + (a->isChecked() ? "+" : "");
    QCOMPARE(menu, QStringList({"VB stile+", "Full Info", "Sort By Name+", "Sort By Func ID", "Ссылки", "Печать "}));

    b->LibraryBox()->setCurrentIndex(2);
    b->ShowLibrary(2);
    std::function<QString(QTreeWidgetItem *, int)> dump = [&](QTreeWidgetItem *n, int depth) {
        QString out = QString(depth * 2, ' ') + n->text(0) + "\n";
        for (int i = 0; i < n->childCount(); ++i)
            out += dump(n->child(i), depth + 1);
        return out;
    };
    QTreeWidgetItem *root = b->Tree()->topLevelItem(0);
    QCOMPARE(dump(root, 0), ItemTreeText(*b->Root()));
    QCOMPARE(b->Tree()->currentItem(), root);
    QVERIFY(root->isExpanded() && root->child(0)->isExpanded() && !root->child(0)->child(0)->isExpanded());
    QVERIFY(b->Description()->toPlainText().startsWith("Type Library TestLib"));

    // the drag of a constant out of the tree
    QTreeWidgetItem *red = root->child(1)->child(0)->child(0);
    QCOMPARE(red->text(0), QString("tcRed"));
    QVERIFY(red->flags() & Qt::ItemIsDragEnabled);
    QVERIFY(!(root->flags() & Qt::ItemIsDragEnabled));
    std::unique_ptr<QMimeData> data(b->Tree()->model()->mimeData({b->Tree()->indexFromItem(red)}));
    QVERIFY(data);
    QCOMPARE(QString::fromUtf8(data->data(kBrowserDragMime)), QString("TestColors.tcRed"));

    b->PopupMenu()->actions().at(1)->trigger();   // "Full Info"
    QVERIFY(!BrowserOptions().VbStile);
    QVERIFY(ItemTreeText(*b->Root()).contains("      IWidget\n"));
    QCOMPARE(dump(b->Tree()->topLevelItem(0), 0), ItemTreeText(*b->Root()));
    BrowserOptions() = TBrowserOptions();

    QVERIFY(ReferenceList());
    b->close();
    QVERIFY(!ReferenceList());
    QTRY_VERIFY(!b);
}

void TstTypeLibs::treePrintout_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("title") << QString("Тестовая библиотека");
    QTest::newRow("empty title") << QString();
    QTest::newRow("blank title") << QString("   ");
}

// The printout in the PDF: a title line only for a title that is not blank, every
// node (collapsed ones too) in depth-first order, 20 pixels (15 pt) per level.
void TstTypeLibs::treePrintout()
{
    QFETCH(QString, title);
    QTreeWidget tree;
    auto *a = new QTreeWidgetItem(&tree, {"Alpha"});
    auto *b = new QTreeWidgetItem(a, {"Bravo"});
    new QTreeWidgetItem(b, {"Charlie"});
    new QTreeWidgetItem(&tree, {"Delta"});
    a->setIcon(0, tree.style()->standardIcon(QStyle::SP_DirIcon));
    b->setIcon(0, tree.style()->standardIcon(QStyle::SP_TrashIcon));
    a->setExpanded(false);
    ReportPages pages;
    QString error;
    QVERIFY2(BuildTreeReport(&tree, title, &pages, &error), qPrintable(error));
    const QString pdf = m_dir.filePath("tree.pdf");
    {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(writePdf(pages, &f, &error));
    }
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    QStringList words;
    QHash<QString, double> x;
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const auto w = m.next();
        words << w.captured(3);
        x.insert(w.captured(3), w.captured(1).toDouble());
    }
    const QStringList nodes{"Alpha", "Bravo", "Charlie", "Delta"};
    QCOMPARE(words, title.trimmed().isEmpty() ? nodes : QStringList({"Тестовая", "библиотека"}) + nodes);
    QVERIFY2(qAbs(x["Bravo"] - x["Alpha"] - 15.0) < 0.2, qPrintable(QString::number(x["Bravo"] - x["Alpha"])));
    QVERIFY2(qAbs(x["Charlie"] - x["Alpha"] - 30.0) < 0.2, qPrintable(QString::number(x["Charlie"] - x["Alpha"])));
    QCOMPARE(x["Delta"], x["Alpha"]);
    // each node prints its own icon
    QCOMPARE(pages.images().size(), 2);
}

QTEST_MAIN(TstTypeLibs)
#include "tst_typelibs.moc"

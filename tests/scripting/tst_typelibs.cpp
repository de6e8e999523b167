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

#include <QListWidget>
#include <QPlainTextEdit>

using namespace runtest;
using namespace vorn;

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

QTEST_MAIN(TstTypeLibs)
#include "tst_typelibs.moc"

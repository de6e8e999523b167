#include "shell/VornGenApp.h"

#include "database/dmdVorn.h"
#include "execution/Qrprevr.h"
#include "execution/VornGridTools.h"
#include "platform/core/WorkstationLocale.h"
#include "platform/report/ReportExport.h"
#include "database/VornMessages.h"
#include "shell/Impl_VornObjectFactory.h"
#include "shell/VornCmndLine.h"
#include "shell/frVornGenAppMDIMain.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

static bool g_startedByAutomation = false;
void SetStartedByAutomation(bool on) { g_startedByAutomation = on; }
bool StartedByAutomation() { return g_startedByAutomation; }

QString SavedReportArgument(const QStringList &arguments)
{
    if (arguments.size() != 1)
        return QString();
    const QFileInfo file(arguments.first());
    return file.isFile() && file.suffix().compare(QLatin1String(vorn::report::savedReportExtension), Qt::CaseInsensitive) == 0
               ? file.absoluteFilePath()
               : QString();
}

TQRRussianPreview *ShowSavedReport(const QString &fileName)
{
    auto *preview = new TQRRussianPreview();
    if (!preview->LoadReport(fileName)) {
        delete preview;
        return nullptr;
    }
    preview->showMaximized();
    preview->raise();
    preview->activateWindow();
    return preview;
}

QString CommandLineHelp(const QString &programName)
{
    return QStringLiteral(
               "Использование: %1 [ключ:значение ...]\n"
               "       %1 <файл.vrp>\n"
               "\n"
               "Ключ пишется с \"/\", \"-\" или без них, значение - после двоеточия; регистр букв не важен.\n"
               "\n"
               "  /cn:<подключение>     подключение (профиль) из VornConn.ini\n"
               "  /u:<имя>              имя пользователя\n"
               "  /l:<имя>              имя пользователя, если /u не задан\n"
               "  /p:<пароль>           пароль\n"
               "                        с /cn, /u (или /l) и /p программа подключается без диалога входа\n"
               "  /RunScript:<Id>       после такого подключения выполнить сценарий каталога с этим Id и завершиться\n"
               "  /RunImport:<Id>       после такого подключения выполнить импорт с этим Id и завершиться\n"
               "  /ImportFile:<файл>    файл для импорта, заданного /RunImport\n"
               "  /s:<сервер>, /db:<база>  принимаются и не используются\n"
               "  /h, /?                показать окно с синтаксисом командной строки\n"
               "  --help                эта справка\n"
               "  <файл.vrp>            открыть сохранённый отчёт в окне просмотра, без подключения к базе\n"
               "\n"
               "Пример: %1 /cn:Демо /u:director /p:director /RunScript:3\n")
        .arg(programName);
}

// "-Automation", "/RegServer" and the like: the COM server keys, any prefix, any case.
static bool IsServerKey(const char *arg, const char *key)
{
    if (*arg == '-' || *arg == '/')
        ++arg;
    return qstricmp(arg, key) == 0;
}

// A program the bus started has nobody at its screen: a box with one button would
// hold the client's call until someone closed it. Such boxes are shown without
// waiting and written to standard error, which the bus daemon keeps.
static void InstallServerMessages()
{
    auto previous = std::make_shared<TMsgAnswerer>();
    *previous = SetMessageAnswerer([previous](const TMsgRequest &r) -> TMsgButton {
        const int b = r.buttons;
        if (b == 0 || (b & (b - 1)) != 0)
            return (*previous)(r);
        const QByteArray line = (r.text + u'\n').toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        auto *box = new QMessageBox(r.kind == TMsgKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                                    r.caption.isEmpty() ? QApplication::applicationName() : r.caption, r.text, QMessageBox::Ok,
                                    MainWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        return TMsgButton(b);
    });
}

int VornGenAppMain(int argc, char **argv)
{
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--help") == 0) {
            const QByteArray text = CommandLineHelp(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()).toUtf8();
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            return 0;
        }
    int serverKey = 0;  // 1 register, 2 unregister
    for (int i = 1; i < argc; ++i) {
        if (IsServerKey(argv[i], "Automation") || IsServerKey(argv[i], "Embedding"))
            SetStartedByAutomation(true);
        else if (IsServerKey(argv[i], "RegServer"))
            serverKey = 1;
        else if (IsServerKey(argv[i], "UnregServer"))
            serverKey = 2;
    }
    if (serverKey) {
        // a start only to register or unregister ends here, without any window
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("VornGen"));
        QString error;
        if (!RegisterVornServer(serverKey == 2, &error)) {
            const QByteArray text = (QStringLiteral("Не удалось записать ") + error + u'\n').toUtf8();
            std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
            return 1;
        }
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VornGen"));
    vorn::applyWorkstationLocale(&app);
    // the class and the type libraries are registered at every start
    QString registerError;
    RegisterVornServer(false, &registerError);
    if (StartedByAutomation())
        InstallServerMessages();

    if (!StartedByAutomation()) {
        const QString saved = SavedReportArgument(QApplication::arguments().mid(1));
        if (!saved.isEmpty())
            return ShowSavedReport(saved) ? app.exec() : 1;
        VornCmndLine().Parse(QApplication::arguments().mid(1));
    }

    auto *dm = new TdmVorn(&app);
    auto *main = new TfrmVornGenAppMDImain();
    InstallDataCommands();  // the "Данные" items act on the focused grid
    if (!main->FormLoad(StartedByAutomation())) {
        const int rc = main->ExitCode();
        delete main;  // a batch run ended the program before the message loop
        delete dm;
        return rc;
    }
    if (StartedByAutomation()) {
        main->showMinimized();
        // the first mapping may come up normal despite the minimised state; asking
        // again once the window is mapped makes the window manager iconify it
        QTimer::singleShot(0, main, [main] {
            main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
            main->showMinimized();
        });
    } else
        main->showMaximized();
    // clients of a program the user started may use it too, when the name is free
    auto *factory = new TVornObjectFactory(main, StartedByAutomation(), &app);
    if (!factory->Start() && StartedByAutomation()) {
        delete factory;
        delete main;
        delete dm;
        return 1;
    }
    const int rc = app.exec();
    delete factory;
    delete main;
    delete dm;
    return rc;
}

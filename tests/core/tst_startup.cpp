// Start-up and shutdown, run in this process: the real sequence of the program
// against the simulated controller, ended each way the program can end.
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>

#include "ConfigSettings.h"
#include "DialogLogin.h"
#include "Globals.h"
#include "MailboxComm.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "QsLog.h"
#include "QsLogWindow.h"
#include "SimControl.h"
#include "StartUp.h"
#include "Updater.h"
#include "WindowROC_ROI.h"
#include "VornLibrary.h"
#include "support/LogCapture.h"
#include "support/GlDriverPin.h"
#include "support/QtWarningCapture.h"

namespace {
QsLogging::Window* findLogWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* log = qobject_cast<QsLogging::Window*>(w))
            return log;
    return nullptr;
}

MainWindow* findMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<MainWindow*>(w))
            return main;
    return nullptr;
}

bool logWindowShows(const QString& text)
{
    QsLogging::Window* log = findLogWindow();
    if (!log)
        return false;
    auto* view = log->findChild<QAbstractItemView*>();
    if (!view || !view->model())
        return false;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->index(row, column).data().toString().contains(text))
                return true;
    return false;
}

// Ends a running program one of the ways it can end.
void endRun(const QString& way)
{
    if (way == "quit") {
        QCoreApplication::quit();
    } else if (way == "close") {
        // The log window is a top-level window too, but hidden.
        findMainWindow()->close();
    } else if (way == "exit") {
        findMainWindow()->findChild<QAction*>("action_Exit")->trigger();
    } else {
        std::raise(SIGTERM);
    }
}

// Opens every window the menus offer (every entry but Exit), as the operator
// would, then logs in as admin, which opens every settings field to edits.
void openEveryWindow(MainWindow* window)
{
    for (QAction* menu : window->menuBar()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction* entry : menu->menu()->actions())
            if (!entry->isSeparator() && entry->isEnabled() && entry->objectName() != "action_Exit")
                entry->trigger();
    }
    // The lock status too: the heartbeat reads it back every second.
    SimControl::setLockStatus(USER_LEVEL_ADMIN);
    USER_LEVEL = USER_LEVEL_ADMIN;
    DIALOG_LOGIN->updateLevel();
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->isVisible() && !QTest::qWaitForWindowExposed(shown))
            qWarning("%s was not shown", shown->metaObject()->className());
    // The surface view has loaded the OpenGL driver by now.
    pinLoadedGlDrivers();
}

// The windows shown now, the main window among them, each named by its class,
// its object name and its place among windows of that name.
QMap<QString, QWidget*> shownWindows()
{
    QMap<QString, QWidget*> windows;
    QMap<QString, int> seen;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        const QString name = QStringLiteral("%1 %2").arg(w->metaObject()->className(), w->objectName());
        windows.insert(QStringLiteral("%1 #%2").arg(name).arg(seen[name]++), w);
    }
    return windows;
}

// The first field of a window the operator can type into, or null.
QWidget* editableField(QWidget* window)
{
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(w); line && !line->isReadOnly())
            return w;
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w); spin && !spin->isReadOnly())
            return w;
    }
    return nullptr;
}

struct RunResult
{
    int exitCode = -1;
    bool startedLoggerShown = false;
    int funcGenOffBeforeEnd = -1;
    int funcGenOffAfter = -1;
};

// Runs the program's start-up with the given arguments; once "Started logger"
// shows in the log window (or after 10 s), `end` ends the run.
RunResult runProgram(const QString& configPath, QStringList arguments, std::function<void()> end)
{
    RunResult result;
    QList<QByteArray> storage;
    storage << QByteArray("vorn_rivuz_gui");
    for (const QString& a : arguments)
        storage << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = int(storage.size());

    StartUp::Options options;
    options.configPath = configPath;
    options.beforeEventLoop = [&] {
        Prompts::setTestMode(true);
        auto* poll = new QTimer(qApp);
        auto* elapsed = new QElapsedTimer;
        elapsed->start();
        QObject::connect(poll, &QTimer::timeout, qApp, [&, poll, elapsed] {
            const bool shown = logWindowShows("Started logger");
            if (!shown && elapsed->elapsed() < 10000)
                return;
            poll->stop();
            delete elapsed;
            result.startedLoggerShown = shown;
            // One tick now rather than waiting for the display timer.
            UPDATER->updateGraphs();
            result.funcGenOffBeforeEnd = SimControl::callCount("funcGenEnable", 0);
            end();
        });
        poll->start(10);
    };
    result.exitCode = StartUp::run(argc, argv.data(), options);
    result.funcGenOffAfter = SimControl::callCount("funcGenEnable", 0);
    return result;
}
}  // namespace

class TestStartUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        keepDisplayOpen();
        SimControl::useSteppedClock();
        QVERIFY(m_dir.isValid());
        LogCapture::install();
        // Qt warns at start when the session has no runtime folder; give it one,
        // so that only the program's own warnings are left to see.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            QVERIFY(QDir().mkpath(m_dir.filePath("runtime")));
            QVERIFY(QFile::setPermissions(m_dir.filePath("runtime"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath("runtime")));
        }
    }

    void init()
    {
        LogCapture::clear();
        SimControl::reset();
        QsLogging::Logger::instance().setLevel(QsLogging::Info);
    }

    void traceOnlyAsTheOneArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("trace");
        QTest::newRow("no argument") << QStringList{"prog"} << false;
        QTest::newRow("--trace alone") << QStringList{"prog", "--trace"} << true;
        QTest::newRow("--trace and another") << QStringList{"prog", "--trace", "x"} << false;
        QTest::newRow("other case") << QStringList{"prog", "--Trace"} << false;
        QTest::newRow("other argument") << QStringList{"prog", "-trace"} << false;
    }

    void traceOnlyAsTheOneArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, trace);
        QCOMPARE(StartUp::traceRequested(arguments), trace);
    }

    void missingScaleKeysGiveZero()
    {
        ConfigSettings config(m_dir.filePath("empty.ini"));
        POS_SCALE_X[0] = POS_SCALE_Y[0] = POS_SCALE_X[1] = POS_SCALE_Y[1] = 1.0;
        StartUp::loadScaleFactors(config);
        QCOMPARE(POS_SCALE_X[0], 0.0);
        QCOMPARE(POS_SCALE_Y[0], 0.0);
        QCOMPARE(POS_SCALE_X[1], 0.0);
        QCOMPARE(POS_SCALE_Y[1], 0.0);

        ConfigSettings stored(m_dir.filePath("scales.ini"));
        stored.setScaleX(0, 11.0);
        stored.setScaleY(0, 12.0);
        stored.setScaleX(1, 21.0);
        stored.setScaleY(1, 22.0);
        StartUp::loadScaleFactors(stored);
        QCOMPARE(POS_SCALE_X[0], 11.0);
        QCOMPARE(POS_SCALE_Y[0], 12.0);
        QCOMPARE(POS_SCALE_X[1], 21.0);
        QCOMPARE(POS_SCALE_Y[1], 22.0);
    }

    // The reads start-up makes before the window: a failed one leaves nothing that reads as a value.
    void controllerReadsAtStart_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("versionsRead");
        QTest::addColumn<bool>("selectorsRead");
        QTest::newRow("both read") << "" << true << true;
        QTest::newRow("versions fail") << "getSystemVersion" << false << true;
        QTest::newRow("selector fails") << "getBPMselector" << true << false;
    }

    void controllerReadsAtStart()
    {
        QFETCH(QString, failing);
        QFETCH(bool, versionsRead);
        QFETCH(bool, selectorsRead);
        SimControl::setVersionWords(1718000000u, 0x00010001u, 0x03000102u);
        QVERIFY(::setBPMselector(1, 1, 0) >= 0);
        if (!failing.isEmpty())
            SimControl::failCall(failing.toStdString());
        // As a run before this one may have left them.
        SW_VERSION = "9.9.99";
        BPM_SEL_X = BPM_SEL_Y = BPM_SEL_I0 = 0;
        MailboxComm link;

        QCOMPARE(StartUp::readVersions(link), versionsRead);
        QCOMPARE(SW_VERSION, versionsRead ? QString("1.0.10") : QString());
        QCOMPARE(PID_VERSION, versionsRead ? QString("2.1.03") : QString());
        QCOMPARE(HW_TIMESTAMP, versionsRead ? QString("1718000000") : QString());

        QCOMPARE(StartUp::readBpmSelectors(link), selectorsRead);
        const QList<int> selected{BPM_SEL_X, BPM_SEL_Y, BPM_SEL_I0};
        const QList<int> expected = selectorsRead ? QList<int>{1, 1, 0}
                                                  : QList<int>{BPM_SEL_UNKNOWN, BPM_SEL_UNKNOWN, BPM_SEL_UNKNOWN};
        QCOMPARE(selected, expected);

        // Answering again, the next read gives the values.
        SimControl::clearFailures();
        QVERIFY(StartUp::readVersions(link) && StartUp::readBpmSelectors(link));
        QCOMPARE(SW_VERSION, QString("1.0.10"));
        QCOMPARE(BPM_SEL_X.load(), 1);
        HW_TIMESTAMP.clear();
        SW_VERSION.clear();
        PID_VERSION.clear();
        BPM_SEL_X = BPM_SEL_Y = BPM_SEL_I0 = 0;
    }

    void enableByLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("wasEnabled");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("0 disables") << 0 << true << false;
        QTest::newRow("1 enables") << 1 << false << true;
        QTest::newRow("2 enables") << 2 << false << true;
        QTest::newRow("-1 leaves enabled") << -1 << true << true;
        QTest::newRow("-1 leaves disabled") << -1 << false << false;
        QTest::newRow("3 leaves disabled") << 3 << false << false;
    }

    void enableByLevel()
    {
        QFETCH(int, level);
        QFETCH(bool, wasEnabled);
        QFETCH(bool, enabled);
        int argc = 1;
        char name[] = "tst";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        QWidget widget;
        widget.setEnabled(wasEnabled);
        USER_LEVEL = level;
        enableByUserLevel(&widget);
        QCOMPARE(widget.isEnabled(), enabled);
        USER_LEVEL = 0;
    }

    void generatorOffHoweverTheLoopEnds_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("application quit") << "quit";
        QTest::newRow("last window closed") << "close";
        QTest::newRow("exit action") << "exit";
        QTest::newRow("SIGTERM") << "sigterm";
    }

    void generatorOffHoweverTheLoopEnds()
    {
        QFETCH(QString, way);
        ConfigSettings(m_dir.filePath("run.ini")).setScaleX(0, 1000.0);
        const RunResult r = runProgram(m_dir.filePath("run.ini"), {}, [way] { endRun(way); });
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.startedLoggerShown);
        QCOMPARE(r.funcGenOffBeforeEnd, 0);
        // Once after the loop, once more as the frequency analysis window goes with the main window.
        QCOMPARE(r.funcGenOffAfter, 2);
        QCOMPARE(POS_SCALE_X[0], 1000.0);
        QVERIFY(UPDATER == nullptr);
    }

    void noQtWarningFromStartToExit_data() { generatorOffHoweverTheLoopEnds_data(); }

    void noQtWarningFromStartToExit()
    {
        QFETCH(QString, way);
        ConfigSettings(m_dir.filePath("quiet.ini")).setScaleX(0, 1000.0);
        RunResult r;
        QStringList warnings;
        {
            const QtWarningCapture qtWarnings;
            r = runProgram(m_dir.filePath("quiet.ini"), {}, [way] {
                // Let the device link poll a few times first, so that its timer runs.
                QTest::qWait(1200);
                endRun(way);
            });
            warnings = qtWarnings.warnings();
        }
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.startedLoggerShown);
        QCOMPARE(warnings, QStringList());
        QVERIFY(MAILBOX_COMM == nullptr);
    }

    // Every window the menus open, each with a field the operator has just typed
    // into and that still has the focus, as the program ends: its handlers
    // (editing finished, on the focus going) must not run on a form already
    // freed. A run per window, each ended another way; the address sanitizer
    // stops a run that reads freed memory.
    void everyWindowEndsWithAFieldBeingEdited()
    {
        const QString config = m_dir.filePath("windows.ini");
        ConfigSettings(config).setScaleX(0, 1000.0);
        QStringList withField, withoutField;
        // The measurement entries are usable only while the level has been "user" since start.
        SimControl::setLockStatus(USER_LEVEL_USER);
        runProgram(config, {}, [&] {
            openEveryWindow(findMainWindow());
            const QMap<QString, QWidget*> windows = shownWindows();
            for (auto it = windows.cbegin(); it != windows.cend(); ++it)
                (editableField(it.value()) ? withField : withoutField) << it.key();
            QCoreApplication::quit();
        });
        qInfo("windows with a field: %s; without: %s", qPrintable(withField.join(", ")),
              qPrintable(withoutField.join(", ")));
        for (const char* expected : {"MainWindow", "WindowFrequencyAnalysis", "WindowROC_ROI", "WindowBeamlineConf",
                                     "DialogLogin", "WindowRocking3D", "WindowSaveData", "WindowDisplaySettings"})
            QVERIFY2(!withField.filter(QString(expected) + " ").isEmpty(), expected);

        const QStringList ways{"exit", "close", "sigterm", "quit"};
        for (qsizetype k = 0; k < withField.size(); ++k) {
            const QString& name = withField[k];
            const QString way = ways[k % ways.size()];
            QString edited;
            SimControl::setLockStatus(USER_LEVEL_USER);
            const RunResult r = runProgram(config, {}, [&] {
                openEveryWindow(findMainWindow());
                // Each window takes the focus as it is mapped: the field then
                // takes it until it keeps it.
                QWidget* window = shownWindows().value(name);
                QWidget* field = window ? editableField(window) : nullptr;
                const bool focused = field && QTest::qWaitFor([window, field] {
                    if (!field->hasFocus()) {
                        window->raise();
                        window->activateWindow();
                        field->setFocus(Qt::OtherFocusReason);
                        return false;
                    }
                    QTest::qWait(200);
                    return field->hasFocus();
                }, 10000);
                if (focused) {
                    QTest::keyClick(field, Qt::Key_End);
                    QTest::keyClicks(field, "1");
                    // Still being edited as the program ends.
                    if (field->hasFocus())
                        edited = field->objectName();
                }
                endRun(way);
            });
            QVERIFY2(!edited.isEmpty(), qPrintable(name));
            QCOMPARE(r.exitCode, 0);
            qInfo("%s: %s edited, ended by %s", qPrintable(name), qPrintable(edited), qPrintable(way));
        }
    }

    // What the operator sees of two controller reads that failed: the ROC/ROI
    // dialog with checks it could not read, and the main display after a rate
    // that could not be read back. Saved for a person to look at.
    void screenshotsOfUnreadStates()
    {
        const QString folder = qEnvironmentVariable("VORN_TEST_TMP", QDir::tempPath());
        QVERIFY(QDir().mkpath(folder));
        const QString config = m_dir.filePath("shots.ini");
        ConfigSettings(config).setScaleX(0, 1000.0);
        SimControl::failCall("getROCenable");
        bool rocShown = false, rateShown = false;
        runProgram(config, {}, [&] {
            MainWindow* window = findMainWindow();
            USER_LEVEL = USER_LEVEL_ADMIN;
            window->findChild<QAction*>("action_ROC_ROI")->trigger();
            auto* roc = window->findChild<WindowROC_ROI*>();
            QVERIFY(QTest::qWaitForWindowExposed(roc));
            QTest::qWait(200);
            rocShown = !roc->checksRead() && roc->findChild<QLabel*>("checksNote")->isVisible();
            QVERIFY(roc->screen()->grabWindow(roc->winId()).save(folder + "/roc-roi-unread-checks.png"));
            roc->close();

            SimControl::failCall("getDisplayFreq");
            MAILBOX_COMM->setDisplayRate(10000, 0);
            UPDATER->updateGraphs();
            QTest::qWait(300);
            QLabel* rateNote = window->statusBar()->findChild<QLabel*>("rateNote");
            rateShown = rateNote && rateNote->isVisible();
            QVERIFY(window->screen()->grabWindow(0).save(folder + "/main-window-rate-unknown.png"));
            SimControl::clearFailures();
            QCoreApplication::quit();
        });
        QVERIFY(rocShown);
        QVERIFY(rateShown);
    }

    void configurationProblemIsToldAndStartGoesOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");

        QTest::newRow("readable file") << "good" << "";
        QTest::newRow("missing file") << "missing" << "is missing";
        QTest::newRow("unreadable file") << "directory" << "cannot be read";
        QTest::newRow("garbage file") << "garbage" << "cannot be parsed";
    }

    void configurationProblemIsToldAndStartGoesOn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);

        const QString path = m_dir.filePath(QStringLiteral("problem-%1.ini").arg(kind));
        if (kind == "good") {
            ConfigSettings(path).setScaleX(0, 1000.0);
        } else if (kind == "directory") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "garbage") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[BPM1\nScale_X=7\n\x01\x02 no key here\n");
        }
        POS_SCALE_X[0] = 1.0;

        const RunResult r = runProgram(path, {}, [] { QCoreApplication::quit(); });

        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.startedLoggerShown);
        QStringList told;
        for (const QString& line : LogCapture::messagesAt(QsLogging::Warn))
            if (line.startsWith(QStringLiteral("Configuration file")))
                told << line;
        if (problem.isEmpty()) {
            QCOMPARE(told, QStringList());
            QCOMPARE(POS_SCALE_X[0], 1000.0);
            return;
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QDir::toNativeSeparators(path)), qPrintable(told[0]));
        QVERIFY2(told[0].contains(problem), qPrintable(told[0]));
        // Nothing else changes: the scales read from what there is.
        if (kind != "garbage")
            QCOMPARE(POS_SCALE_X[0], 0.0);
    }

    void traceArgumentSetsTraceAndStillLogsStart()
    {
        const RunResult r = runProgram(m_dir.filePath("trace.ini"), {"--trace"}, [] { QCoreApplication::quit(); });
        QCOMPARE(QsLogging::Logger::instance().level(), QsLogging::Trace);
        QVERIFY(r.startedLoggerShown);
        QCOMPARE(r.funcGenOffAfter, 2);
    }

    void mainWindowCoversTheScreen()
    {
        QRect covered;
        QRect area;
        bool maximised = false;
        runProgram(m_dir.filePath("screen.ini"), {}, [&] {
            MainWindow* window = findMainWindow();
            area = window->screen()->availableGeometry();
            covered = window->geometry();
            maximised = window->windowState().testFlag(Qt::WindowMaximized);
            QCoreApplication::quit();
        });
        QVERIFY(maximised);
        // No window manager runs beside the tests' X server: the program itself must fill the screen.
        QVERIFY2(covered.contains(area), qPrintable(QStringLiteral("%1 x %2 at %3, %4 on a screen of %5 x %6")
                                                        .arg(covered.width())
                                                        .arg(covered.height())
                                                        .arg(covered.x())
                                                        .arg(covered.y())
                                                        .arg(area.width())
                                                        .arg(area.height())));
    }

    void loginDialogIsWiredToTheWindow()
    {
        bool childOfWindow = false;
        bool levelReachesMenu = false;
        runProgram(m_dir.filePath("login.ini"), {}, [&] {
            MainWindow* window = findMainWindow();
            childOfWindow = DIALOG_LOGIN && DIALOG_LOGIN->parentWidget() == window && !DIALOG_LOGIN->isVisible();
            if (DIALOG_LOGIN) {
                // A level announced by the dialog reaches the menu gating.
                USER_LEVEL = -1;
                DIALOG_LOGIN->updateLevel();
                levelReachesMenu = !window->findChild<QAction*>("actionManual_Output_Control")->isEnabled();
            }
            QCoreApplication::quit();
        });
        QVERIFY(childOfWindow);
        QVERIFY(levelReachesMenu);
        QVERIFY(DIALOG_LOGIN == nullptr);
    }

    void cleanupTestCase()
    {
        if (m_displayKeeper > 0) {
            ::kill(m_displayKeeper, SIGTERM);
            ::waitpid(m_displayKeeper, nullptr, 0);
        }
    }

private:
    // An X server resets when its last client leaves, and refuses connections
    // meanwhile: between two runs of the program one client stays connected.
    void keepDisplayOpen()
    {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb")
            return;
        char program[] = "xprop";
        char root[] = "-root";
        char spy[] = "-spy";
        char* argv[] = {program, root, spy, nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_displayKeeper, program, &quiet, nullptr, argv, environ) != 0)
            m_displayKeeper = -1;
        posix_spawn_file_actions_destroy(&quiet);
    }

    QTemporaryDir m_dir;
    pid_t m_displayKeeper = -1;
};

QTEST_APPLESS_MAIN(TestStartUp)
#include "tst_startup.moc"

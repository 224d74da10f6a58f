/*
 * Builds the main window: docked graphs, a control dock holding the heartbeat panel and three
 * tabs, persistent tool dialogs, and status-bar notes for a paused display, a controller problem
 * and an unknown display rate. The constructor runs in a fixed order: it settles the start rate
 * through MAILBOX_COMM, builds the widgets, lays out the docks, wires the menus and device
 * signals, registers each graph through MainWindowRules, then replays the device announcement and
 * the user level. Several tool windows borrow m_outputs by reference, and the destructor deletes
 * them first. Device and login changes arrive as signals that show, hide or gate widgets.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include "About.h"
#include "DialogLogin.h"
#include "FormTeardown.h"
#include "Globals.h"
#include "HeartBeat.h"
#include "GraphFrame.h"
#include "MailboxComm.h"
#include "MainWindowRules.h"
#include "MeasurementClock.h"
#include "NoteArea.h"
#include "QsLog.h"
#include "TimeGraphPanel.h"
#include "Updater.h"
#include "WidgetFeedbackControl.h"
#include "WidgetGraphCurrents.h"
#include "WidgetGraphFFT.h"
#include "WidgetGraphInt.h"
#include "WidgetGraphPos.h"
#include "WidgetGraphXY.h"
#include "WidgetPidCtrl.h"
#include "WidgetStats.h"
#include "WindowBeamlineConf.h"
#include "WindowDisplaySettings.h"
#include "WindowFrequencyAnalysis.h"
#include "WindowManOutCtrl.h"
#include "WindowPIDparams.h"
#include "WindowPico.h"
#include "WindowROC_ROI.h"
#include "WindowRocking3D.h"
#include "WindowRockingCurve.h"
#include "WindowSFPstatus.h"
#include "WindowSaveData.h"
#include "WindowStepResponse.h"
#include "ui_mainwindow.h"

// The resource bundle sits in a static library; referencing it here keeps the
// linker from dropping it, so the build number and the style sheet are there.
static int anchorMainResources()
{
    // Registers the bundle named main; the returned 1 only gives the static below something to
    // hold.
    Q_INIT_RESOURCE(main);
    return 1;
}
// Initialised at static initialisation, so the resources are registered before any window reads
// them.
[[maybe_unused]] static const int mainResourcesAnchored = anchorMainResources();

namespace {

// In pixels; layoutDocks fixes the control dock to this width.
constexpr int CONTROL_DOCK_WIDTH = 340;

}  // namespace

MainWindow::MainWindow(QWidget* parent, MeasurementClock& clock)
    : QMainWindow(parent)
    , m_logWindow(nullptr)
    , m_clock(clock)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    // The docks fill the window; it has no central widget.
    ui->centralWidget->deleteLater();

    // Kept in m_title so showPaused can rebuild the title from its unpaused form.
    m_title = MainWindowRules::windowTitle(MainWindowRules::readBuildNumber());
    setWindowTitle(m_title);

    // startRate gets the software version and a reader. The lambda asks the controller for its
    // rate, passes it back through hz, and returns whether getDisplayFreq succeeded. The answer
    // carries the rate to store, whether it is known, a problem text, and whether the display
    // settings entry is shown.
    const MainWindowRules::StartRate start = MainWindowRules::startRate(SW_VERSION, [](double& hz) {
        bool read = false;
        hz = MAILBOX_COMM->getDisplayFreq(nullptr, &read);
        return read;
    });
    // SAMP_FREQ is set before any graph below is built.
    storeSampFreq(start.hz);
    // Marked on the link so that displayRateKnown and displayRateProblem, read at the end of the
    // constructor, report it.
    if (!start.rateKnown)
        MAILBOX_COMM->markDisplayRateUnknown(start.problem);
    ui->action_Display_Settings->setVisible(start.displaySettingsShown);
    ui->actionPico_Amp->setVisible(true);
    createNotes();
    // An unknown rate has a note of its own, for as long as it lasts.
    showControllerNote(start.rateKnown ? start.problem : QString());

    // These three calls come first: the graph setups use the pointers createWidgets fills and the
    // docks layoutDocks places.
    createWidgets();
    layoutDocks();
    connectMenuActions();

    // Each setup after the first reaches addTabDock, which tabs its dock onto m_dockFFT.
    setupGraphXY();
    setupGraphFFT();
    setupGraphCurrents();
    setupGraphDAC();
    setupGraphPosX();
    setupGraphPosY();
    setupGraphInt();
    initPidWidgets();

    // The device link's first poll may have announced the devices before this
    // window listened; this emission runs here, on the GUI thread.
    MAILBOX_COMM->announceZentrims();

    // The level the heartbeat panel read while it was built.
    handleUserLevelChange(USER_LEVEL);

    // UPDATER may be null; pause and time-scale changes are then not followed, and only the state
    // shown below is set.
    if (UPDATER) {
        connect(UPDATER, &Updater::pausedChanged, this, &MainWindow::showPaused);
        showPaused(UPDATER->paused());
        connect(UPDATER, &Updater::timeScaleChanged, this, &MainWindow::showTimeScale);
    }
    // Runs whether or not there is an updater, from the link's current state.
    showTimeScale(MAILBOX_COMM->displayRateKnown());
}

MainWindow::~MainWindow()
{
    // The tool windows borrow m_outputs, so they go before it does.
    qDeleteAll(findChildren<WindowRockingCurve*>(Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<WindowRocking3D*>(Qt::FindDirectChildrenOnly));
    // The persistent tool windows that take m_outputs by reference are deleted explicitly, ahead
    // of the member.
    delete stepResponse;
    delete frequencyAnalysis;
    delete manualOutputs;
    // The form goes last.
    FormTeardown::deleteForm(this, ui);
}

void MainWindow::connectLoginSignals()
{
    // Each signal reaches its receivers in this order: feedback panel, PID
    // editors, ROC/ROI limits, beamline configuration, then this window.
    connect(DIALOG_LOGIN, &DialogLogin::userLevelChanged, feedbackControl, &WidgetFeedbackControl::checkUserLevel);
    connect(DIALOG_LOGIN, &DialogLogin::userLevelChanged, pidCtrl, &WidgetPidCtrl::enableAndDisableFields);
    connect(DIALOG_LOGIN, &DialogLogin::userLevelChanged, rocWindow, &WindowROC_ROI::checkUserLevel);
    connect(DIALOG_LOGIN, &DialogLogin::userLevelChanged, m_beamlineConf, &WindowBeamlineConf::checkUserLevel);
    connect(DIALOG_LOGIN, &DialogLogin::userLevelChanged, this, &MainWindow::handleUserLevelChange);
    // The heartbeat panel reports level changes too, to the same five receivers in the same order.
    connect(heartbeat, &HeartBeat::userLevelChanged, feedbackControl, &WidgetFeedbackControl::checkUserLevel);
    connect(heartbeat, &HeartBeat::userLevelChanged, pidCtrl, &WidgetPidCtrl::enableAndDisableFields);
    connect(heartbeat, &HeartBeat::userLevelChanged, rocWindow, &WindowROC_ROI::checkUserLevel);
    connect(heartbeat, &HeartBeat::userLevelChanged, m_beamlineConf, &WindowBeamlineConf::checkUserLevel);
    connect(heartbeat, &HeartBeat::userLevelChanged, this, &MainWindow::handleUserLevelChange);
}

void MainWindow::createWidgets()
{
    // The two scatters get indices 0 and 1, the same indices showROCwindow passes with them.
    graphXY1 = new WidgetGraphXY(0, this);
    graphXY2 = new WidgetGraphXY(1, this);
    graphFFT = new WidgetGraphFFT(this, 2);
    feedbackControl = new WidgetFeedbackControl(this);
    pidCtrl = new WidgetPidCtrl(this);
    stats = new WidgetStats(this);
    // Reads the level from the library while it is built, before any level
    // connection exists.
    heartbeat = new HeartBeat(this, &m_outputs);
    graphCurrents1 = new WidgetGraphCurrents(this, 4);
    graphCurrents2 = new WidgetGraphCurrents(this, 4);
    graphDAC = new WidgetGraphCurrents(this, 4);

    m_dockXY = new QDockWidget(tr("Graph XY"), this);
    addDockWidget(Qt::LeftDockWidgetArea, m_dockXY);

    // These containers have no parent yet; layoutDocks reparents them when it sets the layout and
    // the dock's widget.
    m_xyInner = new QWidget;
    m_xyLayout = new QHBoxLayout;
    m_controlInner = new QWidget;
    m_controlTabs = new QTabWidget;
    m_controlLayout = new QVBoxLayout;

    m_dockFFT = new QDockWidget(tr("Graph FFT"), this);
    addDockWidget(Qt::LeftDockWidgetArea, m_dockFFT);

    m_dockControl = new QDockWidget(tr("Control"), this);
    addDockWidget(Qt::RightDockWidgetArea, m_dockControl);

    m_dockCurrents1 = new QDockWidget(tr("Graph Currents BPM1"), this);
    // Both currents docks start hidden; nr_zentrims_changed shows each one only while its BPM is
    // present.
    m_dockCurrents1->hide();
    m_dockCurrents2 = new QDockWidget(tr("Graph Currents BPM2"), this);
    m_dockCurrents2->hide();

    graphPosX = new WidgetGraphPos(this, 0, 2);
    graphPosY = new WidgetGraphPos(this, 1, 2);
    graphInt = new WidgetGraphInt(this, 2);

    // The persistent dialogs; their timers run from here on, shown or not.
    m_beamlineConf = new WindowBeamlineConf(this);
    pidPicture = new WindowPIDparams(this);
    rocWindow = new WindowROC_ROI(this);
    dispSettings = new WindowDisplaySettings(this, &m_outputs);
    // m_outputs goes by reference to this window, the frequency analysis and the step response,
    // which is why the destructor deletes them explicitly.
    manualOutputs = new WindowManOutCtrl(m_outputs, this);
    picoammeters = new WindowPico(this);
    frequencyAnalysis = new WindowFrequencyAnalysis(m_outputs, this);
    sfpTable = new WindowSFPstatus(this);
    stepResponse = new WindowStepResponse(m_outputs, m_clock, this);
}

void MainWindow::layoutDocks()
{
    m_xyLayout->addWidget(graphXY1);
    m_xyLayout->addWidget(graphXY2);
    m_xyInner->setLayout(m_xyLayout);
    m_dockXY->setWidget(m_xyInner);
    m_dockXY->show();
    m_dockFFT->setWidget(graphFFT);

    m_dockXY->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_dockFFT->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Capped at three quarters of the window's height at the time this runs; the cap does not
    // follow later resizes.
    m_dockFFT->setMaximumHeight(height() * 3 / 4);

    m_controlTabs->addTab(feedbackControl, tr("Feedback"));
    m_controlTabs->addTab(pidCtrl, tr("PID Params"));
    m_controlTabs->addTab(stats, tr("Stats"));
    m_controlLayout->addWidget(heartbeat);
    m_controlLayout->addWidget(m_controlTabs);
    m_controlInner->setLayout(m_controlLayout);
    m_dockControl->setWidget(m_controlInner);
    m_dockControl->setFixedWidth(CONTROL_DOCK_WIDTH);

    // Decides which scatters show at start; later changes go through nr_zentrims_changed.
    const GraphFrame::ShownBpms present = GraphFrame::queryPresence();
    graphXY1->setVisible(present.bpm1);
    graphXY2->setVisible(present.bpm2);
}

void MainWindow::connectMenuActions()
{
    connect(ui->action_Beamline_Settings, &QAction::triggered, this, &MainWindow::showBeamlineConf);
    connect(ui->actionSFP_info, &QAction::triggered, this, &MainWindow::showSFPinfo);
    connect(ui->action_PID_Parameters, &QAction::triggered, this, &MainWindow::showPIDparams);
    connect(ui->action_Rocking_Curve, &QAction::triggered, this, &MainWindow::showRockCurve);
    connect(ui->action_ROC_ROI, &QAction::triggered, this, &MainWindow::showROCwindow);
    connect(ui->actionRocking_Curve_3D, &QAction::triggered, this, &MainWindow::showRockCurve3D);
    connect(ui->actionStep_Response, &QAction::triggered, this, &MainWindow::showStepResponse);
    connect(ui->actionPico_Amp, &QAction::triggered, this, &MainWindow::showPicoWindow);
    connect(ui->action_Save_Data, &QAction::triggered, this, &MainWindow::showSaveDataWindow);
    connect(ui->action_Login, &QAction::triggered, this, &MainWindow::showLoginDialog);
    connect(ui->action_Display_Settings, &QAction::triggered, this, &MainWindow::showDispSettings);
    connect(ui->action_Exit, &QAction::triggered, this, &MainWindow::Exit);
    connect(ui->action_About, &QAction::triggered, this, &MainWindow::showAboutDialog);
    connect(ui->actionManual_Output_Control, &QAction::triggered, this, &MainWindow::showManualOutputControl);
    connect(ui->action_Log, &QAction::triggered, this, &MainWindow::showLogWindow);
    connect(ui->actionFrequency_Analysis, &QAction::triggered, this, &MainWindow::showFrequencyAnalysisWindow);

    // In this order: this window, the beamline configuration, the ROC/ROI
    // limits, the statistics panel.
    connect(MAILBOX_COMM, &MailboxComm::nrZentrimsChanged, this, &MainWindow::nr_zentrims_changed);
    connect(MAILBOX_COMM, &MailboxComm::nrZentrimsChanged, m_beamlineConf, &WindowBeamlineConf::nr_zentrims_changed);
    connect(MAILBOX_COMM, &MailboxComm::nrZentrimsChanged, rocWindow, &WindowROC_ROI::nrZentrimChanged);
    connect(MAILBOX_COMM, &MailboxComm::nrZentrimsChanged, stats, &WidgetStats::nr_zentrims_changed);
}

QDockWidget* MainWindow::addTabDock(const QString& title, QWidget* content, QDockWidget* dock)
{
    // With no dock given, a new one titled title is made. Either way it goes to the bottom area
    // and is tabbed onto m_dockFFT, so the time graphs share the FFT dock's tab group.
    if (!dock)
        dock = new QDockWidget(title, this);
    dock->setWidget(content);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    tabifyDockWidget(m_dockFFT, dock);
    return dock;
}

bool MainWindow::setupCurrentsLike(WidgetGraphCurrents* graph, const char* name, unsigned kind,
                                   const QString& yLabel)
{
    // A graph that fails registration gets no axis labels, and the false return lets the caller
    // skip what depends on it. The prefix is the name plus "_".
    if (!MainWindowRules::registerGraph(graph, name, QString(name) + "_", kind, 4))
        return false;
    graph->setAxisLabels(tr("Time [s]"), yLabel);
    return true;
}

bool MainWindow::setupPosition(WidgetGraphPos* graph, const char* name, unsigned kind, const QStringList& names)
{
    if (!MainWindowRules::registerGraph(graph, name, QString(name) + "_", kind, 2))
        return false;
    graph->setAxisLabels(tr("Time [s]"), tr("Position [um]"), names);
    // Runs once the labels and channel names are in place.
    graph->chEnablesChanged();
    return true;
}

void MainWindow::setupGraphXY()
{
    // If the first scatter fails here, the second is neither registered nor connected.
    if (!MainWindowRules::registerScatter(graphXY1, "graphXY1", Updater::KindScatterBpm1))
        return;
    connectScatterToFeedback(graphXY1);
    if (MainWindowRules::registerScatter(graphXY2, "graphXY2", Updater::KindScatterBpm2))
        connectScatterToFeedback(graphXY2);
}

void MainWindow::connectScatterToFeedback(WidgetGraphXY* graph)
{
    // Feedback changes and selector changes both redraw the scatter, and a scatter change rewrites
    // the feedback panel's XY fields.
    connect(feedbackControl, &WidgetFeedbackControl::somethingChanged, graph, &WidgetGraphXY::updateGraphXY);
    connect(graph, &WidgetGraphXY::XYchanged, feedbackControl, &WidgetFeedbackControl::updateXYfields);
    connect(feedbackControl, &WidgetFeedbackControl::BPMselectorChanged, graph, &WidgetGraphXY::updateGraphXY);
}

void MainWindow::initPidWidgets()
{
    feedbackControl->readRegulatedAxes();
    feedbackControl->updateXYfields();
    // A failed poll is not shown as a status: the panel shows the last one read, or none.
    const PidStatusReading status = MAILBOX_COMM->pidStatusReading();
    // Trace: nothing read and no failure yet shows the start status PID_STATUS_OFF; nothing read
    // and the poll failing shows nothing; anything read is shown, even while later polls fail.
    if (status.read || !status.failing)
        heartbeat->updateHeartbeat(status.status);
}

void MainWindow::createNotes()
{
    m_pauseNote = new NoteArea(this);
    m_pauseNote->setObjectName(QStringLiteral("pausedNote"));
    // Given a sample note with a placeholder time, to reserve its room.
    m_pauseNote->reserveFor(MainWindowRules::pausedNote(QStringLiteral("00:00:00")));
    m_controllerNote = new NoteArea(this);
    m_controllerNote->setObjectName(QStringLiteral("controllerNote"));
    m_rateNote = new NoteArea(this);
    m_rateNote->setObjectName(QStringLiteral("rateNote"));
    // Reserved for the longest reason setDisplayRate builds: a refused rate together with a failed
    // read-back.
    m_rateNote->reserveFor(MainWindowRules::unknownRateNote(
        tr("the controller refused 100000 Hz (setDisplayFreq failed), and its rate could not be read back "
           "(getDisplayFreq failed)")));
    // Always in the bar, empty without a note: the bar keeps its height, and
    // the docks above it their size, whether the display is paused or not.
    for (NoteArea* note : {m_pauseNote, m_controllerNote, m_rateNote}) {
        // Black on amber: read at a glance, against the dark style as on a light one.
        note->setLook(QStringLiteral("font-weight: bold; padding: 2px 6px;"),
                      QStringLiteral("background: #ffd24d; color: #000000;"));
        // Each note gets stretch 1, so the three share the bar's width.
        statusBar()->addWidget(note, 1);
    }
}

void MainWindow::showControllerNote(const QString& problem)
{
    // An empty text clears the note and logs nothing.
    m_controllerNote->setNote(problem);
    if (problem.isEmpty())
        return;
    // Logged once the event loop runs: by then the log window listens.
    QTimer::singleShot(0, this, [problem] { QLOG_WARN() << problem; });
}

void MainWindow::showPaused(bool paused)
{
    // The title and the note follow the same flag; the note shows the time this slot ran, as
    // hh:mm:ss.
    setWindowTitle(MainWindowRules::titleWhilePaused(m_title, paused));
    m_pauseNote->setNote(
        paused ? MainWindowRules::pausedNote(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))) : QString());
}

void MainWindow::showTimeScale(bool rateKnown)
{
    // findChildren searches recursively, so panels nested anywhere under the window are reached.
    for (TimeGraphPanel* panel : findChildren<TimeGraphPanel*>())
        panel->setTimeScaleKnown(rateKnown);
    graphFFT->setRateKnown(rateKnown);
    // The reason is taken from the link at the time of the call.
    m_rateNote->setNote(rateKnown ? QString()
                                  : MainWindowRules::unknownRateNote(MAILBOX_COMM->displayRateProblem()));
}

void MainWindow::setupGraphFFT()
{
    if (!MainWindowRules::registerGraph(graphFFT, "graphFFT", "graphFFT", Updater::KindSpectrum, 2))
        return;
    graphFFT->setAxisLabels(tr("Frequency [Hz]"), QString());
}

void MainWindow::setupGraphCurrents()
{
    // Reuses the hidden docks made in createWidgets; the second graph is set up only if the first
    // registered.
    addTabDock(QString(), graphCurrents1, m_dockCurrents1);
    if (!setupCurrentsLike(graphCurrents1, "graphCurrents1", Updater::KindCurrentsBpm1, tr("Current [A]")))
        return;
    addTabDock(QString(), graphCurrents2, m_dockCurrents2);
    setupCurrentsLike(graphCurrents2, "graphCurrents2", Updater::KindCurrentsBpm2, tr("Current [A]"));
}

void MainWindow::setupGraphDAC()
{
    // The DAC graph gets a new dock of its own, labelled in volts.
    addTabDock(tr("Graph DAC"), graphDAC);
    setupCurrentsLike(graphDAC, "graphDAC", Updater::KindOutputVoltage, tr("Voltage [V]"));
}

void MainWindow::setupGraphPosX()
{
    addTabDock(tr("Graph Position X"), graphPosX);
    setupPosition(graphPosX, "graphPosX", Updater::KindPositionX, {tr("X (BPM1)"), tr("X (BPM2)")});
}

void MainWindow::setupGraphPosY()
{
    addTabDock(tr("Graph Position Y"), graphPosY);
    setupPosition(graphPosY, "graphPosY", Updater::KindPositionY, {tr("Y (BPM1)"), tr("Y (BPM2)")});
}

void MainWindow::setupGraphInt()
{
    addTabDock(tr("Graph Intensity"), graphInt);
    if (!MainWindowRules::registerGraph(graphInt, "graphInt", "graphInt_", Updater::KindIntensity, 2))
        return;
    graphInt->setAxisLabels(tr("Time [s]"), tr("Intensity [A]"), {tr("Int BPM1"), tr("Int BPM2")});
}

void MainWindow::nr_zentrims_changed(int)
{
    // The mask may be stale by the time this runs queued; the library's answer now counts.
    const GraphFrame::ShownBpms present = GraphFrame::queryPresence();
    // Hidden inside the "Graph XY" dock, which itself stays.
    graphXY1->setVisible(present.bpm1);
    graphXY2->setVisible(present.bpm2);
    // Unlike the scatters, the currents graphs are shown or hidden as whole docks.
    m_dockCurrents1->setVisible(present.bpm1);
    m_dockCurrents2->setVisible(present.bpm2);
    // setBpmHidden takes what to hide, hence the negations.
    graphFFT->setBpmHidden(!present.bpm1, !present.bpm2);
    graphInt->setBpmHidden(!present.bpm1, !present.bpm2);
    graphPosX->setBpmHidden(!present.bpm1, !present.bpm2);
    graphPosY->setBpmHidden(!present.bpm1, !present.bpm2);
    // The Pico entry stays offered while either BPM is present.
    ui->actionPico_Amp->setVisible(present.bpm1 || present.bpm2);
}

void MainWindow::showBeamlineConf()
{
    if (m_beamlineConf)
        m_beamlineConf->showAndRefresh();
}

void MainWindow::showSFPinfo()
{
    sfpTable->show();
}

void MainWindow::showPIDparams()
{
    pidPicture->showWindow();
}
void MainWindow::showROCwindow()
{
    // The references are set again at every opening, then the window is shown and refreshed.
    rocWindow->setUpdater(UPDATER);
    rocWindow->setBeamlineConf(m_beamlineConf);
    rocWindow->setGraphXY(graphXY1, 0);
    rocWindow->setGraphXY(graphXY2, 1);
    rocWindow->showAndRefresh();
}

void MainWindow::showRockCurve3D()
{
    // Each call builds a new window that shares m_outputs and the clock.
    auto* window = new WindowRocking3D(m_outputs, m_clock, this);
    // Its surface view holds an OpenGL context and buffers: gone once closed.
    window->setDeleteWhenClosed(true);
    window->show();
}

void MainWindow::showPicoWindow()
{
    picoammeters->show();
}

void MainWindow::showSaveDataWindow()
{
    // A new dialog at every call: a closed one goes away instead of piling up.
    auto* window = new WindowSaveData(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}
void MainWindow::showLoginDialog()
{
    // Without a login dialog the entry does nothing.
    if (!DIALOG_LOGIN)
        return;
    DIALOG_LOGIN->clearFields();
    // Re-runs the gated windows with the current level.
    DIALOG_LOGIN->updateLevel();
    DIALOG_LOGIN->show();
}
void MainWindow::showAboutDialog()
{
    // It holds nothing that outlives it, so a closed box goes away.
    about* box = new about(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void MainWindow::showRockCurve()
{
    // A new window at every call, deleted once closed.
    auto* window = new WindowRockingCurve(m_outputs, m_clock, this);
    window->setDeleteWhenClosed(true);
    window->show();
}

void MainWindow::Exit()
{
    // The outputs are asked to stop before the event loop is told to exit with code 0.
    m_outputs.requestStop();
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The base class handles the event first; only an accepted close ends the program.
    QMainWindow::closeEvent(event);
    // The program ends with its main window, even while the log window is open.
    if (event->isAccepted())
        Exit();
}

void MainWindow::showStepResponse()
{
    stepResponse->showWindow();
}

void MainWindow::showDispSettings()
{
    dispSettings->showWindow();
}

void MainWindow::handleUserLevelChange(int user_level)
{
    // Nothing enables the measurement entries again: they stay usable only
    // while every level reported since start has been "user".
    if (user_level == USER_LEVEL_ADMIN) {
        // Trace: admin disables the three measurement entries and enables manual outputs; user
        // enables manual outputs only and leaves the rest as they were; any other level disables
        // all four.
        ui->action_Rocking_Curve->setEnabled(false);
        ui->actionRocking_Curve_3D->setEnabled(false);
        ui->actionStep_Response->setEnabled(false);
        ui->actionManual_Output_Control->setEnabled(true);
    } else if (user_level == USER_LEVEL_USER) {
        ui->actionManual_Output_Control->setEnabled(true);
    } else {
        ui->action_Rocking_Curve->setEnabled(false);
        ui->actionRocking_Curve_3D->setEnabled(false);
        ui->actionStep_Response->setEnabled(false);
        ui->actionManual_Output_Control->setEnabled(false);
    }
}

void MainWindow::showManualOutputControl()
{
    manualOutputs->showWindow();
}

void MainWindow::showLogWindow()
{
    // The log window is a member, so it is shown here, not created.
    m_logWindow.show();
}
void MainWindow::showFrequencyAnalysisWindow()
{
    frequencyAnalysis->showWindow();
}

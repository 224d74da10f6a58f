/*
 * A dialog that runs frequency sweeps on the controller and draws their magnitude and phase as
 * Bode plots. A start checks the settings, reads the feedback state, the loop's output channel,
 * the BPM selector and the present output voltages, then hands a DisplayReader, the frequency list
 * and the sine's amplitudes and offsets to a FrequencyAnalysisWorker on its own QThread. The
 * worker's queued signals come back to add curve points, open circles for unreliable points, notes
 * and progress. Each sweep is one row that the tree item, the graph index in both plots and the
 * m_entries, m_magnitudes, m_phases and m_scaled lists all share, so adding and removing must
 * touch all of them together. m_worker is guarded by m_workerLock because the sweep thread clears
 * it, and the output lease is held from a start until sweepEnded.
 */
#include "WindowFrequencyAnalysis.h"

#include <cmath>

#include <QCloseEvent>
#include <QMutexLocker>
#include <QThread>

#include "BodeExport.h"
#include "DacOutputsWriter.h"
#include "DisplayReader.h"
#include "FormTeardown.h"
#include "FrequencyAnalysisWorker.h"
#include "FrequencyResponse.h"
#include "Globals.h"
#include "GraphFrame.h"
#include "MailboxComm.h"
#include "MeasurementClock.h"
#include "OutputOwner.h"
#include "PlotRefresher.h"
#include "Prompts.h"
#include "QsLog.h"
#include "UnloadedFields.h"
#include "VornLibrary.h"
#include "VornRecords.h"
#include "ui_windowfrequencyanalysis.h"

namespace {

// The name the outputs are held under: the window's title.
const QString TOOL_NAME = QStringLiteral("Frequency Analysis Tool");
// Lines of the note shown before it scrolls.
constexpr int NOTE_LINES_SHOWN = 8;

// Colours are cycled by sweep number modulo 6, so the seventh sweep (number 6) is drawn in the
// same red as the first.
constexpr int SWEEP_COLOURS[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                     {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// What a display field shows for a controller read that failed.
const QString NO_READING = QString::fromUtf8(UnloadedFields::DASH);

// A settings field holding a value the sweep refuses.
const QString REFUSED_FIELD_STYLE = QStringLiteral("QLineEdit { border: 2px solid #e06060; }");
// markField compares this property to the new state, so a field whose mark is unchanged keeps its
// style sheet and tooltip untouched.
const char* const REFUSED_PROPERTY = "refused";

// Four significant digits, for example 0.123456 gives "0.1235" and 1000 gives "1000".
QString hz(double f) { return QString::number(f, 'g', 4); }

// Each call makes a new ticker, so every log axis gets its own: base 10 with 8 sub-ticks between
// decades and about 4 major ticks.
QSharedPointer<QCPAxisTickerLog> logTicker()
{
    auto ticker = QSharedPointer<QCPAxisTickerLog>::create();
    ticker->setLogBase(10);
    ticker->setSubTickCount(8);
    ticker->setTickCount(4);
    return ticker;
}

// Shared by both plots: a logarithmic frequency axis that shows 1 to 100 Hz until the first
// autoscale, and dragging and zooming on both axes.
void styleBodePlot(QCustomPlot* plot)
{
    GraphFrame::applyBackground(plot, GraphFrame::PROVISIONAL_GRADIENT_END);
    GraphFrame::styleAxes(plot);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis})
        axis->grid()->setSubGridVisible(true);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectAxes |
                          QCP::iSelectLegend);
    plot->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    plot->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);

    plot->xAxis->setScaleType(QCPAxis::stLogarithmic);
    plot->xAxis->setTicker(logTicker());
    plot->xAxis->setLabel(QStringLiteral("Frequency [Hz]"));
    plot->xAxis->setRange(1, 100);
}

}  // namespace

// The clock starts as the system clock; setMeasurementClock can replace it, and the pointer is
// handed to each worker when its sweep starts.
WindowFrequencyAnalysis::WindowFrequencyAnalysis(OutputOwner& outputs, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::WindowFrequencyAnalysis)
    , m_outputs(outputs)
    , m_clock(&MeasurementClock::system())
{
    ui->setupUi(this);
    setupPlots();

    connect(ui->StartSweepPushButton, &QPushButton::clicked, this, &WindowFrequencyAnalysis::slotStartSweepPushButton);
    connect(ui->StopSweepPushButton, &QPushButton::clicked, this, &WindowFrequencyAnalysis::slotStopSweepPushButton);
    connect(ui->outputChComboBox, &QComboBox::currentIndexChanged, this,
            &WindowFrequencyAnalysis::outputChComboBoxChanged);
    connect(ui->inputChComboBox, &QComboBox::currentIndexChanged, this,
            &WindowFrequencyAnalysis::inputChComboBoxChanged);
    connect(ui->plotsTree, &QTreeWidget::itemChanged, this, &WindowFrequencyAnalysis::onPlotsTreeItemChanged);
    connect(ui->exportMeasPushButton, &QPushButton::clicked, this, &WindowFrequencyAnalysis::slotExportMeasPushButton);
    connect(ui->useBPMscalingCheckBox, &QCheckBox::stateChanged, this,
            &WindowFrequencyAnalysis::slotUseBPMscalingCheckBox);
    connect(ui->pushButtonAutoscale, &QPushButton::clicked, this, &WindowFrequencyAnalysis::slotPushButtonAutoscale);
    connect(ui->clearGraphsPushButton, &QPushButton::clicked, this,
            &WindowFrequencyAnalysis::slotClearGraphsPushButton);
    // Typing only clears marks, so a field turns red only once editing is finished, while a mark
    // is removed as soon as the text becomes acceptable.
    for (QLineEdit* field : {ui->startFreqLineEdit, ui->stopFreqLineEdit, ui->lengthLineEdit}) {
        connect(field, &QLineEdit::textChanged, this, [this] { markRefusedFields(true); });
        connect(field, &QLineEdit::editingFinished, this, [this] { markRefusedFields(); });
    }
    updateNote();

    // Both handlers read the controller, so the channel fields show what it drives now rather than
    // what the form was designed with.
    outputChComboBoxChanged();
    inputChComboBoxChanged();
    useBPMscaling = true;
    ui->progressBar->setValue(0);
    ui->StopSweepPushButton->setEnabled(false);
}

// Stop asks the worker to end, the loop then waits for every thread that is a direct child, and
// only after that is the generator called with 0, so no step runs against it.
WindowFrequencyAnalysis::~WindowFrequencyAnalysis()
{
    // The sweep thread is our child: it must have ended before it is destroyed.
    stopSweep();
    // Their queued quit would never be delivered now; an earlier sweep's thread
    // may still be on its way out too.
    for (QThread* thread : findChildren<QThread*>(QString(), Qt::FindDirectChildrenOnly)) {
        thread->quit();
        thread->wait();
    }
    funcGenEnable(0);
    // The sweep's end may never be delivered now that the event loop is over.
    m_lease.reset();
    FormTeardown::deleteForm(this, ui);
}

// Only sweeps started after this call use the new clock, because the worker takes it at start.
void WindowFrequencyAnalysis::setMeasurementClock(MeasurementClock& clock)
{
    m_clock = &clock;
}

// Magnitude gets a logarithmic y axis in exponent notation, and phase a linear one starting at
// -360 to 360 degrees. Each plot gets a PlotRefresher, and replotBoth goes through these instead
// of replotting directly.
void WindowFrequencyAnalysis::setupPlots()
{
    QCustomPlot* mg = ui->graphMg;
    styleBodePlot(mg);
    mg->yAxis->setScaleType(QCPAxis::stLogarithmic);
    mg->yAxis->setTicker(logTicker());
    mg->yAxis->setLabel(QStringLiteral("Magnitude"));
    mg->yAxis->setNumberFormat(QStringLiteral("e"));
    mg->yAxis->setNumberPrecision(2);

    QCustomPlot* ph = ui->graphPh;
    styleBodePlot(ph);
    ph->yAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    ph->yAxis->setLabel(QStringLiteral("Phase [deg]"));
    ph->yAxis->setRange(-360, 360);
    ph->yAxis->setNumberFormat(QStringLiteral("f"));
    ph->yAxis->setNumberPrecision(2);

    m_refreshMg = new PlotRefresher(mg);
    m_refreshPh = new PlotRefresher(ph);
}

void WindowFrequencyAnalysis::replotBoth()
{
    m_refreshMg->replot();
    m_refreshPh->replot();
}

// The channels and voltages are read again because a scan, manual control or the feedback may have
// changed them while the window was hidden.
void WindowFrequencyAnalysis::showWindow()
{
    outputChComboBoxChanged();
    inputChComboBoxChanged();
    getOutputChValue();
    // What was refused before it was closed is still refused.
    markRefusedFields();
    show();
    raise();
    activateWindow();
}

// The tooltip names the allowed range only while the field is refused.
void WindowFrequencyAnalysis::markField(QLineEdit* field, bool refused, const QString& allowed)
{
    if (field->property(REFUSED_PROPERTY).toBool() == refused)
        return;
    field->setProperty(REFUSED_PROPERTY, refused);
    field->setStyleSheet(refused ? REFUSED_FIELD_STYLE : QString());
    field->setToolTip(refused ? tr("Not allowed: %1").arg(allowed) : QString());
}

// With onlyClear set, only fields that are no longer refused are updated. For example, a start
// field showing "600" as refused is cleared when it becomes "60", but a refused value typed into a
// clean field stays unmarked until editing finishes.
void WindowFrequencyAnalysis::markRefusedFields(bool onlyClear)
{
    const FrequencyResponse::RefusedFields refused = FrequencyResponse::refusedFields(
        ui->startFreqLineEdit->text(), ui->stopFreqLineEdit->text(), ui->lengthLineEdit->text());
    const auto mark = [&](QLineEdit* field, bool isRefused, const QString& allowed) {
        if (!onlyClear || !isRefused)
            markField(field, isRefused, allowed);
    };
    // These texts, like the prompts in buildFrequencyList, only describe the ranges;
    // FrequencyResponse::refusedFields and checkSettings are what decide them.
    mark(ui->startFreqLineEdit, refused.start, tr("0.1 to 500 Hz, below the stop frequency"));
    mark(ui->stopFreqLineEdit, refused.stop, tr("1 to 1000 Hz, above the start frequency"));
    mark(ui->lengthLineEdit, refused.length, tr("a whole number of 2 to 1001 points"));
}

// ---- settings ---------------------------------------------------------------------

int WindowFrequencyAnalysis::buildFrequencyList()
{
    // Returns the number of points, or -1 after a prompt. Text that is not a number converts to 0
    // here, and checkSettings judges that 0 like any other value.
    const int length = ui->lengthLineEdit->text().toInt();
    const double start = ui->startFreqLineEdit->text().toDouble();
    const double stop = ui->stopFreqLineEdit->text().toDouble();

    // Fields are marked before the prompt appears, so the operator can see which one was refused.
    const FrequencyResponse::Refusal refusal = FrequencyResponse::checkSettings(start, stop, length);
    if (refusal != FrequencyResponse::Refusal::None)
        markRefusedFields();
    switch (refusal) {
    case FrequencyResponse::Refusal::Start:
        Prompts::critical(this, QStringLiteral("Start frequency not allowed ...\n"),
                          QStringLiteral("Range of allowed Start frequency values: [0.1, 500] Hz  \n\n"));
        return -1;
    case FrequencyResponse::Refusal::Stop:
        Prompts::critical(this, QStringLiteral("Stop frequency not allowed ...\n"),
                          QStringLiteral("Range of allowed Stop frequency values: [1, 1000] Hz  \n\n"));
        return -1;
    case FrequencyResponse::Refusal::StartNotBelowStop:
        Prompts::critical(this, QStringLiteral("Start/Stop frequency not allowed ...\n"),
                          QStringLiteral("Stop freq must always be greater than Start freq! \n\n"));
        return -1;
    case FrequencyResponse::Refusal::Length:
        Prompts::critical(this, QStringLiteral("Number of frequency points not allowed ...\n"),
                          QStringLiteral("Range of allowed frequency points: [2, 1001]   \n\n"));
        return -1;
    case FrequencyResponse::Refusal::None:
        break;
    }
    // Only the exact text "lin" passes true; every other choice passes false.
    const bool linear = ui->sweepTypeComboBox->currentText() == QStringLiteral("lin");
    // m_frequencies is replaced only after the settings pass, and showProgressEnd later takes the
    // sweep's total from it.
    m_frequencies = FrequencyResponse::frequencyList(start, stop, length, linear);
    return length;
}

// c gets the raw channel that the chosen loop drives, or -1 on a failed read. The return value is
// FrequencyResponse::outputWord of that channel, which a start treats as negative when the channel
// cannot be swept. m_outputChannelRead records whether the read itself worked.
int WindowFrequencyAnalysis::getOutputWordIndex(int& c)
{
    uint8_t x = 0, y = 0, i0 = 0;
    m_outputChannelRead = MAILBOX_COMM->getPIDoutSel(&x, &y, &i0) >= 0;
    // A failed read names no channel: nothing is driven from it.
    if (!m_outputChannelRead) {
        c = -1;
        return -1;
    }
    c = ui->outputChComboBox->currentText() == QStringLiteral("x") ? x : y;
    return FrequencyResponse::outputWord(c);
}

// Returns 0 when the selected BPM is 0, 1 for any other value, and -1 on a failed read. This index
// selects the POS_SCALE entry and the input word.
int WindowFrequencyAnalysis::inputBpm()
{
    int x = 0, y = 0, i0 = 0;
    if (MAILBOX_COMM->getBPMselector(&x, &y, &i0) < 0)
        return -1;
    const int selected = ui->inputChComboBox->currentText() == QStringLiteral("x") ? x : y;
    return selected == 0 ? 0 : 1;
}

int WindowFrequencyAnalysis::getInputWordIndex()
{
    const int bpm = inputBpm();
    if (bpm < 0)
        return -1;
    return FrequencyResponse::inputWord(ui->inputChComboBox->currentText() == QStringLiteral("x"), bpm);
}

// On a failed read m_bpmScale keeps the value it had before.
void WindowFrequencyAnalysis::getBPMScale()
{
    const int bpm = inputBpm();
    if (bpm < 0)
        return;
    m_bpmScale = ui->inputChComboBox->currentText() == QStringLiteral("x") ? POS_SCALE_X[bpm] : POS_SCALE_Y[bpm];
}

// The field is one-based, so channel 2 is shown as OUT3.
void WindowFrequencyAnalysis::outputChComboBoxChanged()
{
    getOutputWordIndex(m_outputChannel);
    ui->outOrvaneChLineEdit->setText(m_outputChannelRead ? QStringLiteral("OUT") + QString::number(m_outputChannel + 1)
                                                         : NO_READING);
    getOutputChValue();
}

void WindowFrequencyAnalysis::getOutputChValue()
{
    showOutputVoltages(readOutputVoltages());
}

// The 0 to 3 check keeps the index within the four voltages. The value is shown with a decimal
// comma, so 1.25 appears as "1,25".
void WindowFrequencyAnalysis::showOutputVoltages(const OutputVoltages& read)
{
    // A voltage that could not be read is shown as none, never as the one read before.
    if (!read.valid())
        QLOG_WARN() << "Frequency analysis: the output voltages were not read:" << read.error;
    if (!read.valid() || m_outputChannel < 0 || m_outputChannel > 3) {
        ui->offsetspinBox->clear();
        return;
    }
    ui->offsetspinBox->setText(
        QString::number(read.volts[size_t(m_outputChannel)], 'g', 6).replace(QLatin1Char('.'), QLatin1Char(',')));
}

// The BPM is shown one-based, and as a dash when the selector could not be read.
void WindowFrequencyAnalysis::inputChComboBoxChanged()
{
    int x = 0, y = 0, i0 = 0;
    const bool read = MAILBOX_COMM->getBPMselector(&x, &y, &i0) >= 0;
    const bool xAxis = ui->inputChComboBox->currentText() == QStringLiteral("x");
    ui->inZentrimChLineEdit->setText(xAxis ? QStringLiteral("X") : QStringLiteral("Y"));
    ui->inBpmChLineEdit->setText(read ? QString::number((xAxis ? x : y) + 1) : NO_READING);
}

void WindowFrequencyAnalysis::slotUseBPMscalingCheckBox(int)
{
    useBPMscaling = ui->useBPMscalingCheckBox->isChecked();
}

// ---- sweeps --------------------------------------------------------------------------

void WindowFrequencyAnalysis::refuseForRead(const QString& text)
{
    // Every refusal caused by a failed controller read is logged before the prompt appears.
    QLOG_WARN() << "Frequency analysis: the sweep was not started:" << text;
    Prompts::critical(this, QStringLiteral("Error"), text + tr("\n\nThe sweep was not started."));
}

// The checks run in this order: lease, display filter, feedback state, settings, output channel,
// input channel, display device, output voltages, sine range. Each early return destroys the local
// lease and so gives the outputs back. Nothing the window keeps changes until every check has
// passed.
void WindowFrequencyAnalysis::slotStartSweepPushButton()
{
    // Start is disabled while a sweep runs; a click already on its way starts nothing.
    if (m_lease)
        return;
    // Before anything reaches the controller; given back if the start is refused below.
    std::unique_ptr<OutputLease> lease =
        m_outputs.takeOrExplain(this, TOOL_NAME, [this] { stopSweep(); }, DisplayRateUse::Sets);
    // A null lease means the outputs were not given; takeOrExplain is handed stopSweep as the way
    // to stop this sweep.
    if (!lease)
        return;

    bool savedFilter = false;
    bool filterRead = false;
    // The rate and filter state read here go to the worker as setDisplayRateBefore and
    // savedFilter.
    const double rateBefore = MAILBOX_COMM->getDisplayFreq(&savedFilter, &filterRead);
    if (!filterRead) {
        // The sweep could not put the filter back as it found it.
        Prompts::critical(this, QStringLiteral("Error"),
                          tr("getDisplayFreq() failed: the display filter setting could not be read.\n\n"
                             "The sweep was not started."));
        return;
    }

    // Read now, not as last polled: the sweep must not drive a beam the feedback holds.
    const PID_Status_Type status = getPIDstatus();
    // A negative status is a failed read, which is refused just like a running feedback.
    if (status < 0) {
        refuseForRead(tr("getPIDstatus() failed: whether the feedback is off could not be read."));
        return;
    }
    if (status != PID_STATUS_OFF) {
        Prompts::critical(this, QStringLiteral("PID Running"), QStringLiteral("Stop feedback before Frequency Analysis"));
        return;
    }
    // A refusal has already prompted and marked the fields.
    if (buildFrequencyList() < 1)
        return;

    const QString loop = ui->outputChComboBox->currentText() == QStringLiteral("x") ? tr("X") : tr("Y");
    int c = -1;
    // The channel is read again instead of trusting m_outputChannel, because the loop's output may
    // have changed since the combo box last read it.
    const int outputWord = getOutputWordIndex(c);
    ui->outOrvaneChLineEdit->setText(m_outputChannelRead ? QStringLiteral("OUT") + QString::number(c + 1) : NO_READING);
    if (!m_outputChannelRead) {
        m_outputChannel = -1;
        ui->offsetspinBox->clear();
        refuseForRead(tr("getPIDoutSel() failed: the output that the %1 loop drives could not be read.").arg(loop));
        return;
    }
    // The read worked, but the channel lies outside the four that can be swept; the prompt shows
    // it one-based.
    if (outputWord < 0) {
        // The generator and the output records have four channels only.
        Prompts::critical(this, QStringLiteral("Output channel not allowed ...\n"),
                          QStringLiteral("The feedback drives output channel %1; only OUT1 to OUT4 can be swept.  \n\n")
                              .arg(c + 1));
        return;
    }
    m_outputChannel = c;

    const int inputWord = getInputWordIndex();
    if (inputWord < 0) {
        ui->inBpmChLineEdit->setText(NO_READING);
        refuseForRead(tr("getBPMselector() failed: the BPM that feeds the %1 loop could not be read.")
                          .arg(ui->inputChComboBox->currentText() == QStringLiteral("x") ? tr("X") : tr("Y")));
        return;
    }

    // The reader is opened before anything is driven, and its ownership moves to the worker.
    auto display = std::make_unique<DisplayReader>();
    if (!display->isOpen()) {
        QLOG_WARN() << "Frequency analysis:" << display->openError();
        Prompts::critical(this, QStringLiteral("Error"), QStringLiteral("Cannot open /dev/vorn_dma_displ"));
        return;
    }
    // The sine runs around the voltages the outputs hold now: a scan, manual control
    // or the feedback may have moved them since the window last read them.
    const OutputVoltages present = readOutputVoltages(*display);
    showOutputVoltages(present);
    if (!present.valid()) {
        Prompts::critical(this, QStringLiteral("Error"),
                          tr("The output voltages could not be read (%1).\n\nThe sweep was not started.")
                              .arg(present.error));
        return;
    }
    // The output unit cannot follow a sine beyond its range: the peaks would be cut.
    const double vpp = ui->amplspinBox->value();
    const double centre = present.volts[size_t(c)];
    // For example, 4 Vpp around 1 V puts the peaks at -1 V and 3 V, and both must lie within the
    // DAC limits.
    if (centre - 0.5 * vpp < DAC_OUTPUT_MIN_V || centre + 0.5 * vpp > DAC_OUTPUT_MAX_V) {
        Prompts::critical(this, QStringLiteral("Error"),
                          tr("A sine of %1 Vpp around the %2 V that OUT%3 holds leaves the output range of %4 to "
                             "%5 V.\n\nThe sweep was not started.")
                              .arg(vpp)
                              .arg(centre)
                              .arg(c + 1)
                              .arg(DAC_OUTPUT_MIN_V)
                              .arg(DAC_OUTPUT_MAX_V));
        return;
    }
    // The scale is read again at start, so the worker gets the BPM that feeds the loop now.
    getBPMScale();

    // Only the swept channel gets an amplitude, and every offset is that output's present voltage,
    // so the worker is given each output's current level rather than zero.
    std::array<float, 4> amplitudes{0.0f, 0.0f, 0.0f, 0.0f};
    amplitudes[size_t(c)] = float(vpp);
    std::array<float, 4> offsets{};
    for (size_t k = 0; k < offsets.size(); ++k)
        offsets[k] = float(present.volts[k]);

    // The graphs exist before the worker, and their row is the id each signal carries back.
    // m_sweepRow lets sweepEnded drop the row again if it stayed empty.
    const int id = addSweepGraphs();
    m_sweepRow = id;
    m_stepsDone = 0;
    m_sweepFailed = false;
    m_leftOut.clear();
    // The lease is stored only now; holding it is what makes a later click on Start return at
    // once.
    m_lease = std::move(lease);
    ui->StartSweepPushButton->setEnabled(false);
    ui->StopSweepPushButton->setEnabled(true);
    ui->progressBar->setFormat(QStringLiteral("%p%"));
    ui->progressBar->setValue(0);

    // The thread is parented to the window, so the destructor can still find it through
    // findChildren.
    auto* thread = new QThread(this);
    auto* worker = new FrequencyAnalysisWorker(std::move(display), m_frequencies, savedFilter, id, c, m_bpmScale,
                                               amplitudes, offsets, inputWord, useBPMscaling);
    worker->setMeasurementClock(*m_clock);
    worker->setDisplayRateBefore(int(rateBefore));
    {
        QMutexLocker lock(&m_workerLock);
        // m_worker is set before the thread starts, so Stop can reach the worker from the first
        // step.
        m_worker = worker;
    }
    worker->moveToThread(thread);

    connect(thread, &QThread::started, worker, &FrequencyAnalysisWorker::run);
    // The worker lives on the sweep thread, so these connections are queued and their slots run on
    // the GUI thread.
    connect(worker, &FrequencyAnalysisWorker::progressUpdated, ui->progressBar, &QProgressBar::setValue);
    connect(worker, &FrequencyAnalysisWorker::frequencyStepDone, this, &WindowFrequencyAnalysis::onFrequencyStepDone);
    connect(worker, &FrequencyAnalysisWorker::frequencyStepUnreliable, this,
            &WindowFrequencyAnalysis::onFrequencyStepUnreliable);
    connect(worker, &FrequencyAnalysisWorker::pointLeftOut, this, &WindowFrequencyAnalysis::onPointLeftOut);
    connect(worker, &FrequencyAnalysisWorker::measuringAgain, this, &WindowFrequencyAnalysis::onMeasuringAgain);
    connect(worker, &FrequencyAnalysisWorker::stepProgress, ui->progressBar, &QProgressBar::setValue);
    // Every frequency the sweep got through, whatever it showed for it.
    connect(worker, &FrequencyAnalysisWorker::progressUpdated, this, [this] {
        ++m_stepsDone;
        showMeasuringAgain(QString());
    });
    connect(worker, &FrequencyAnalysisWorker::failed, this, &WindowFrequencyAnalysis::sweepFailed);
    // On finished the thread quits, the worker is deleted later, and the thread deletes itself
    // once it has ended.
    connect(worker, &FrequencyAnalysisWorker::finished, thread, &QThread::quit);
    connect(worker, &FrequencyAnalysisWorker::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // On the sweep thread, before the worker can be deleted: Stop must not reach it afterwards.
    connect(worker, &FrequencyAnalysisWorker::finished, this, [this] { forgetWorker(); }, Qt::DirectConnection);
    connect(worker, &FrequencyAnalysisWorker::finished, this, [this] { sweepEnded(); });
    thread->start(QThread::InheritPriority);
}

// The bar is reset at once; the controls return only when sweepEnded runs.
void WindowFrequencyAnalysis::slotStopSweepPushButton()
{
    ui->progressBar->setValue(0);
    stopSweep();
}

// This only asks the worker to stop; the buttons and the lease change later in sweepEnded. The
// lock keeps the worker from being forgotten and deleted between the check and the call.
void WindowFrequencyAnalysis::stopSweep()
{
    QMutexLocker lock(&m_workerLock);
    if (m_worker)
        m_worker->stop();
}

// True from the start until the worker's finished signal clears it on the sweep thread.
bool WindowFrequencyAnalysis::sweepRunning() const
{
    QMutexLocker lock(&m_workerLock);
    return m_worker != nullptr;
}

// Runs on the sweep thread through a direct connection, before deleteLater can delete the worker.
void WindowFrequencyAnalysis::forgetWorker()
{
    QMutexLocker lock(&m_workerLock);
    m_worker = nullptr;
}

// Releasing the lease here gives the outputs back. A row with no measured point and no note, such
// as one stopped before its first frequency, is removed.
void WindowFrequencyAnalysis::sweepEnded()
{
    showMeasuringAgain(QString());
    ui->StartSweepPushButton->setEnabled(true);
    ui->StopSweepPushButton->setEnabled(false);
    m_lease.reset();
    showProgressEnd();
    const int row = m_sweepRow;
    m_sweepRow = -1;
    // The bounds check matters because clearing the graphs sets m_sweepRow to -1 and removing rows
    // shrinks m_entries.
    if (row >= 0 && row < m_entries.size() && m_entries[row].measured == 0 && m_entries[row].notes.isEmpty())
        removeEntry(row);
    if (!m_leftOut.isEmpty())
        Prompts::warning(this, tr("Frequency analysis"),
                         tr("No point is shown for these frequencies:\n") + m_leftOut.join(QLatin1Char('\n')));
}

// A failure wins even when every step was counted. For example, stopping after 50 of 101 shows
// "Stopped after 50 of 101 frequencies".
void WindowFrequencyAnalysis::showProgressEnd()
{
    const int total = int(m_frequencies.size());
    // Where it ended, not how far it had come when it was last told.
    if (m_stepsDone >= total && !m_sweepFailed)
        ui->progressBar->setFormat(QStringLiteral("%p%"));
    else if (m_sweepFailed)
        ui->progressBar->setFormat(tr("Failed after %1 of %2 frequencies").arg(m_stepsDone).arg(total));
    else
        ui->progressBar->setFormat(tr("Stopped after %1 of %2 frequencies").arg(m_stepsDone).arg(total));
}

void WindowFrequencyAnalysis::sweepFailed(const QString& reason)
{
    m_sweepFailed = true;
    Prompts::warning(this, tr("Frequency analysis failed"), reason);
}

// removeGraph relies on graph index equal to row, because the circle curves are plottables and not
// graphs. Resetting m_sweepCount to the number of entries makes the next sweep's number, colour
// and tree position follow from the rows left.
void WindowFrequencyAnalysis::removeEntry(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    ui->graphMg->removeGraph(row);
    ui->graphPh->removeGraph(row);
    ui->graphMg->removePlottable(m_entries[row].unreliableMg);
    ui->graphPh->removePlottable(m_entries[row].unreliablePh);
    m_magnitudes.removeAt(row);
    m_phases.removeAt(row);
    m_scaled.removeAt(row);
    m_entries.removeAt(row);
    delete ui->plotsTree->takeTopLevelItem(row);
    m_sweepCount = int(m_entries.size());
    updateNote();
    replotBoth();
}

// The note gathers the "measuring again" line and the notes of every row, so it is rebuilt from
// all entries on every change.
void WindowFrequencyAnalysis::updateNote()
{
    QStringList notes;
    for (const Entry& entry : m_entries)
        notes += entry.notes;
    QStringList text;
    if (!m_measuringAgain.isEmpty())
        text << m_measuringAgain;
    if (!notes.isEmpty())
        text << tr("Not measured reliably, drawn as open circles apart from the curves and left out of the export:\n") +
                    notes.join(QLatin1Char('\n'));
    // Below the plots, beside no control: the note takes its room from the plots.
    if (text.isEmpty())
        ui->sweepNoteLabel->clearNote();
    else
        ui->sweepNoteLabel->setNote(text.join(QLatin1Char('\n')));
    // A note of many points scrolls past a few lines: it never asks the window
    // for more height, which would move the controls beside the plots.
    const int needed = ui->sweepNoteLabel->heightForWidth(ui->sweepNoteScroll->viewport()->width());
    // The height follows the text but is capped at NOTE_LINES_SHOWN lines; anything beyond that
    // scrolls.
    ui->sweepNoteScroll->setFixedHeight(qMin(needed, NOTE_LINES_SHOWN * fontMetrics().lineSpacing()));
}

// The duration is shown with one decimal, and the progress format names the frequency until the
// next step clears it.
void WindowFrequencyAnalysis::onMeasuringAgain(int graph_id, double freq, double seconds, const QString& reason)
{
    Q_UNUSED(graph_id)
    showMeasuringAgain(
        tr("Measuring %1 Hz again over %2 s: %3.").arg(hz(freq), QString::number(seconds, 'f', 1), reason));
    ui->progressBar->setFormat(tr("%1 Hz again: %p%").arg(hz(freq)));
}

// Unchanged text returns early, so the call made on every step costs nothing when no line is
// shown. Clearing the text also resets the progress format.
void WindowFrequencyAnalysis::showMeasuringAgain(const QString& text)
{
    if (text == m_measuringAgain)
        return;
    if (text.isEmpty())
        ui->progressBar->setFormat(QStringLiteral("%p%"));
    m_measuringAgain = text;
    updateNote();
}

// The name combines both channel choices and the sweep number, for example "plot_x_y_3".
int WindowFrequencyAnalysis::addSweepGraphs()
{
    const QString name = QStringLiteral("plot_%1_%2_%3")
                             .arg(ui->outputChComboBox->currentText(), ui->inputChComboBox->currentText())
                             .arg(m_sweepCount);
    auto* item = new QTreeWidgetItem;
    item->setText(0, name);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(0, Qt::Checked);
    // Graphs first: inserting the item may already report its check state.
    const int* rgb = SWEEP_COLOURS[m_sweepCount % 6];
    const QPen pen(QBrush(QColor(rgb[0], rgb[1], rgb[2])), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    for (QCustomPlot* plot : {ui->graphMg, ui->graphPh}) {
        QCPGraph* graph = plot->addGraph();
        graph->setPen(pen);
        graph->setAntialiased(false);
        auto data = GraphData::create();
        // The data object is kept in m_magnitudes or m_phases, so the point handlers add to the
        // graph's data directly.
        graph->setData(data);
        (plot == ui->graphMg ? m_magnitudes : m_phases).append(data);
    }
    // Points measured but not reliably: open circles of the sweep's colour, never joined to its curve.
    Entry entry;
    for (QCustomPlot* plot : {ui->graphMg, ui->graphPh}) {
        auto* curve = new QCPCurve(plot->xAxis, plot->yAxis);
        curve->setLineStyle(QCPCurve::lsNone);
        curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, pen.color(), 9));
        curve->setPen(pen);
        (plot == ui->graphMg ? entry.unreliableMg : entry.unreliablePh) = curve;
    }
    m_entries.append(entry);
    // The export states the scaling the sweep ran with, whatever the box says by then.
    m_scaled.append(useBPMscaling);
    // The item goes in at m_sweepCount, which matches the row appended above.
    ui->plotsTree->insertTopLevelItem(m_sweepCount, item);
    item->setSelected(true);
    // Returns the row and then advances the count.
    return m_sweepCount++;
}

// Ids out of range are ignored, for example points arriving after the graphs were cleared during a
// sweep. Each point autoscales both plots.
void WindowFrequencyAnalysis::onFrequencyStepDone(int graph_id, double freq, double amp, double pha)
{
    if (graph_id < 0 || graph_id >= m_magnitudes.size() || graph_id >= m_phases.size())
        return;
    m_magnitudes[graph_id]->add(QCPGraphData(freq, amp));
    m_phases[graph_id]->add(QCPGraphData(freq, pha));
    if (graph_id < m_entries.size())
        ++m_entries[graph_id].measured;
    slotPushButtonAutoscale();
}

// The note names the row by its tree item's text, so a renamed or missing item changes only the
// note.
void WindowFrequencyAnalysis::onFrequencyStepUnreliable(int graph_id, double freq, double amp, double pha,
                                                        const QString& reason)
{
    if (graph_id < 0 || graph_id >= m_entries.size())
        return;
    Entry& entry = m_entries[graph_id];
    entry.unreliableMg->addData(freq, amp);
    entry.unreliablePh->addData(freq, pha);
    const QTreeWidgetItem* item = ui->plotsTree->topLevelItem(graph_id);
    entry.notes << tr("%1 at %2 Hz: %3").arg(item ? item->text(0) : QString(), hz(freq), reason);
    updateNote();
    slotPushButtonAutoscale();
}

// Collected here and shown once, in sweepEnded.
void WindowFrequencyAnalysis::onPointLeftOut(int graph_id, double freq, const QString& reason)
{
    Q_UNUSED(graph_id)
    m_leftOut << tr("%1 Hz: %2").arg(hz(freq), reason);
}

// ---- the plots -----------------------------------------------------------------------

void WindowFrequencyAnalysis::onPlotsTreeItemChanged(QTreeWidgetItem* item, int col)
{
    // A tree row matches the graph index in both plots; the circles are hidden and shown together
    // with their curves.
    const int row = ui->plotsTree->indexOfTopLevelItem(item);
    if (row < 0 || row >= ui->graphMg->graphCount() || row >= ui->graphPh->graphCount())
        return;
    const bool visible = item->checkState(col) == Qt::Checked;
    ui->graphMg->graph(row)->setVisible(visible);
    ui->graphPh->graph(row)->setVisible(visible);
    if (row < m_entries.size()) {
        m_entries[row].unreliableMg->setVisible(visible);
        m_entries[row].unreliablePh->setVisible(visible);
    }
    replotBoth();
}

// With MARGIN at 0.03, a log axis from 1 to 100 is widened by a factor of 100^0.03, about 1.148,
// to about 0.871 to 114.8. A linear axis from -90 to 90 gets 5.4 on each side.
void WindowFrequencyAnalysis::slotPushButtonAutoscale()
{
    // A little room beyond the data: a point drawn apart at the first or last
    // frequency, or at the top or the bottom, is an open circle that the plot's
    // edge would otherwise cut to a quarter.
    constexpr double MARGIN = 0.03;
    for (QCustomPlot* plot : {ui->graphMg, ui->graphPh}) {
        plot->rescaleAxes(false);
        for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
            const QCPRange r = axis->range();
            if (axis->scaleType() == QCPAxis::stLogarithmic) {
                // A log range that is not positive or has no width is left as rescaleAxes set it.
                if (r.lower > 0.0 && r.upper > r.lower) {
                    const double factor = std::pow(r.upper / r.lower, MARGIN);
                    axis->setRange(r.lower / factor, r.upper * factor);
                }
            } else if (r.upper > r.lower) {
                const double pad = MARGIN * (r.upper - r.lower);
                axis->setRange(r.lower - pad, r.upper + pad);
            }
        }
    }
    replotBoth();
}

void WindowFrequencyAnalysis::slotClearGraphsPushButton()
{
    // The graphs and the points drawn apart from them.
    ui->graphMg->clearPlottables();
    ui->graphPh->clearPlottables();
    m_magnitudes.clear();
    m_phases.clear();
    m_scaled.clear();
    m_entries.clear();
    ui->plotsTree->clear();
    m_sweepCount = 0;
    // A sweep still running has no entry any more.
    m_sweepRow = -1;
    updateNote();
    replotBoth();
}

void WindowFrequencyAnalysis::slotExportMeasPushButton()
{
    // Rows are exported in selection order, each to its own file whose name comes from the chosen
    // path and the item's text.
    const QList<QTreeWidgetItem*> selected = ui->plotsTree->selectedItems();
    if (selected.isEmpty()) {
        Prompts::critical(this, QStringLiteral("0 selected graphs ...\n"),
                          QStringLiteral("There are no selected graphs!  \n\n"));
        return;
    }
    const QString path = Prompts::saveFileName(this, QStringLiteral("Select a file to export the data"), QString(),
                                               QStringLiteral("CSV files (*.csv);;All Files (*)"));
    if (path.isEmpty())
        return;

    QStringList failed;
    for (QTreeWidgetItem* item : selected) {
        const int row = ui->plotsTree->indexOfTopLevelItem(item);
        // Items without a complete row of data are skipped without a message.
        if (row < 0 || row >= m_magnitudes.size() || row >= m_phases.size() || row >= m_scaled.size())
            continue;
        const QString name = BodeExport::fileName(path, item->text(0));
        const FileWriteResult written = BodeExport::write(name, m_scaled[row], *m_magnitudes[row], *m_phases[row]);
        if (!written.ok)
            failed << QStringLiteral("%1: %2").arg(name, written.error);
    }
    // The other files are written; the operator must not take a missing one for saved.
    if (!failed.isEmpty())
        Prompts::warning(this, QStringLiteral("Export failed"),
                         QStringLiteral("These files could not be written:\n") + failed.join(QLatin1Char('\n')));
}

// Shared by done() and by a close event on a hidden window.
void WindowFrequencyAnalysis::endOnClose()
{
    // The stop comes first: a step whose sine is switched off under it is then not shown.
    stopSweep();
    funcGenEnable(0);
}

// Ends the sweep and the generator before the dialog closes.
void WindowFrequencyAnalysis::done(int result)
{
    endOnClose();
    QDialog::done(result);
}

// Only a hidden window ends the sweep here; a visible one is ended through done().
void WindowFrequencyAnalysis::closeEvent(QCloseEvent* event)
{
    // A shown dialog closes through done(); a hidden one has only the generator left.
    if (!isVisible())
        endOnClose();
    QDialog::closeEvent(event);
}

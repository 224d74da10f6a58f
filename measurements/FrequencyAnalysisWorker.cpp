/*
 * Runs one sweep. run clears the per-run state, allocates a single read buffer and checks the
 * channel and the device. It then learns disturbance lines from what the display already holds and
 * calls measureStep for each frequency until the list ends, a stop arrives or a step fails. Last,
 * it puts back the saved display rate and filter. Each step drives the generator through
 * takeRecord, extracts the settled samples and fits them against the lines in m_lines, and it may
 * repeat over a longer record. stop may come from any thread: it sets m_stop under m_mutex and
 * wakes waitFor. Failures collect in m_failures and go out in one failed signal just before
 * finished.
 */
#include "FrequencyAnalysisWorker.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <new>

#include <armadillo>

#include "DisplayReader.h"
#include "FrequencyResponse.h"
#include "Globals.h"
#include "LockInFit.h"
#include "MailboxComm.h"
#include "MeasurementClock.h"
#include "QsLog.h"
#include "QsLogger.h"
#include "VornLibrary.h"
#include "VornRecords.h"

using namespace FrequencyResponse;

// m_clock starts as the system clock; setMeasurementClock may replace it before run.
FrequencyAnalysisWorker::FrequencyAnalysisWorker(std::unique_ptr<DisplayReader> display,
                                                 const QVector<double>& frequencies, bool savedFilter, int graphId,
                                                 int outputChannel, double bpmScale,
                                                 const std::array<float, 4>& amplitudes,
                                                 const std::array<float, 4>& offsets, int inputWord, bool scaling,
                                                 QObject* parent)
    : QObject(parent)
    , m_display(std::move(display))
    , m_frequencies(frequencies)
    , m_savedFilter(savedFilter)
    , m_graphId(graphId)
    , m_outputChannel(outputChannel)
    , m_amplitudes(amplitudes)
    , m_offsets(offsets)
    , m_inputWord(inputWord)
    , m_scaling(scaling)
    , m_bpmScale(bpmScale)
    , m_clock(&MeasurementClock::system())
{
}

FrequencyAnalysisWorker::~FrequencyAnalysisWorker() = default;

void FrequencyAnalysisWorker::setMeasurementClock(MeasurementClock& clock)
{
    // Only the address is kept, so the clock must outlive every use by this worker.
    m_clock = &clock;
}

void FrequencyAnalysisWorker::setDisplayRateBefore(int hz)
{
    // A value of 0 or below leaves it unset, and run then reads the history at the saved rate
    // instead.
    m_rateBefore = hz;
}

int FrequencyAnalysisWorker::chooseRate(float f, int& periods, int& settleMs)
{
    const RateChoice choice = FrequencyResponse::chooseRate(f);
    periods = choice.periods;
    settleMs = choice.settleMs;
    return choice.rateHz;
}

bool FrequencyAnalysisWorker::waitFor(int ms)
{
    QMutexLocker lock(&m_mutex);
    // A stop that came before the wait is not lost.
    if (m_stop)
        return false;
    // waitOn gets the held mutex and the condition; m_stop is read again afterwards because the
    // wait can end either by stop's wakeAll or by running out of time.
    m_clock->waitOn(m_condition, m_mutex, ms);
    return !m_stop;
}

void FrequencyAnalysisWorker::stop()
{
    QMutexLocker lock(&m_mutex);
    // Set under the lock, so a waiter sees it either at its check before the wait or when it
    // wakes.
    m_stop = true;
    m_condition.wakeAll();
}

bool FrequencyAnalysisWorker::waitShowingProgress(int ms, int step)
{
    const int n = int(m_frequencies.size());
    int waited = 0;
    while (waited < ms) {
        // Slices of at most PROGRESS_SLICE_MS: a wait of 1200 ms runs as 500, 500 and 200.
        const int slice = std::min(PROGRESS_SLICE_MS, ms - waited);
        if (!waitFor(slice))
            return false;
        waited += slice;
        // Within the step's share of the bar, short of its end: the point is not done.
        emit stepProgress(int((100.0 * step + 99.0 * waited / ms) / n));
    }
    return true;
}

bool FrequencyAnalysisWorker::stopRequested()
{
    QMutexLocker lock(&m_mutex);
    // Read under the lock, because stop may write it from another thread.
    return m_stop;
}

std::unique_ptr<DisplayRecord[]> FrequencyAnalysisWorker::allocateRecords(size_t count)
{
    // nothrow new gives null instead of throwing, and run reports that as no memory.
    return std::unique_ptr<DisplayRecord[]>(new (std::nothrow) DisplayRecord[count]);
}

size_t FrequencyAnalysisWorker::readDisplay(DisplayRecord* into, size_t count, QString& error)
{
    return m_display->read(into, count, error);
}

// The read buffer: allocated once per run.
struct FrequencyAnalysisWorker::RunBuffers
{
    std::unique_ptr<DisplayRecord[]> records;
};

// The samples of one record, oldest first.
struct FrequencyAnalysisWorker::Record
{
    arma::vec signal;
    arma::vec refA;
    arma::vec refB;
};

void FrequencyAnalysisWorker::noteFailure(const QString& reason)
{
    QLOG_WARN() << "Frequency analysis:" << reason;
    // Every reason is kept; run joins them with blank lines between.
    m_failures << reason;
}

void FrequencyAnalysisWorker::noteStepFailure(const QString& call, float f)
{
    noteFailure(tr("%1 failed at %2 Hz: the sweep was ended, and no point is shown for that frequency.")
                    .arg(call, QString::number(double(f), 'g', 6)));
}

bool FrequencyAnalysisWorker::switchGeneratorOff()
{
    // Only a negative return counts as failure. The message names the output counting from 1, OUT1
    // to OUT4.
    if (funcGenEnable(0) >= 0)
        return true;
    noteFailure(tr("funcGenEnable(0) failed: the function generator may still be driving OUT%1.")
                    .arg(m_outputChannel + 1));
    return false;
}

void FrequencyAnalysisWorker::run()
{
    {
        QMutexLocker lock(&m_mutex);
        // Cleared under the lock, since stop may run on another thread at the same time.
        m_stop = false;
    }
    m_failures.clear();
    m_lines = SweepPoint::Lines();
    m_lastPhase.reset();
    RunBuffers buffers;
    buffers.records = allocateRecords(size_t(RECORDS_PER_READ));
    // The checks run in order, and only the first one that fails is noted; any failure keeps the
    // sweep from starting.
    if (!buffers.records)
        noteFailure(tr("No memory for the display read: the sweep did not start."));
    else if (m_outputChannel < 0 || m_outputChannel > 3)
        noteFailure(tr("Output channel %1 does not exist: the sweep did not start.").arg(m_outputChannel + 1));
    else if (!m_display || !m_display->isOpen())
        noteFailure(tr("The display device is not open: the sweep did not start."));

    if (m_failures.isEmpty()) {
        // Read before anything is changed, so that the same rate can be restored after the loop.
        const int savedRate = loadSampFreq();
        learnLinesFromHistory(buffers, m_rateBefore > 0 ? m_rateBefore : savedRate);
        const int n = int(m_frequencies.size());
        // A stop is checked before each step; a false from measureStep also ends the loop.
        for (int i = 0; i < n && !stopRequested(); ++i)
            if (!measureStep(i, buffers))
                break;

        // Runs whether the loop ended normally, by a stop or by a failed step; the filter is
        // passed as 1 for on and 0 for off.
        if (MAILBOX_COMM->setDisplayRate(savedRate, m_savedFilter ? 1 : 0) < 0)
            noteFailure(tr("setDisplayFreq() failed: the display could not be set back to %1 Hz with the filter %2.")
                            .arg(savedRate)
                            .arg(m_savedFilter ? tr("on") : tr("off")));
    }
    buffers.records.reset();
    // Releases the reader before the signals go out.
    m_display.reset();
    if (!m_failures.isEmpty())
        emit failed(m_failures.join(QStringLiteral("\n\n")));
    emit finished();
}

void FrequencyAnalysisWorker::learnLinesFromHistory(RunBuffers& b, int rateHz)
{
    // What the display holds already, at the rate in force: the beam without
    // the generator, so any line in it is a disturbance. Only a hint of where
    // lines are; a failed or short read just gives none.
    if (rateHz <= 0)
        return;
    QString ignored;
    const size_t got = readDisplay(b.records.get(), size_t(RECORDS_PER_READ), ignored);
    // Taken right after the read, to place the history's lines in time.
    const double readAtS = nowS();
    if (got < 2)
        return;
    // Back to where the generator last ran: its reference words change while it does.
    const DisplayRecord& newest = b.records[got - 1];
    // For example, if the newest 1500 records share the newest REFERENCE word, quiet ends at 1500,
    // at the first older record whose word differs, or at got.
    size_t quiet = 1;
    while (quiet < got && b.records[got - 1 - quiet].word[DisplayRecord::REFERENCE] ==
                              newest.word[DisplayRecord::REFERENCE])
        ++quiet;
    constexpr size_t MIN_HISTORY_RECORDS = 1024;
    constexpr double HISTORY_LINE_SHARE_OF_NOISE = 0.25;
    if (quiet < MIN_HISTORY_RECORDS)
        return;
    // The same scaling that extract applies to the step records.
    const double scale = m_scaling ? m_bpmScale : 1.0;
    arma::vec signal(quiet);
    for (size_t k = 0; k < quiet; ++k)
        signal[k] = b.records[got - quiet + k].word[m_inputWord] * scale;
    if (!signal.is_finite())
        return;
    // No reference columns are given, so the fit has no excitation to take out.
    const LockInFit::Fit history = LockInFit::fit(signal, nullptr, nullptr, double(rateHz), LockInFit::Settings());
    std::vector<LockInFit::Family> families;
    for (LockInFit::Family family : history.families) {
        // A history pieced together (a ring filled by repetition, rates changed
        // within it) shows narrow peaks well below its noise; real disturbances
        // worth a longer record stand out of it.
        std::vector<LockInFit::Family::Member> members;
        for (LockInFit::Family::Member m : family.members)
            if (m.amplitude >= HISTORY_LINE_SHARE_OF_NOISE * history.residualRms) {
                // Through the display filter a line looks smaller than it is.
                m.amplitudeKnown = m.amplitudeKnown && !m_savedFilter;
                members.push_back(m);
            }
        family.members = members;
        // A family whose members all fell below the threshold is not kept.
        if (!members.empty())
            families.push_back(family);
    }
    // No families were passed in as known. The lines are placed at the middle of the history, half
    // its duration before the read.
    m_lines.merge(families, 0, readAtS - 0.5 * history.durationS);
}

bool FrequencyAnalysisWorker::takeRecord(float f, int rateHz, int waitMs, RunBuffers& b, size_t& got,
                                         int showingStep)
{
    // The filter is off for the step records, whatever the saved setting.
    if (MAILBOX_COMM->setDisplayRate(rateHz, 0) < 0) {
        noteStepFailure(QStringLiteral("setDisplayFreq()"), f);
        return false;
    }

    float amplitude[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Only the chosen output is driven, at half its peak-to-peak value: 2 V peak-to-peak gives
    // 1.0.
    amplitude[m_outputChannel] = 0.5f * m_amplitudes[size_t(m_outputChannel)];
    float offset[4];
    for (int c = 0; c < 4; ++c)
        offset[c] = m_offsets[size_t(c)];
    if (funcGenConfig(amplitude, offset, f) < 0) {
        noteStepFailure(QStringLiteral("funcGenConfig()"), f);
        return false;
    }
    if (funcGenEnable(1) < 0) {
        noteStepFailure(QStringLiteral("funcGenEnable(1)"), f);
        // The generator is switched off, since the enable call may have left it in any state.
        switchGeneratorOff();
        return false;
    }
    // A negative showingStep waits in one piece; otherwise the wait is sliced and reports progress
    // within that step.
    if (!(showingStep < 0 ? waitFor(waitMs) : waitShowingProgress(waitMs, showingStep))) {
        switchGeneratorOff();
        return false;
    }

    QString readError;
    got = readDisplay(b.records.get(), size_t(RECORDS_PER_READ), readError);
    // A short read is a failure of the whole sweep; any error from the reader is added in
    // parentheses.
    if (got < size_t(RECORDS_PER_STEP)) {
        noteFailure(tr("The display read at %1 Hz gave %2 of the %3 records a step needs%4: the sweep was ended, "
                       "and no point is shown for that frequency.")
                        .arg(QString::number(double(f), 'g', 6))
                        .arg(got)
                        .arg(RECORDS_PER_STEP)
                        .arg(readError.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(readError)));
        switchGeneratorOff();
        return false;
    }
    // A failed switch-off also ends the sweep, because the generator may still be running.
    if (!switchGeneratorOff())
        return false;
    // Closing the window switches the generator off at once: the records of a step
    // stopped meanwhile may hold no sine.
    return !stopRequested();
}

bool FrequencyAnalysisWorker::extract(const RunBuffers& b, size_t got, int count, Record& into) const
{
    // got is capped at the buffer's size, and count is capped at that in turn.
    const int whole = int(std::min<size_t>(got, size_t(RECORDS_PER_READ)));
    if (!extractNewest(b.records.get(), whole, m_inputWord, m_scaling ? m_bpmScale : 1.0, into.signal, into.refA,
                       into.refB, std::min(count, whole)))
        return false;
    // Any sample that is not finite gives false, and the caller then leaves the point out.
    return into.signal.is_finite() && into.refA.is_finite() && into.refB.is_finite();
}

double FrequencyAnalysisWorker::nowS() const
{
    // Microseconds to seconds: 2,500,000 gives 2.5.
    return double(m_clock->nowMicroseconds()) * 1e-6;
}

LockInFit::Fit FrequencyAnalysisWorker::fitRecord(const Record& record, float f, int rateHz, double readAtS,
                                                  double minSeparation)
{
    LockInFit::Settings settings;
    settings.excitationHz = double(f);
    settings.minSeparationResolutions = minSeparation;
    // For example, 4000 samples at 1000 Hz last 4 s, which puts centreS 2 s before readAtS.
    const double seconds = double(record.signal.n_elem) / rateHz;
    const double centreS = readAtS - 0.5 * seconds;
    // The lines known at the record's middle are handed to the fit as known families.
    settings.knownFamilies = m_lines.at(centreS);
    // Each part two periods long at least, so that each one determines the
    // response; more of them over a longer record, which a line's change shows in more.
    const int most = seconds >= 4.0 ? 2 * PARTS_PER_RECORD : PARTS_PER_RECORD;
    // At 1 Hz over 3 s, int(1.5) is 1, which is raised to 2 parts. At 10 Hz over 6 s, 30 is capped
    // at 8, since records of 4 s or more allow twice PARTS_PER_RECORD.
    settings.parts = std::clamp(int(double(f) * seconds / 2.0), 2, most);
    const LockInFit::Fit fit = LockInFit::fit(record.signal, &record.refA, &record.refB, rateHz, settings);
    // The list of lines is built only when debug logging is on.
    if (QsLogging::Logger::instance().level() <= QsLogging::Debug) {
        QStringList lines;
        for (const LockInFit::Family& family : fit.families)
            lines << QStringLiteral("%1 Hz (+-%2)").arg(family.hz, 0, 'f', 4).arg(family.hzError, 0, 'f', 4);
        QLOG_DEBUG() << "Frequency analysis:" << double(f) << "Hz over" << seconds << "s, lines at" << lines.join(", ");
    }
    // The fit's families go back into m_lines at the record's middle, together with the count of
    // families it was given as known.
    m_lines.merge(fit.families, settings.knownFamilies.size(), centreS);
    return fit;
}

bool FrequencyAnalysisWorker::measureStep(int i, RunBuffers& b)
{
    const float f = float(m_frequencies[i]);
    int periods = 0;
    int settleMs = 0;
    const int rate = chooseRate(f, periods, settleMs);
    const int waitMs = stepWaitMs(f);
    size_t got = 0;
    // A failed or stopped take ends the sweep.
    if (!takeRecord(f, rate, waitMs, b, got))
        return false;

    // Every record since the generator settled: the longer the record, the
    // finer it tells a line from the excitation.
    const QString notFinite = tr("the display read held a sample that is not a number");
    Record settled;
    // At least RECORDS_PER_STEP records, or more when settledRecords counts more.
    if (!extract(b, got, std::max(RECORDS_PER_STEP, settledRecords(waitMs, rate)), settled)) {
        // A record that is not finite drops only this point, and the sweep goes on.
        leaveOut(i, f, notFinite);
        return true;
    }
    // nowS is read after the take, as near to the read as the worker can place it.
    LockInFit::Fit value = fitRecord(settled, f, rate, nowS());

    std::optional<SweepPoint::LongerRecord> longer;
    const double longerS = longRecordSeconds(f);
    const int longRate = longRecordRate(f);
    const int longWaitMs = longRecordWaitMs(f);
    // A longer record is offered only when it would be longer than the record just fitted.
    if (longerS > value.durationS)
        // The line may wander until the longer record's middle.
        longer = SweepPoint::LongerRecord{longerS, double(longRate),
                                          m_lines.wanderHz(0.001 * longWaitMs - 0.5 * longerS)};
    SweepPoint::Assessment verdict = SweepPoint::assess(value, double(f), longer);

    if (verdict.verdict == SweepPoint::Verdict::NeedsLongerRecord) {
        QLOG_INFO() << "Frequency analysis: measuring" << QString::number(double(f), 'g', 6) << "Hz again over"
                    << QString::number(longerS, 'f', 1) << "s:" << verdict.reason;
        emit measuringAgain(m_graphId, double(f), longerS, verdict.reason);
        if (!takeRecord(f, longRate, longWaitMs, b, got, i))
            return false;
        Record longRecord;
        if (!extract(b, got, settledRecords(longWaitMs, longRate), longRecord)) {
            leaveOut(i, f, notFinite);
            return true;
        }
        // Taken to place the line a resolution away at least: nearer, it cannot tell them apart.
        value = fitRecord(longRecord, f, longRate, nowS(), SweepPoint::LONGER_RECORD_RESOLUTIONS);
        // With no longer record on offer, this assessment cannot ask for a third take.
        verdict = SweepPoint::assess(value, double(f), std::nullopt);
    }
    // The amplitude sent is half the peak-to-peak value, as takeRecord configured it.
    reportPoint(i, f, value, verdict, 0.5f * m_amplitudes[size_t(m_outputChannel)]);
    return true;
}

void FrequencyAnalysisWorker::reportPoint(int i, float f, const LockInFit::Fit& fit,
                                          const SweepPoint::Assessment& assessment, float amplitudeSent)
{
    const Phasor response{fit.inPhase, fit.quadrature};
    // The magnitude is taken relative to the amplitude sent.
    const double amp = magnitude(response, amplitudeSent);
    // Nothing to draw on a logarithmic axis.
    if (!fit.ok || !std::isfinite(amp) || !(amp > 0.0)) {
        // The reason from the assessment is used when there is one; otherwise a general one.
        leaveOut(i, f, assessment.reason.isEmpty() ? tr("the record gave no response") : assessment.reason);
        return;
    }
    const double raw = phaseDegrees(response);
    // Unwrapped from the last point shown as measured, never from an unreliable one.
    const double phase = m_lastPhase ? unwrap(*m_lastPhase, raw) : raw;
    if (assessment.verdict == SweepPoint::Verdict::Measured) {
        // Only measured points move the reference for unwrapping; unreliable ones are drawn but
        // never become it.
        m_lastPhase = phase;
        emit frequencyStepDone(m_graphId, double(f), amp, phase);
    } else {
        QLOG_WARN() << "Frequency analysis: the point at" << QString::number(double(f), 'g', 6)
                    << "Hz is shown as unreliable:" << assessment.reason;
        emit frequencyStepUnreliable(m_graphId, double(f), amp, phase, assessment.reason);
    }
    // Progress through the whole list: point 4 of 10 gives 50 percent.
    emit progressUpdated(100 * (i + 1) / int(m_frequencies.size()));
}

void FrequencyAnalysisWorker::leaveOut(int i, float f, const QString& reason)
{
    QLOG_WARN() << "Frequency analysis: no point at" << QString::number(double(f), 'g', 6) << "Hz:" << reason;
    emit pointLeftOut(m_graphId, double(f), reason);
    // A point left out still counts toward progress, in the same way as a point shown.
    emit progressUpdated(100 * (i + 1) / int(m_frequencies.size()));
}

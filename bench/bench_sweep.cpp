// The frequency sweep against the simulator running in real time, as the
// program runs it (the worker on a thread of its own, real waits), every
// disturbance of the beam on, over several seeds: per seed, each point's
// distance from the plant's true response (gain, corner, dead time and the
// simulator's hold), which points are drawn apart and why, which are measured
// again, and the sweep's wall time against the waits its table asks for.
// First the sweep as the window opens (10 to 100 Hz, 11 points, 0.1 Vpp, BPM1
// X through OUT1), then sweeps of points 0.5 to 3 Hz from the mains and its
// harmonics.
// bench_sweep [seeds, 10 by default] [default|near|both] [bpm 1|2] [x|y]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BenchProgram.h"
#include "DisplayReader.h"
#include "FrequencyAnalysisWorker.h"
#include "FrequencyResponse.h"
#include "Globals.h"
#include "MailboxComm.h"
#include "PlantConstants.h"
#include "SimControl.h"
#include "support/BodeTruth.h"

namespace {

// Values come straight from the worker's signals; errorOf treats pha as degrees and compares amp
// with the magnitude of the plant's true response, and reason stays empty for points that were
// shown.
struct Point
{
    double hz, amp, pha;
    QString reason;  // drawn apart: why
};

// Everything one sweep reported, collected by runSweep's slots: points shown and drawn apart, the
// frequencies measured again or left out with their reasons, the failure reason (empty if the
// sweep did not fail), and the wall time from starting the thread to the local loop's exit.
struct Outcome
{
    QList<Point> shown, apart;
    QList<QPair<double, QString>> again, leftOut;
    QString failed;
    double wallS = 0.0;
};

// A named frequency list; report prints the name as its first column.
struct Sweep
{
    const char* name;
    QVector<double> frequencies;
};

// Runs one sweep the way the program runs it: the worker on a thread of its own, while this thread
// blocks in a local event loop that collects the worker's signals until the thread has finished.
Outcome runSweep(const QVector<double>& frequencies, int bpm, int axis)
{
    // Only the entry at index axis carries the 0.1 Vpp sine. The other three amplitudes stay zero,
    // so only one output excites the plant.
    const float vpp = 0.1f;
    std::array<float, 4> amplitudes{0.0f, 0.0f, 0.0f, 0.0f};
    amplitudes[size_t(axis)] = vpp;
    const std::array<float, 4> offsets{5.0f, 5.0f, 5.0f, 5.0f};
    // The worker has no parent, so it can be moved to the thread; it deletes itself through
    // deleteLater on finished. The argument 4 * bpm + axis comes to 0, 1, 4 or 5 for the two
    // monitors and two axes.
    auto* worker = new FrequencyAnalysisWorker(std::make_unique<DisplayReader>(), frequencies, false, 0, axis,
                                               PlantConstants::BPM_PHYSICAL_SCALE_UM, amplitudes, offsets,
                                               4 * bpm + axis, true);
    worker->setDisplayRateBefore(loadSampFreq());
    // The thread object lives in this stack frame, so the function must not return before the
    // thread has stopped (see the wait below).
    QThread thread;
    worker->moveToThread(&thread);
    Outcome out;
    // Receiver for the lambdas. It lives on this thread, so the worker's signals arrive here as
    // queued calls during loop.exec(), and the lambdas write into out without racing the worker.
    // Destroying context at return also cuts the connections before out goes away.
    QObject context;
    QObject::connect(&thread, &QThread::started, worker, &FrequencyAnalysisWorker::run);
    QObject::connect(worker, &FrequencyAnalysisWorker::frequencyStepDone, &context,
                     [&](int, double f, double amp, double pha) { out.shown << Point{f, amp, pha, QString()}; });
    QObject::connect(worker, &FrequencyAnalysisWorker::frequencyStepUnreliable, &context,
                     [&](int, double f, double amp, double pha, const QString& reason) {
                         out.apart << Point{f, amp, pha, reason};
                     });
    QObject::connect(worker, &FrequencyAnalysisWorker::measuringAgain, &context,
                     [&](int, double f, double, const QString& reason) { out.again << qMakePair(f, reason); });
    QObject::connect(worker, &FrequencyAnalysisWorker::pointLeftOut, &context,
                     [&](int, double f, const QString& reason) { out.leftOut << qMakePair(f, reason); });
    QObject::connect(worker, &FrequencyAnalysisWorker::failed, &context,
                     [&](const QString& reason) { out.failed = reason; });
    // The loop ends through a chain: the worker's finished signal quits the thread, the thread's
    // finished signal quits the loop.
    QEventLoop loop;
    QObject::connect(worker, &FrequencyAnalysisWorker::finished, &thread, &QThread::quit);
    QObject::connect(worker, &FrequencyAnalysisWorker::finished, worker, &QObject::deleteLater);
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    thread.start();
    loop.exec();
    // Covers the whole sweep, from thread start to loop exit, including the worker's real waits.
    out.wallS = double(timer.nsecsElapsed()) * 1e-9;
    // Makes sure the thread has fully stopped before the QThread is destroyed at return.
    thread.wait();
    // Delivers whatever is still queued for this thread, so no report to context is left pending
    // once out is returned.
    QCoreApplication::processEvents();
    return out;
}

// The total of the waits the table asks for over the list, in seconds. If each of eleven points
// asked for 2000 ms, this would give 22 s, and a wall time of 24.2 s would report as ratio 1.10.
double waitsS(const QVector<double>& frequencies)
{
    double ms = 0.0;
    for (double f : frequencies)
        ms += FrequencyResponse::tableWaitMs(float(f));
    return ms * 1e-3;
}

// Per point: how far from the plant, in dB and degrees.
void errorOf(const Point& p, int bpm, double& db, double& deg)
{
    const std::complex<double> truth = BodeTruth::response(bpm, p.hz);
    db = BodeTruth::decibels(p.amp, std::abs(truth));
    deg = BodeTruth::wrappedDegrees(p.pha - BodeTruth::phaseDegrees(truth));
}

// One line per sweep; the points drawn apart and measured again below it.
void report(const char* name, uint64_t seed, const QVector<double>& frequencies, const Outcome& out, int bpm,
            bool perPoint)
{
    // The worst values start at zero, so a sweep with no shown points reports 0 dB and 0 deg.
    double worstDb = 0.0, worstDeg = 0.0;
    int beyond = 0;
    for (const Point& p : out.shown) {
        double db = 0.0, deg = 0.0;
        errorOf(p, bpm, db, deg);
        worstDb = std::max(worstDb, std::fabs(db));
        worstDeg = std::max(worstDeg, std::fabs(deg));
        // A shown point counts as beyond if it breaks either limit, 0.5 dB or 3 degrees; these are
        // the limits printed in main's header.
        beyond += std::fabs(db) > 0.5 || std::fabs(deg) > 3.0 ? 1 : 0;
    }
    const double waits = waitsS(frequencies);
    std::printf("%-22s seed %3llu  shown %2d  apart %d  again %d  beyond %d  worst %.3f dB %.2f deg  wall %6.2f s  "
                "waits %6.2f s  ratio %.2f\n",
                name, (unsigned long long)seed, int(out.shown.size()), int(out.apart.size()), int(out.again.size()),
                beyond, worstDb, worstDeg, out.wallS, waits, out.wallS / waits);
    // Only the default sweep asks for a line per shown point.
    if (perPoint)
        for (const Point& p : out.shown) {
            double db = 0.0, deg = 0.0;
            errorOf(p, bpm, db, deg);
            std::printf("    %8.3f Hz  %+.3f dB  %+.2f deg\n", p.hz, db, deg);
        }
    // Points drawn apart get their distance from the truth too, so the line shows how far off each
    // one was next to the reason it was set aside.
    for (const Point& p : out.apart) {
        double db = 0.0, deg = 0.0;
        errorOf(p, bpm, db, deg);
        std::printf("    apart   %8.3f Hz (%+.2f dB %+.1f deg): %s\n", p.hz, db, deg, qPrintable(p.reason));
    }
    for (const auto& a : out.again)
        std::printf("    again   %8.3f Hz: %s\n", a.first, qPrintable(a.second));
    for (const auto& l : out.leftOut)
        std::printf("    left out %8.3f Hz: %s\n", l.first, qPrintable(l.second));
    if (!out.failed.isEmpty())
        std::printf("    FAILED: %s\n", qPrintable(out.failed));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const char* which = argc > 2 ? argv[2] : "both";
    // bpm is zero-based: an argument of 2 selects index 1, and anything else selects 0.
    const int bpm = argc > 3 && std::atoi(argv[3]) == 2 ? 1 : 0;
    const int axis = argc > 4 && std::strcmp(argv[4], "y") == 0 ? 1 : 0;
    // The word "near" runs only the sweeps beside the lines, "default" runs only the default
    // sweep, and any other word runs both.
    const bool defaultSweep = std::strcmp(which, "near") != 0;
    const bool nearSweeps = std::strcmp(which, "default") != 0;

    BenchProgram program;
    SimControl::useWallClock();
    MailboxComm link;
    MAILBOX_COMM = &link;

    // Six sweeps of six points each, on either side of 50, 100 and 150 Hz; every range stops 0.5
    // Hz short of its line.
    const Sweep near[] = {
        {"47 to 49.5 Hz", FrequencyResponse::frequencyList(47.0, 49.5, 6, true)},
        {"50.5 to 53 Hz", FrequencyResponse::frequencyList(50.5, 53.0, 6, true)},
        {"97 to 99.5 Hz", FrequencyResponse::frequencyList(97.0, 99.5, 6, true)},
        {"100.5 to 103 Hz", FrequencyResponse::frequencyList(100.5, 103.0, 6, true)},
        {"147 to 149.5 Hz", FrequencyResponse::frequencyList(147.0, 149.5, 6, true)},
        {"150.5 to 153 Hz", FrequencyResponse::frequencyList(150.5, 153.0, 6, true)},
    };
    const QVector<double> standard = FrequencyResponse::frequencyList(10.0, 100.0, 11, false);
    std::printf("frequency sweep against the simulator in real time, BPM%d %c, 0.1 Vpp; limits 0.5 dB, 3 deg\n",
                bpm + 1, axis ? 'Y' : 'X');
    double defaultWall = 0.0, defaultWaits = 0.0, nearWall = 0.0, nearWaits = 0.0, worstRatio = 0.0;
    int nearPoints = 0, nearApart = 0;
    // Seeds run 1001, 1002 and on. Within one seed, every sweep shares the simulator's noise seed.
    for (int s = 1; s <= seeds; ++s) {
        const uint64_t seed = 1000ULL + uint64_t(s);
        // The reset comes first, so the clock, noise seed, disturbances and sample rate set after
        // it hold for this seed's sweeps.
        SimControl::reset();
        SimControl::useWallClock();
        SimControl::setNoiseSeed(seed);
        SimControl::setDisturbances(true);
        // runSweep reads this back through loadSampFreq() and passes it to the worker as the
        // display rate before the sweep.
        storeSampFreq(1000);
        // The program has been running a while when the operator starts a sweep.
        QThread::msleep(1500);
        if (defaultSweep) {
            const Outcome out = runSweep(standard, bpm, axis);
            report("10 to 100 Hz, 11 log", seed, standard, out, bpm, true);
            defaultWall += out.wallS;
            defaultWaits += waitsS(standard);
            // worstRatio is taken over the default sweeps only; the sweeps beside the lines go
            // into the summed totals instead.
            worstRatio = std::max(worstRatio, out.wallS / waitsS(standard));
        }
        if (nearSweeps)
            for (const Sweep& sweep : near) {
                const Outcome out = runSweep(sweep.frequencies, bpm, axis);
                report(sweep.name, seed, sweep.frequencies, out, bpm, false);
                nearWall += out.wallS;
                nearWaits += waitsS(sweep.frequencies);
                // nearPoints counts the requested frequencies, so the summary reports the points
                // drawn apart out of all points asked for.
                nearPoints += int(sweep.frequencies.size());
                nearApart += int(out.apart.size());
            }
    }
    if (defaultSweep)
        std::printf("default sweep: wall %.1f s for %.1f s of waits over %d seeds (%.2f, worst %.2f)\n", defaultWall,
                    defaultWaits, seeds, defaultWall / defaultWaits, worstRatio);
    if (nearSweeps)
        std::printf("sweeps beside the lines: wall %.1f s for %.1f s of waits (%.2f); %d of %d points drawn apart\n",
                    nearWall, nearWaits, nearWall / nearWaits, nearApart, nearPoints);
    BenchProgram::clearGlobals();
    return 0;
}

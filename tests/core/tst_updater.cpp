// The display tick against the simulated controller: which containers are
// filled with what, presence, pause and the fatal short read.
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "DeviceIo.h"
#include "Globals.h"
#include "Prompts.h"
#include "SimControl.h"
#include "Updater.h"
#include "VornLibrary.h"
#include "support/ProgramFixture.h"
#include "support/SteppedMeasurementClock.h"

namespace {
// Every container the main window would register, bound to one Updater.
struct Bound
{
    // One GraphData per binding: for each of the two devices a scatter, a spectrum, X and Y
    // positions, an intensity and four currents, plus four outputs shared by both devices.
    GraphData scatter[2], spectrum[2], currents[2][4], outputs[4], posX[2], posY[2], intensity[2];

    // Scatter and currents take one kind per device (Kind…Bpm1 + b), while spectrum, position and
    // intensity share one kind and use the index for the device. Each assignment inside a call
    // stores the new container in the member and passes it on in the same step.
    explicit Bound(Updater& u)
    {
        for (int b = 0; b < 2; ++b) {
            u.setGraphData(Updater::KindScatterBpm1 + b, 0, scatter[b] = GraphData::create());
            u.setGraphData(Updater::KindSpectrum, b, spectrum[b] = GraphData::create());
            u.setGraphData(Updater::KindPositionX, b, posX[b] = GraphData::create());
            u.setGraphData(Updater::KindPositionY, b, posY[b] = GraphData::create());
            u.setGraphData(Updater::KindIntensity, b, intensity[b] = GraphData::create());
            for (int c = 0; c < 4; ++c)
                u.setGraphData(Updater::KindCurrentsBpm1 + b, c, currents[b][c] = GraphData::create());
        }
        for (int c = 0; c < 4; ++c)
            u.setGraphData(Updater::KindOutputVoltage, c, outputs[c] = GraphData::create());
    }

    // Every container of one device, leaving out the outputs, which are not per device; used to
    // check that an absent device empties exactly its own graphs.
    QList<GraphData> ofBpm(int b) const
    {
        QList<GraphData> all{scatter[b], spectrum[b], posX[b], posY[b], intensity[b]};
        for (const auto& c : currents[b])
            all << c;
        return all;
    }
};

// Passes the first record's word array as the start of n back-to-back records, so one getBuffer
// call fills the whole vector with the newest n records.
std::vector<DisplayRecord> newestRecords(int n)
{
    std::vector<DisplayRecord> records(n);
    getBuffer(records[0].word, n);
    return records;
}
}  // namespace

// init builds a fresh ProgramFixture and cleanup drops it, so simulated controller state does not
// carry between slots. Slots that need a device link replace it with their own.
class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // No configuration file and no device link. The scales are set by hand below, with device
        // 1 at twice device 0, so a value scaled by the other device's factor would show.
        m_program.emplace(ProgramFixture::Options().noConfig().noLink());
        POS_SCALE_X[0] = POS_SCALE_Y[0] = 1000.0;
        POS_SCALE_X[1] = POS_SCALE_Y[1] = 2000.0;
    }

    void cleanup() { m_program.reset(); }

    void fullBlockFillsEveryGraph()
    {
        Updater updater;
        Bound bound(updater);
        QSignalSpy replots(&updater, &Updater::replotGraphs);
        updater.updateGraphs();

        QCOMPARE(replots.count(), 1);
        // Records read by one tick with the default buffer. Every time graph gets one point per
        // record, keyed in steps of 1/1000, so the last key is 14335 / 1000 = 14.335.
        const int n = 14336;
        const auto records = newestRecords(n);
        for (int b = 0; b < 2; ++b) {
            for (const GraphData& d : {bound.posX[b], bound.posY[b], bound.intensity[b], bound.currents[b][0],
                                       bound.currents[b][3]}) {
                QCOMPARE(d->size(), n);
                QCOMPARE(d->at(n - 1)->key, (n - 1) / 1000.0);
            }
            // Scatter keeps only the newest 1000 points however many records came.
            QCOMPARE(bound.scatter[b]->size(), 1000);
            QVERIFY(!bound.spectrum[b]->isEmpty());
        }
        for (const auto& d : bound.outputs)
            QCOMPARE(d->size(), n);

        // Values come from the right words, scaled by the right factor.
        QCOMPARE(bound.posX[1]->at(5)->value, records[5].word[4] * 2000.0);
        QCOMPARE(bound.posY[0]->at(5)->value, records[5].word[1] * 1000.0);
        QCOMPARE(bound.intensity[1]->at(7)->value, records[7].word[6]);
        QCOMPARE(bound.currents[1][2]->at(9)->value, records[9].word[30]);
        QCOMPARE(bound.outputs[3]->at(11)->value, records[11].word[11]);
    }

    void scatterHoldsTheLastThousand()
    {
        // 1024 * 256 bytes gives 1024 records per tick, as the posX size confirms, which is just
        // over the scatter's 1000.
        DISPLAY_BUFFER_BYTES = 1024 * 256;
        Updater updater;
        Bound bound(updater);
        updater.updateGraphs();
        const auto records = newestRecords(1024);

        QCOMPARE(bound.scatter[0]->size(), 1000);
        QCOMPARE(bound.posX[0]->size(), 1024);
        // Keys of a scatter are positions, so compare as sorted point lists: records 24 to 1023.
        QList<QPair<double, double>> expected;
        // Records 24 to 1023 are the newest 1000 of the 1024 read.
        for (int i = 24; i < 1024; ++i)
            expected.append({records[i].word[0] * 1000.0, records[i].word[1] * 1000.0});
        QList<QPair<double, double>> actual;
        for (auto it = bound.scatter[0]->constBegin(); it != bound.scatter[0]->constEnd(); ++it)
            actual.append({it->key, it->value});
        // Duplicate points stay duplicated in both lists, so equality after sorting also checks
        // how many of each there are.
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        QCOMPARE(actual, expected);
    }

    void absentDeviceLeavesItsGraphsEmpty()
    {
        Updater updater;
        Bound bound(updater);
        updater.updateGraphs();
        QVERIFY(!bound.posX[1]->isEmpty());

        // Device 1 is marked absent, and the clock moves on one second so the next tick sees it.
        SimControl::setZentrimPresent(1, false);
        SimControl::step(1.0);
        updater.updateGraphs();
        QVERIFY(!updater.isPresent(1));
        // The absent device's graphs are cleared, not left with the previous tick's data.
        for (const GraphData& d : bound.ofBpm(1))
            QVERIFY(d->isEmpty());
        for (const GraphData& d : bound.ofBpm(0))
            QVERIFY(!d->isEmpty());
        // Outputs do not belong to a device, so they still fill to a full block.
        for (const auto& d : bound.outputs)
            QCOMPARE(d->size(), 14336);
    }

    // A status block that could not be read says so; the block's last values
    // are no reading.
    void statusProblemNamesTheFailedRead_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("problem");

        QTest::newRow("device cannot be opened") << "open" << "/dev/vorn_zentrim1 cannot be opened: Permission denied";
        QTest::newRow("status request fails") << "ioctl" << "/dev/vorn_zentrim1 gave no status: Input/output error";
        QTest::newRow("picoammeter gone") << "absent" << "/dev/vorn_zentrim1 cannot be opened: No such file or directory";
    }

    void statusProblemNamesTheFailedRead()
    {
        QFETCH(QString, fault);
        QFETCH(QString, problem);

        Updater updater;
        // Before any status read each device reports "not read yet", not an empty problem.
        QCOMPARE(updater.statusProblem(0), QString("not read yet"));
        updater.updateZentrims();
        // An empty problem means the last status read succeeded.
        QCOMPARE(updater.statusProblem(0), QString());
        QCOMPARE(updater.statusProblem(1), QString());

        // Three ways for device 1 to fail; device 0 must report no problem throughout.
        if (fault == "open")
            SimControl::failOpen(DEVICE_ZENTRIM1, EACCES);
        else if (fault == "ioctl")
            SimControl::failIoctl(DEVICE_ZENTRIM1, EIO);
        else
            SimControl::setZentrimPresent(1, false);
        updater.updateZentrims();
        QCOMPARE(updater.statusProblem(1), problem);
        QCOMPARE(updater.statusProblem(0), QString());

        // With the fault removed the next read clears the text, so the problem always describes
        // the latest read only.
        SimControl::clearFailures();
        SimControl::setZentrimPresent(1, true);
        updater.updateZentrims();
        QCOMPARE(updater.statusProblem(1), QString());
    }

    void pausedTickOnlyProbesDevices()
    {
        Updater updater;
        Bound bound(updater);
        updater.updateGraphs();
        // Holds the value, not the key, of device 0's first X point, so the paused tick can be
        // shown to leave the graphs alone.
        const double firstKey = bound.posX[0]->at(0)->value;

        updater.setPaused(true);
        QSignalSpy replots(&updater, &Updater::replotGraphs);
        // Setpoints change while paused; the tick must still read device status to see them.
        zentrimHVSetVoltage(0, 100.f);
        zentrimHVenable(1, 0);
        SimControl::step(1.0);
        updater.updateGraphs();
        QCOMPARE(replots.count(), 0);
        QCOMPARE(bound.posX[0]->at(0)->value, firstKey);
        QVERIFY(updater.zentrimStatus(0).hvVoltage() > 0.f);

        // A second paused tick one simulated second later reads a different voltage, so status is
        // probed on every paused tick, not once.
        const float before = updater.zentrimStatus(0).hvVoltage();
        SimControl::step(1.0);
        updater.updateGraphs();
        QVERIFY(updater.zentrimStatus(0).hvVoltage() != before);
        QCOMPARE(replots.count(), 0);
    }

    void shortReadIsFatalOnce()
    {
        Updater updater;
        Bound bound(updater);
        QSignalSpy replots(&updater, &Updater::replotGraphs);
        SimControl::shortBuffer(1);

        bool quitReached = false;
        // The ticks run inside the event loop because the fatal path quits the application. The
        // second tick checks that a tick during quitting shows no second prompt.
        QTimer::singleShot(0, &updater, [&] {
            updater.updateGraphs();
            updater.updateGraphs();  // a later tick while the program is quitting
        });
        // If the program never quits, the failsafe exits with 2, so exec returns nonzero and the
        // slot fails instead of hanging.
        QTimer failsafe;
        failsafe.setSingleShot(true);
        connect(&failsafe, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        failsafe.start(5000);
        quitReached = QCoreApplication::exec() == 0;

        QVERIFY(quitReached);
        QCOMPARE(Prompts::shown().size(), 1);
        QCOMPARE(Prompts::shown().at(0).kind, Prompts::Kind::Critical);
        QCOMPARE(Prompts::shown().at(0).title, QString("Cannot open file"));
        QCOMPARE(Prompts::shown().at(0).text,
                 QString("System file /dev/vorn_dma_displ could not be opened.\n\n"
                         "Please check if VORN driver is loaded.\nApplication will now quit.\n"));
        // The short block fills nothing and triggers no replot.
        QCOMPARE(replots.count(), 0);
        QVERIFY(bound.posX[0]->isEmpty());
    }

    void invalidBindingsChangeNothing_data()
    {
        QTest::addColumn<unsigned>("kind");
        QTest::addColumn<int>("index");
        // Kind and index pairs the Updater does not accept; setGraphData must ignore each of them.
        QTest::newRow("kind 3 index 4") << 3u << 4;
        QTest::newRow("kind 3 index -1") << 3u << -1;
        QTest::newRow("kind 5") << 5u << 0;
        QTest::newRow("kind 6") << 6u << 0;
        QTest::newRow("kind 11") << 11u << 0;
        QTest::newRow("kind 2 index 2") << 2u << 2;
    }

    void invalidBindingsChangeNothing()
    {
        QFETCH(unsigned, kind);
        QFETCH(int, index);
        Updater updater;
        Bound bound(updater);
        GraphData stray = GraphData::create();
        // A rejected binding must not displace a valid one: the containers bound earlier still
        // fill after the tick.
        updater.setGraphData(kind, index, stray);
        updater.updateGraphs();
        QVERIFY(stray->isEmpty());
        QCOMPARE(bound.currents[0][3]->size(), 14336);
        QVERIFY(!bound.spectrum[1]->isEmpty());
    }

    // A rate the controller did not report is no time scale: the records stand at
    // their number, no spectrum is computed, and the change is announced before
    // the replot that shows it.
    void unknownRateDrawsNoTimeScale()
    {
        // Replaced with a fixture that has a device link, because the display-rate state is marked
        // and read back through it.
        m_program.emplace(ProgramFixture::Options().noConfig());
        POS_SCALE_X[0] = POS_SCALE_Y[0] = 1000.0;
        storeSampFreq(2000);
        Updater updater;
        Bound bound(updater);
        QStringList order;
        connect(&updater, &Updater::timeScaleChanged, this,
                [&order](bool known) { order << (known ? "known" : "unknown"); });
        connect(&updater, &Updater::replotGraphs, this, [&order] { order << "replot"; });

        m_program->link->markDisplayRateUnknown("a test");
        updater.updateGraphs();
        QCOMPARE(order, (QStringList{"unknown", "replot"}));
        QVERIFY(!updater.timeScaleKnown());
        const int n = 14336;
        for (const GraphData& d : {bound.posX[0], bound.intensity[1], bound.currents[0][2], bound.outputs[3]}) {
            QCOMPARE(d->size(), n);
            // With no known rate each key is the record's number, so point 1 sits at 1 and the
            // last at n - 1.
            QCOMPARE(d->at(1)->key, 1.0);
            QCOMPARE(d->at(n - 1)->key, double(n - 1));
        }
        QVERIFY(bound.spectrum[0]->isEmpty() && bound.spectrum[1]->isEmpty());
        // Scatter still fills, since its keys are positions and not times.
        QCOMPARE(bound.scatter[0]->size(), 1000);

        // Announced once, not at every tick.
        updater.updateGraphs();
        // The second tick replots without announcing the unknown rate again.
        QCOMPARE(order, (QStringList{"unknown", "replot", "replot"}));

        // Reading the rate back announces "known" before the next replot, and the keys return to
        // steps of 1/1000.
        QVERIFY(m_program->link->readDisplayRate());
        updater.updateGraphs();
        QCOMPARE(order.mid(3), (QStringList{"known", "replot"}));
        QCOMPARE(bound.posX[0]->at(1)->key, 1.0 / 1000.0);
        QVERIFY(!bound.spectrum[0]->isEmpty());
    }

    // A zero or negative rate must not turn into infinite or NaN keys, values or spectrum points.
    void nonPositiveRateGivesFiniteKeys_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
    }

    void nonPositiveRateGivesFiniteKeys()
    {
        QFETCH(int, rate);
        storeSampFreq(rate);
        Updater updater;
        Bound bound(updater);
        updater.updateGraphs();
        for (const GraphData& d : {bound.posX[0], bound.outputs[0], bound.spectrum[0]})
            for (auto it = d->constBegin(); it != d->constEnd(); ++it)
                QVERIFY(std::isfinite(it->key) && std::isfinite(it->value));
    }

    void recordsAtCurrentRate_data()
    {
        // A negative age stands for no rate change seen and becomes nullopt below.
        QTest::addColumn<qlonglong>("ageUs");  // -1: no change seen
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("shown");
        QTest::newRow("no change seen: the whole block") << -1LL << 1000 << 14336 << 14336;
        QTest::newRow("just changed: nothing yet") << 0LL << 1000 << 14336 << 0;
        // One record's time: 1000 µs at 1000 Hz is 1 record, less the one that may straddle the
        // change, gives 0.
        QTest::newRow("one record's time: it may straddle the change") << 1000LL << 1000 << 14336 << 0;
        QTest::newRow("2.5 s at 1 kHz, less the straddling one") << 2500000LL << 1000 << 14336 << 2499;
        // 0.2 s at 50 kHz is 10000 records, less the straddling one, gives 9999.
        QTest::newRow("0.2 s at 50 kHz") << 200000LL << 50000 << 14336 << 9999;
        QTest::newRow("longer ago than the block spans") << 20000000LL << 1000 << 14336 << 14336;
        // 3e12 µs at 20000 Hz would be 6e10 records, far beyond an int; the count must still come
        // out capped at n.
        QTest::newRow("weeks ago at the highest rate") << 3000000000000LL << 20000 << 14336 << 14336;
        QTest::newRow("no usable rate: cannot count, all kept") << 100000LL << 0 << 1024 << 1024;
        QTest::newRow("nothing read") << 100000LL << 1000 << 0 << 0;
    }

    void recordsAtCurrentRate()
    {
        QFETCH(qlonglong, ageUs);
        QFETCH(int, rate);
        QFETCH(int, n);
        QFETCH(int, shown);
        const std::optional<long long> age = ageUs < 0 ? std::nullopt : std::optional<long long>(ageUs);
        QCOMPARE(Updater::recordsAtCurrentRate(age, rate, n), shown);
    }

    // A sweep leaves records at 10 kHz in the stream; once the rate is back at
    // 1 kHz the time graphs hold only what was taken at 1 kHz, on its own axis.
    void timeGraphsShowOnlyTheRateInForce_data()
    {
        QTest::addColumn<double>("after");  // seconds at 1 kHz before the tick
        QTest::newRow("right after the change: nothing yet") << 0.0;
        QTest::newRow("half a second") << 0.5;
        QTest::newRow("2.5 s") << 2.5;
        QTest::newRow("10 s") << 10.0;
        QTest::newRow("20 s: the whole block again") << 20.0;
    }

    void timeGraphsShowOnlyTheRateInForce()
    {
        QFETCH(double, after);
        m_program.emplace(ProgramFixture::Options().noConfig());
        // The link gets the test's stepped clock, which it uses for timing.
        m_program->link->setClock(m_clock);
        // A 10 Hz sine on output 1 marks true time in every record.
        float amplitude[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        float offset[4] = {5.0f, 5.0f, 5.0f, 5.0f};
        // Amplitude 1 on output 1 only and an offset of 5 on every output, at 10 Hz.
        QCOMPARE(::funcGenConfig(amplitude, offset, 10.0f), 0);
        QCOMPARE(::funcGenEnable(1), 0);
        Updater updater;
        Bound bound(updater);
        // The spectrum is taken from the same output that carries the sine.
        updater.setFFTsource(DisplayRecord::OUTPUT0);

        // Three seconds at 10000 leave faster records in the stream, then the rate goes to 1000
        // for `after` seconds before the tick.
        storeSampFreq(10000);
        QVERIFY(m_program->link->setDisplayFreq(0) >= 0);
        SimControl::step(3.0);
        storeSampFreq(1000);
        QVERIFY(m_program->link->setDisplayFreq(0) >= 0);
        SimControl::step(after);
        QSignalSpy replots(&updater, &Updater::replotGraphs);
        updater.updateGraphs();
        QCOMPARE(replots.count(), 1);

        // `after` × 1000 records less the straddling one, clamped to the block: 2.5 s gives 2499,
        // 0 gives 0, and 20 s gives 19999, capped to 14336. Stepping may shift the count by one.
        const int expected = std::min(14336, std::max(0, int(std::lround(after * 1000.0)) - 1));
        for (const GraphData& d : {bound.outputs[0], bound.posX[0], bound.currents[1][2], bound.intensity[1]}) {
            QVERIFY2(qAbs(d->size() - expected) <= 1, qPrintable(QString::number(d->size())));
            if (!d->isEmpty()) {
                // The first kept record sits at 0 and the rest step by 1/1000, so records from
                // before the change are not on the axis.
                QCOMPARE(d->constBegin()->key, 0.0);
                QCOMPARE((d->constEnd() - 1)->key, (d->size() - 1) / 1000.0);
            }
        }
        QVERIFY(bound.scatter[0]->size() <= std::min(1000, expected + 1));
        // Below 300 records, 0.3 s at 1 kHz, fewer than three 0.1 s periods are shown, too few to
        // measure.
        if (expected < 300)
            return;

        // Upward crossings of the offset on the graph's own axis: 0.1 s apart, not 1 s.
        QList<double> crossings;
        const GraphData& out = bound.outputs[0];
        // Each upward crossing is placed by linear interpolation between the two points around it.
        for (auto it = out->constBegin() + 1; it != out->constEnd(); ++it) {
            const double before = (it - 1)->value - offset[0];
            const double now = it->value - offset[0];
            if (before < 0.0 && now >= 0.0)
                crossings << (it - 1)->key + (it->key - (it - 1)->key) * (-before / (now - before));
        }
        QVERIFY(crossings.size() >= 3);
        // The mean spacing between crossings, the first to the last divided by the gaps between
        // them.
        const double period = (crossings.last() - crossings.first()) / double(crossings.size() - 1);
        QVERIFY2(qAbs(period - 0.1) < 1e-3, qPrintable(QString::number(period)));

        // The spectrum of the same output peaks at 10 Hz, within its resolution.
        const GraphData& spectrum = bound.spectrum[0];
        QVERIFY(!spectrum->isEmpty());
        // Starts past the first spectrum point, the constant part, which the offset of 5 would
        // make the largest.
        auto peak = spectrum->constBegin() + 1;
        for (auto it = spectrum->constBegin() + 1; it != spectrum->constEnd(); ++it)
            if (it->value > peak->value)
                peak = it;
        // Bin width is the rate over the transform length, capped at 8192 points: 2499 records
        // give about 0.4 Hz, a full block about 0.12 Hz.
        const double resolution = 1000.0 / std::min(expected, 8192);
        QVERIFY2(qAbs(peak->key - 10.0) <= resolution, qPrintable(QString::number(peak->key)));
        QCOMPARE(::funcGenEnable(0), 0);
    }

private:
    // Declared before m_program, so the clock is destroyed after the fixture whose link was given
    // it.
    SteppedMeasurementClock m_clock;
    std::optional<ProgramFixture> m_program;
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"

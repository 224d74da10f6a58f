// A frequency sweep or a step test that cannot put the display rate back: the
// display goes on with the rate the controller reports (its time axes 10 to 50
// times off otherwise), and where that cannot be read either it draws records
// by their number and no spectrum, until a rate is read again.
#include <QSignalSpy>
#include <QtTest>

#include <array>
#include <memory>
#include <optional>

#include "DisplayReader.h"
#include "FrequencyAnalysisWorker.h"
#include "Globals.h"
#include "MailboxComm.h"
#include "SimControl.h"
#include "StepResponseRun.h"
#include "StepStimulus.h"
#include "Updater.h"
#include "VornLibrary.h"
#include "support/ProgramFixture.h"
#include "support/SteppedMeasurementClock.h"

class TestDisplayRateAfterRuns : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_program.emplace(ProgramFixture::Options().noConfig().withUpdater().quietBeam());
        QVERIFY(::setDisplayFreq(1000, 0) >= 0);
        QVERIFY(m_program->link->readDisplayRate());
    }

    void cleanup() { m_program.reset(); }

    void rateAfterARunThatCannotPutItBack_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<bool>("readBackFails");
        QTest::addColumn<int>("controllerHz");  // where the controller stays
        QTest::addColumn<bool>("known");
        QTest::newRow("sweep, not put back: the controller's 10000 Hz") << "sweep" << false << 10000 << true;
        QTest::newRow("sweep, not put back, not read back: unknown") << "sweep" << true << 10000 << false;
        QTest::newRow("step, not put back: the controller's 50000 Hz") << "step" << false << 50000 << true;
        QTest::newRow("step, not put back, not read back: unknown") << "step" << true << 50000 << false;
    }

    void rateAfterARunThatCannotPutItBack()
    {
        QFETCH(QString, run);
        QFETCH(bool, readBackFails);
        QFETCH(int, controllerHz);
        QFETCH(bool, known);

        // The run sets its rate, then everything that would hand it back fails.
        SteppedMeasurementClock clock;
        clock.beforeEach = [readBackFails](int n) {
            if (n != 0)
                return;
            SimControl::failCall("setDisplayFreq");
            if (readBackFails)
                SimControl::failCall("getDisplayFreq");
        };
        if (run == "sweep") {
            const std::array<float, 4> amplitudes{0.2f, 0.0f, 0.0f, 0.0f};
            const std::array<float, 4> offsets{5.0f, 5.0f, 5.0f, 5.0f};
            FrequencyAnalysisWorker worker(std::make_unique<DisplayReader>(), QVector<double>{20.0}, false, 0, 0,
                                           1.0, amplitudes, offsets, 0, false);
            worker.setMeasurementClock(clock);
            QSignalSpy failed(&worker, &FrequencyAnalysisWorker::failed);
            worker.run();
            QCOMPARE(failed.size(), 1);
            QVERIFY2(failed[0][0].toString().contains("could not be set back to 1000 Hz"),
                     qPrintable(failed[0][0].toString()));
        } else {
            StepStimulus stimulus;
            stimulus.low = {5.0, 5.0, 0.0, 0.0};
            stimulus.high = {5.1, 5.0, 0.0, 0.0};
            const StepRunOutcome out = StepResponseRun::run(stimulus, clock);
            QVERIFY2(out.problems.join(' ').contains("could not be put back to 1000 Hz"),
                     qPrintable(out.problems.join(' ')));
        }
        QCOMPARE(SimControl::sent().displayHz, controllerHz);
        QCOMPARE(m_program->link->displayRateKnown(), known);
        // Known: the controller's rate. Unknown: the rate asked for, which nothing draws from.
        QCOMPARE(loadSampFreq(), known ? controllerHz : 1000);

        // The next display tick: times at the controller's rate, or record numbers.
        SimControl::clearFailures();
        if (!known)
            SimControl::failCall("getDisplayFreq");
        Updater& updater = *m_program->updater;
        const GraphData output = GraphData::create();
        const GraphData spectrum = GraphData::create();
        updater.setGraphData(Updater::KindOutputVoltage, 0, output);
        updater.setGraphData(Updater::KindSpectrum, 0, spectrum);
        SimControl::step(1.0);
        updater.updateGraphs();
        QVERIFY(output->size() > 2);
        QCOMPARE(output->at(1)->key - output->at(0)->key, known ? 1.0 / controllerHz : 1.0);
        QCOMPARE(spectrum->isEmpty(), !known);
        QCOMPARE(updater.timeScaleKnown(), known);

        // Once the rate is read again the display has a time scale again.
        SimControl::clearFailures();
        QVERIFY(m_program->link->readDisplayRate());
        updater.updateGraphs();
        QCOMPARE(output->at(1)->key - output->at(0)->key, 1.0 / controllerHz);
        QVERIFY(!spectrum->isEmpty());
    }

private:
    std::optional<ProgramFixture> m_program;
};

QTEST_GUILESS_MAIN(TestDisplayRateAfterRuns)
#include "tst_displayrateafterruns.moc"

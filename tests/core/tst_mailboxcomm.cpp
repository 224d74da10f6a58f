// The device link against the simulated controller: the SFP poll's device mask
// and encoder-box rules, and every wrapper's failure line.
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <optional>

#include "Globals.h"
#include "MailboxComm.h"
#include "SimControl.h"
#include "VornLibrary.h"
#include "support/LogCapture.h"
#include "support/ProgramFixture.h"
#include "support/QtWarningCapture.h"
#include "support/SteppedMeasurementClock.h"

// Registering the callable type lets the failure-text table carry one std::function per row, which
// QFETCH needs in order to hand it back to the test body.
Q_DECLARE_METATYPE(std::function<int(MailboxComm&)>)

namespace {
// The rows below treat this id as a picoammeter, KELPO_ID as an encoder box, and ORVANE_ID as a
// third device that adds nothing to the mask when it sits on port 2.
constexpr uint16_t ZENTRIM_ID = 0x2101;
constexpr uint16_t KELPO_ID = 0x2301;
constexpr uint16_t ORVANE_ID = 0x2201;

// Always sets all four ports, so no earlier placement survives: an id list shorter than four, or a
// zero entry, clears that port. For example, {ZENTRIM_ID} fills port 0 and clears ports 1 to 3.
void placePorts(const QList<uint16_t>& ids)
{
    for (int port = 0; port < 4; ++port) {
        if (port < ids.size() && ids[port])
            SimControl::setSfpPort(port, ids[port]);
        else
            SimControl::clearSfpPort(port);
    }
}
}  // namespace

class TestMailboxComm : public QObject
{
    Q_OBJECT

private slots:
    // Debug level is needed because some checks look for Debug-level messages such as "Kelpo
    // change detected". The capture is installed once for the whole run.
    void initTestCase()
    {
        QsLogging::Logger::instance().setLevel(QsLogging::Debug);
        LogCapture::install();
    }

    // Each test gets a new fixture with no configuration and no link. Clearing the capture means
    // message counts only see what the current test logged.
    void init()
    {
        m_program.emplace(ProgramFixture::Options().noConfig().noLink());
        LogCapture::clear();
    }

    // The fixture is destroyed after each test, so init can build a new one in place.
    void cleanup() { m_program.reset(); }

    // The mask has one bit for each of ports 0 and 1 only. Two picoammeters there give 1|2 = 3,
    // while a picoammeter on port 2 gives 0 and no emission. An encoder box on port 3 forces the
    // mask to 0 and the base rate to 5000. With boxes on ports 0 and 1, the signal fires twice,
    // both times with 3.
    void firstPollMask_data()
    {
        QTest::addColumn<QList<uint16_t>>("ports");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("emissions");
        QTest::addColumn<int>("baseFreq");

        QTest::newRow("picoammeters on ports 0 and 1 give mask 3")
            << QList<uint16_t>{ZENTRIM_ID, ZENTRIM_ID, ORVANE_ID, 0} << 3 << 1 << 100000;
        QTest::newRow("picoammeter on port 0 only gives mask 1")
            << QList<uint16_t>{ZENTRIM_ID, 0, 0, 0} << 1 << 1 << 100000;
        QTest::newRow("picoammeter on port 2 only gives mask 0 and no emission")
            << QList<uint16_t>{0, 0, ZENTRIM_ID, 0} << 0 << 0 << 100000;
        QTest::newRow("encoder box on port 3 with picoammeters gives mask 0")
            << QList<uint16_t>{ZENTRIM_ID, ZENTRIM_ID, 0, KELPO_ID} << 0 << 1 << 5000;
        QTest::newRow("encoder boxes on ports 0 and 1 give mask 3, emitted twice")
            << QList<uint16_t>{KELPO_ID, KELPO_ID, 0, 0} << 3 << 2 << 5000;
    }

    // A single poll on a new link: every emission must carry the final mask, and the cached port
    // info must echo the id placed on port 0.
    void firstPollMask()
    {
        QFETCH(QList<uint16_t>, ports);
        QFETCH(int, mask);
        QFETCH(int, emissions);
        QFETCH(int, baseFreq);

        placePorts(ports);
        MailboxComm link;
        // The spy is attached before the first poll, so emissions from that very first poll are
        // counted too.
        QSignalSpy spy(&link, &MailboxComm::nrZentrimsChanged);
        link.refreshData();

        QCOMPARE(link.zentrimMask(), mask);
        QCOMPARE(spy.count(), emissions);
        for (const auto& args : spy)
            QCOMPARE(args.at(0).toInt(), mask);
        QCOMPARE(PID_BASE_FREQ.load(), baseFreq);
        QCOMPARE(link.sfpInfo()[0].id, ports[0]);
    }

    // Shows that the box's arrival and the mask change are told separately, so one poll emits
    // twice.
    void encoderBoxAppearsAfterPicoammeters()
    {
        placePorts({ZENTRIM_ID, ZENTRIM_ID, 0, 0});
        MailboxComm link;
        link.refreshData();
        QCOMPARE(link.zentrimMask(), 3);

        QSignalSpy spy(&link, &MailboxComm::nrZentrimsChanged);
        SimControl::setSfpPort(3, KELPO_ID);
        link.refreshData();
        // The box's appearance, then the mask change from 3 to 0.
        QCOMPARE(spy.count(), 2);
        // Both emissions carry the new mask 0, not the old 3.
        QCOMPARE(spy.at(0).at(0).toInt(), 0);
        QCOMPARE(spy.at(1).at(0).toInt(), 0);
        QCOMPARE(PID_BASE_FREQ.load(), 5000);
        // QTRY retries with the event loop running, so the check holds even if the captured
        // message arrives late.
        QTRY_VERIFY(LogCapture::messagesAt(QsLogging::Debug).contains("Kelpo change detected "));

        spy.clear();
        // Taking the box away restores the mask to 3 in the second emission, but the base rate
        // stays where the box put it.
        SimControl::clearSfpPort(3);
        link.refreshData();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toInt(), 3);
        QCOMPARE(PID_BASE_FREQ.load(), 5000);  // never set back
    }

    // The selectors are set straight in the library while no devices are present. The link only
    // reads them into the BPM_SEL globals once the mask changes from 0 to 3.
    void maskChangeReadsSelectors()
    {
        placePorts({0, 0, 0, 0});
        MailboxComm link;
        link.refreshData();
        ::setBPMselector(1, 0, 1);
        placePorts({ZENTRIM_ID, ZENTRIM_ID, 0, 0});
        link.refreshData();
        QCOMPARE(BPM_SEL_X.load(), 1);
        QCOMPARE(BPM_SEL_Y.load(), 0);
        QCOMPARE(BPM_SEL_I0.load(), 1);
        QTRY_VERIFY(LogCapture::messagesAt(QsLogging::Debug).contains("Number of acquisition devices changed "));
    }

    // With every port read failing, the warning for port 1 is expected once per poll, so two polls
    // give two lines. Both the mask and the cached id fall back to 0.
    void failingPortLoggedEveryPoll()
    {
        placePorts({ZENTRIM_ID, ZENTRIM_ID, 0, 0});
        MailboxComm link;
        SimControl::failCall("getSFPinfo");
        link.refreshData();
        link.refreshData();
        QCOMPARE(link.zentrimMask(), 0);
        QCOMPARE(link.sfpInfo()[1].id, uint16_t(0));
        QTRY_COMPARE(LogCapture::messagesAt(QsLogging::Warn).count("getSFPinfo( 1 ) failed "), 2);
    }

    // One poll is enough to fill both the cached PID status and the per-BPM statistics.
    void pollCachesStatsAndStatus()
    {
        MailboxComm link;
        ::setFBenable(1);
        link.refreshData();
        QCOMPARE(link.pidStatus(), PID_STATUS_ON);
        // Intensity mean of BPM1 is positive with the beam on.
        QVERIFY(link.bpmStats().at(0, BpmStats::I0_MEAN) > 0.0);
    }

    // The failure flag follows each poll: it is set after a failing one and cleared by the next
    // success, which also brings fresh statistics. The warning is counted once for the two
    // consecutive failures.
    void failedStatsPollIsFlaggedAndToldOnce()
    {
        MailboxComm link;
        link.refreshData();
        QVERIFY(!link.bpmStatsFailed());
        SimControl::failCall("getBPMStats");
        link.refreshData();
        link.refreshData();
        QVERIFY(link.bpmStatsFailed());
        SimControl::clearFailure("getBPMStats");
        link.refreshData();
        QVERIFY(!link.bpmStatsFailed());
        QVERIFY(link.bpmStats().at(0, BpmStats::I0_MEAN) > 0.0);
        const QString told = "getBPMStats() failed: the statistics are not shown until a poll reads them ";
        QTRY_COMPARE(LogCapture::messagesAt(QsLogging::Warn).count(told), 1);
    }

    // A failed periodic read keeps the value read before, marked as not current,
    // and is told once for a run of failures.
    void failedPollsKeepTheLastReading()
    {
        // Before any poll, the status has never been read, and the multiplexer reads -1.
        MailboxComm link;
        QCOMPARE(link.pidStatusReading().read, false);
        QCOMPARE(link.outputMuxPolled(), -1);
        ::setFBenable(1);
        link.refreshData();
        QCOMPARE(link.pidStatus(), PID_STATUS_ON);
        QVERIFY(link.pidStatusReading().current());
        QCOMPARE(link.outputMuxPolled(), 1);

        // The second argument is what the failing call returns. For getPIDstatus it is -1 here,
        // which is the same value the unpolled multiplexer reports.
        SimControl::failCall("getPIDstatus", -1);
        SimControl::failCall("getOutputMux");
        ::setFBenable(0);
        link.refreshData();
        link.refreshData();
        const PidStatusReading reading = link.pidStatusReading();
        QCOMPARE(reading.status, PID_STATUS_ON);
        // A caller that acts on the status never takes a failed poll for "off".
        QCOMPARE(link.pidStatus(), PID_STATUS_UNKNOWN);
        QVERIFY(reading.read);
        QVERIFY(reading.failing);
        QVERIFY(!reading.current());
        // The multiplexer has no older value worth keeping: it reads as not known.
        QCOMPARE(link.outputMuxPolled(), -1);

        // Once the calls answer again, the new OFF state is read. The recovery is told once at
        // Info level, and each failing call was warned about once across its two failed polls.
        SimControl::clearFailures();
        link.refreshData();
        QCOMPARE(link.pidStatus(), PID_STATUS_OFF);
        QVERIFY(link.pidStatusReading().current());
        QCOMPARE(link.outputMuxPolled(), 1);
        QTRY_COMPARE(LogCapture::messagesAt(QsLogging::Info).filter("getPIDstatus() answers again").size(), 1);
        QCOMPARE(LogCapture::messagesAt(QsLogging::Warn).filter(QRegularExpression("^getPIDstatus\\(\\) failed")).size(), 1);
        QCOMPARE(LogCapture::messagesAt(QsLogging::Warn).filter(QRegularExpression("^getOutputMux\\(\\) failed")).size(), 1);
    }

    // The strings start as "old" to prove that a failed read clears them instead of leaving stale
    // text.
    void failedVersionReadGivesNoVersion()
    {
        SimControl::setVersionWords(20261201, 0x00010001u, 0x00010001u);
        SimControl::failCall("getSystemVersion");
        MailboxComm link;
        QString hw = "old", sw = "old", pid = "old";
        QVERIFY(link.getSystemVersion(&hw, &sw, &pid) < 0);
        // Neither "0" nor "0.0.00": nothing that reads as a version.
        QVERIFY(hw.isEmpty());
        QVERIFY(sw.isEmpty());
        QVERIFY(pid.isEmpty());
        SimControl::clearFailure("getSystemVersion");
        // Once the call answers, the software word 0x00010001 formats as "1.0.10", matching the
        // formatting table below.
        QCOMPARE(link.getSystemVersion(&hw, &sw, &pid), 0);
        QCOMPARE(sw, QString("1.0.10"));
    }

    // When the display rate last changed: the display tick draws only the records taken since.
    void displayRateChangesAreTimed_data()
    {
        // Each row says whether the action restarts the since-change timer. Only "set same" and
        // the two reads that learn nothing new leave it running.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("a new rate sent") << "set new" << true;
        QTest::newRow("the same rate sent again, the filter changed") << "set same" << false;
        QTest::newRow("a set the controller refused: may have changed") << "failed set" << true;
        QTest::newRow("a read that finds another rate") << "read new" << true;
        QTest::newRow("a read that finds the same rate") << "read same" << false;
        QTest::newRow("a failed read") << "failed read" << false;
    }

    void displayRateChangesAreTimed()
    {
        QFETCH(QString, action);
        QFETCH(bool, restarted);
        // The stepped clock makes elapsed time exact: SimControl::step(1.5) advances it by exactly
        // 1500000 microseconds.
        SteppedMeasurementClock clock;
        MailboxComm link;
        link.setClock(clock);
        QVERIFY(!link.microsecondsSinceRateChange());
        // The rate the program starts from: known, but no change.
        bool read = false;
        // The first read returns the starting rate of 1000 Hz but does not count as a change, so
        // no time is reported yet.
        QCOMPARE(link.getDisplayFreq(nullptr, &read), 1000.0);
        QVERIFY(!link.microsecondsSinceRateChange());
        // Storing 2000 and sending it is the first real change, which starts the timer that the
        // 1.5 s step then measures.
        storeSampFreq(2000);
        QVERIFY(link.setDisplayFreq(0) >= 0);
        SimControl::step(1.5);
        QCOMPARE(link.microsecondsSinceRateChange().value_or(-1), 1500000LL);

        const QStringList words = action.split(' ');
        // For example, "set new" sends 10000 and restarts the timer, while "set same" resends 2000
        // with the filter flag changed and does not. "failed set" also yields 2000 here, but that
        // branch uses 3000 instead.
        const int rate = words.value(1) == "new" ? 10000 : 2000;
        if (words[0] == "set") {
            storeSampFreq(rate);
            QVERIFY(link.setDisplayFreq(1) >= 0);
        } else if (action == "failed set") {
            SimControl::failCall("setDisplayFreq");
            storeSampFreq(3000);
            QVERIFY(link.setDisplayFreq(0) < 0);
        } else if (words[0] == "read") {
            // The rate is changed in the library behind the link's back, so only the link's own
            // read can notice it.
            QVERIFY(::setDisplayFreq(rate, 0) >= 0);
            link.getDisplayFreq(nullptr, &read);
            QVERIFY(read);
        } else {
            SimControl::failCall("getDisplayFreq");
            link.getDisplayFreq(nullptr, &read);
            QVERIFY(!read);
        }
        SimControl::step(0.25);
        // A restart leaves only the last step, 250000 µs. Otherwise the two steps add up: 1500000
        // + 250000 = 1750000.
        QCOMPARE(link.microsecondsSinceRateChange().value_or(-1), restarted ? 250000LL : 1750000LL);
        // Puts the stored rate back to the 1000 Hz that the next test expects to read at its
        // start.
        storeSampFreq(1000);
    }

    // Every rate the program sets is read back: the display takes the rate the
    // controller reports, and where that cannot be read the rate is unknown.
    void displayRateIsWhatTheControllerReports_data()
    {
        // Space-separated calls to make fail. The special value "getDisplayFreq 0" makes the read
        // answer 0 instead of failing with a negative result.
        QTest::addColumn<QString>("failing");  // library calls that fail; "getDisplayFreq 0": answers 0
        QTest::addColumn<int>("result");        // of the set
        QTest::addColumn<int>("sampFreq");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("told");      // in the reason the rate is unknown
        QTest::newRow("taken and read back") << "" << 0 << 4000 << true << "";
        QTest::newRow("refused: the controller's own rate") << "setDisplayFreq" << -1 << 2500 << true << "";
        QTest::newRow("taken, not read back: unknown") << "getDisplayFreq" << 0 << 4000 << false
                                                       << "4000 Hz was set, but its rate could not be read back";
        QTest::newRow("refused and not read back: unknown")
            << "setDisplayFreq getDisplayFreq" << -1 << 4000 << false << "the controller refused 4000 Hz";
        QTest::newRow("read back as 0 Hz: unknown")
            << "getDisplayFreq 0" << 0 << 4000 << false << "reported a rate of 0 Hz";
    }

    void displayRateIsWhatTheControllerReports()
    {
        QFETCH(QString, failing);
        QFETCH(int, result);
        QFETCH(int, sampFreq);
        QFETCH(bool, known);
        QFETCH(QString, told);
        MailboxComm link;
        // Starts from a controller rate of 2500 that the link has read and marked as known, so
        // each row shows how one set moves it.
        QVERIFY(::setDisplayFreq(2500, 0) >= 0);
        QVERIFY(link.readDisplayRate());
        QCOMPARE(loadSampFreq(), 2500);
        QVERIFY(link.displayRateKnown());
        // This row needs the call to return 0, so it cannot use the plain split below, which would
        // fail getDisplayFreq with the default result.
        if (failing == "getDisplayFreq 0")
            SimControl::failCall("getDisplayFreq", 0);
        else
            for (const QString& call : failing.split(' ', Qt::SkipEmptyParts))
                SimControl::failCall(call.toStdString());

        // Only the sign of the result is compared. After a refused set, the stored rate is
        // whatever the read-back found: 2500, not the 4000 that was asked for.
        QCOMPARE(link.setDisplayRate(4000, 1) < 0, result < 0);
        QCOMPARE(loadSampFreq(), sampFreq);
        QCOMPARE(link.displayRateKnown(), known);
        QVERIFY2(link.displayRateProblem().contains(told), qPrintable(link.displayRateProblem()));
        // A problem text exists exactly when the rate is unknown, so the known rows expect an
        // empty string.
        QCOMPARE(link.displayRateProblem().isEmpty(), known);

        // A read that fails changes nothing; the next that succeeds makes it known.
        if (!known) {
            QVERIFY(!link.readDisplayRate());
            QVERIFY(!link.displayRateKnown());
        }
        SimControl::clearFailures();
        bool filter = false;
        // A successful read after the failures clear makes the rate known again. Both the rate and
        // the filter must then equal what the simulator last received.
        QVERIFY(link.readDisplayRate(&filter));
        QVERIFY(link.displayRateKnown());
        QVERIFY(link.displayRateProblem().isEmpty());
        QCOMPARE(loadSampFreq(), SimControl::sent().displayHz);
        QCOMPARE(filter, bool(SimControl::sent().displayFilter));
        storeSampFreq(1000);
    }

    void wrapperFailureText_data()
    {
        // Rows are named by their expected text, not by the function, because setSetpointX and
        // setSetpointY both go through setSetpoint2 and would otherwise share a name.
        QTest::addColumn<QString>("function");
        QTest::addColumn<std::function<int(MailboxComm&)>>("call");
        QTest::addColumn<QString>("text");

        using F = std::function<int(MailboxComm&)>;
        auto row = [](const char* fn, F call, const char* text) {
            QTest::newRow(text) << QString(fn) << call << QString(text);
        };
        row("setCtrlReset", [](MailboxComm& m) { return m.setCtrlReset(); }, "setCtrlReset() failed");
        row("setPIDconf", [](MailboxComm& m) { return m.setPIDconf(1); }, "setPIDconf() failed");
        // Read-backs that return a value instead of a status are wrapped to return -1, so the
        // common result < 0 check still passes.
        row("getPIDconf", [](MailboxComm& m) { m.getPIDconf(); return -1; }, "getPIDconf() failed");
        row("setFBenable", [](MailboxComm& m) { return m.setFBenable(1); }, "setFBenable() failed");
        row("setWindAvg", [](MailboxComm& m) { return m.setWindAvg(0, 10); }, "setWindAvg() failed");
        row("setPIDparams", [](MailboxComm& m) { return m.setPIDparams(0, 1, 2, 3, 4, 5, 6, 7, 8); },
            "setPIDparams() failed");
        row("setOffset", [](MailboxComm& m) { return m.setOffset(1, 2, 3); }, "setOffset() failed");
        row("setSetpoint2", [](MailboxComm& m) { return m.setSetpointX(1); }, "setSetpoint(X) failed");
        row("setSetpoint2", [](MailboxComm& m) { return m.setSetpointY(1); }, "setSetpoint(Y) failed");
        // getSetpoint reads X first, so a failing setSetpoint2 call is reported against X.
        row("getSetpoint2", [](MailboxComm& m) { double x, y, i; return m.getSetpoint(&x, &y, &i); },
            "getSetpoint(X) failed");
        row("setROClimits", [](MailboxComm& m) { return m.setROClimits(0, 0, 10); }, "setROClimits() failed");
        row("setROCenable", [](MailboxComm& m) { return m.setROCenable(1, 1, 1, 0, 0, 0); },
            "setROCenable() failed");
        row("getROCenable",
            [](MailboxComm& m) { uint8_t a, b, c, d, e, f; return m.getROCenable(&a, &b, &c, &d, &e, &f); },
            "getROCenable() failed");
        row("setBPMscale", [](MailboxComm& m) { return m.setBPMscale(0, 1, 1); }, "setBPMscale() failed");
        row("setBPMoffset", [](MailboxComm& m) { return m.setBPMoffset(0, 1, 1); }, "setBPMoffset() failed");
        row("setBPMorient", [](MailboxComm& m) { return m.setBPMorient(1, 0); }, "setBPMorient() failed");
        row("setCrossBar", [](MailboxComm& m) { return m.setCrossBar(0, 1, 2, 3, 0); }, "setCrossBar() failed");
        row("getBPMselector", [](MailboxComm& m) { int x, y, i; return m.getBPMselector(&x, &y, &i); },
            "getBPMselector() failed");
        row("setBPMselector", [](MailboxComm& m) { return m.setBPMselector(0, 0, 0); }, "setBPMselector() failed");
        row("setPIDoutSel", [](MailboxComm& m) { return m.setPIDoutSel(0, 1, 2); }, "setPIDoutSel() failed");
        row("getPIDoutSel", [](MailboxComm& m) { uint8_t x, y, i; return m.getPIDoutSel(&x, &y, &i); },
            "getPIDoutSel() failed");
        row("setDisplayFreq", [](MailboxComm& m) { return m.setDisplayFreq(0); }, "setDisplayFreq() failed");
        row("getDisplayFreq", [](MailboxComm& m) { bool f; m.getDisplayFreq(&f); return -1; },
            "getDisplayFreq() failed");
        // Unlike the others, this text carries its argument, padded with spaces, inside the
        // parentheses.
        row("setOutputMux", [](MailboxComm& m) { return m.setOutputMux(1); }, "setOutputMux( 1 ) failed");
        row("getOutputMux", [](MailboxComm& m) { m.getOutputMux(); return -1; }, "getOutputMux() failed");
        row("zentrimSetRange", [](MailboxComm& m) { return m.zentrimSetRange(0, 0); }, "zentrimSetRange() failed");
        row("zentrimHVSetVoltage", [](MailboxComm& m) { return m.zentrimHVSetVoltage(0, 50.f); },
            "zentrimHVSetVoltage() failed");
        row("zentrimHVenable", [](MailboxComm& m) { return m.zentrimHVenable(1, 0); }, "zentrimHVenable() failed");
        row("getSystemVersion", [](MailboxComm& m) { QString a, b, c; m.getSystemVersion(&a, &b, &c); return -1; },
            "getSystemVersion() failed");
    }

    void wrapperFailureText()
    {
        QFETCH(QString, function);
        QFETCH(std::function<int(MailboxComm&)>, call);
        QFETCH(QString, text);

        MailboxComm link;
        // Every listed call fails with -7, so the only thing being compared across rows is the
        // warning text.
        SimControl::failCall(function.toStdString(), -7);
        const int result = call(link);
        QVERIFY(result < 0);
        // Items are joined by spaces and followed by one more.
        QTRY_VERIFY(LogCapture::messagesAt(QsLogging::Warn).contains(text + ' '));
        const QStringList lines = LogCapture::formattedLines();
        // The formatted line must also carry the Warn level prefix and end with exactly the text
        // and its trailing space.
        QVERIFY(std::any_of(lines.begin(), lines.end(),
                            [&](const QString& l) { return l.startsWith("WARN  ") && l.endsWith(text + ' '); }));
    }

    // A wrapper returns the library's own code unchanged, -42 here, instead of a generic failure
    // value.
    void wrapperPassesLibraryResult()
    {
        MailboxComm link;
        SimControl::failCall("setOffset", -42);
        QCOMPARE(link.setOffset(1, 2, 3), -42);
        SimControl::clearFailures();
        QVERIFY(link.setOffset(1, 2, 3) >= 0);
        // The third argument of setOffset arrives at index 2 of the offsets the simulator
        // recorded.
        QCOMPARE(SimControl::sent().pidOffset[2], 3.0);

        // Read-backs hand their result over too.
        int result = 0;
        // getPIDconf returns the configuration and reports the library's status through the
        // pointer, so a failure with -5 shows up there.
        QCOMPARE(int(link.getPIDconf(&result)), 0);
        QVERIFY(result >= 0);
        SimControl::failCall("getPIDconf", -5);
        link.getPIDconf(&result);
        QCOMPARE(result, -5);
        QVERIFY(link.setPIDoutSel(2, 3, 0) >= 0);
        // Preset to 9 so that an output the read never wrote would fail the comparison.
        uint8_t x = 9, y = 9, i0 = 9;
        QVERIFY(link.getPIDoutSel(&x, &y, &i0) >= 0);
        QCOMPARE((QList<int>{x, y, i0}), (QList<int>{2, 3, 0}));
    }

    void argumentOrderReachesController()
    {
        MailboxComm link;
        link.setBPMorient(1, 1);  // orient first here, the BPM first in the library
        // The last argument picks the row: BPM 1's crossbar gets 3, 2, 1, 0 at indices 0 to 3.
        link.setCrossBar(3, 2, 1, 0, 1);
        // The first argument, 2, selects the PID. The eight gains follow in order, from kp as 1 to
        // ogain as 8.
        link.setPIDparams(2, 1, 2, 3, 4, 5, 6, 7, 8);
        const SimControl::Sent s = SimControl::sent();
        QCOMPARE(int(s.orient[1]), 1);
        QCOMPARE(int(s.crossBar[1][0]), 3);
        QCOMPARE(int(s.crossBar[1][3]), 0);
        QCOMPARE(s.pid[2].kp, 1.0);
        QCOMPARE(s.pid[2].ogain, 8.0);
    }

    // X is sent before Y. When X fails with -3, that code is returned and Y is never attempted, so
    // setSetpoint2 is called once and no Y warning appears.
    void setSetpointStopsAtFirstFailure()
    {
        MailboxComm link;
        SimControl::failCall("setSetpoint2", -3);
        QCOMPARE(link.setSetpoint(10, 20, 1e-5), -3);
        QCOMPARE(SimControl::callCount("setSetpoint2"), 1);
        QTRY_VERIFY(LogCapture::messagesAt(QsLogging::Warn).contains("setSetpoint(X) failed "));
        QVERIFY(!LogCapture::messagesAt(QsLogging::Warn).contains("setSetpoint(Y) failed "));

        SimControl::clearFailures();
        // After a successful set, all three values read back exactly as sent, including the 1e-5
        // intensity.
        QVERIFY(link.setSetpoint(10, 20, 1e-5) >= 0);
        double x = 0, y = 0, i0 = 0;
        QCOMPARE(link.getSetpoint(&x, &y, &i0), 0);
        QCOMPARE(x, 10.0);
        QCOMPARE(y, 20.0);
        QCOMPARE(i0, 1e-5);
    }

    // Bytes are taken from least to most significant. The first two are joined with dots, and the
    // last two are written side by side. For example, 0xC8030CFF gives 255, 12, 3 and 200, so
    // "255.12.3200".
    void systemVersionFormatting_data()
    {
        QTest::addColumn<uint32_t>("word");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes 1 0 0 2") << uint32_t(0x02000001) << "1.0.02";
        QTest::newRow("bytes 1 0 1 0") << uint32_t(0x00010001) << "1.0.10";
        QTest::newRow("bytes 255 12 3 200") << uint32_t(0xC8030CFF) << "255.12.3200";
        QTest::newRow("zero") << uint32_t(0) << "0.0.00";
    }

    void systemVersionFormatting()
    {
        QFETCH(uint32_t, word);
        QFETCH(QString, text);
        // The same word is used for software and PID, so both must format alike. The hardware word
        // comes back as its plain decimal digits.
        SimControl::setVersionWords(20261201, word, word);
        MailboxComm link;
        QString hw, sw, pid;
        QCOMPARE(link.getSystemVersion(&hw, &sw, &pid), 0);
        QCOMPARE(hw, QString("20261201"));
        QCOMPARE(sw, text);
        QCOMPARE(pid, text);
    }

    // The filter pointer is optional. The extra ok flag lets a caller tell a failed read from a
    // filter that is off, since a failure leaves ok false.
    void displayFreqFilterAfterFailure()
    {
        MailboxComm link;
        storeSampFreq(2000);
        QVERIFY(link.setDisplayFreq(1) >= 0);
        bool filter = false;
        QCOMPARE(link.getDisplayFreq(&filter), 2000.0);
        QVERIFY(filter);
        QCOMPARE(link.getDisplayFreq(nullptr), 2000.0);
        bool ok = false;
        link.getDisplayFreq(&filter, &ok);
        QVERIFY(ok);
        // A caller that must put the filter back can tell a failed read from "off".
        SimControl::failCall("getDisplayFreq");
        link.getDisplayFreq(&filter, &ok);
        QVERIFY(!ok);
        SimControl::clearFailures();
        storeSampFreq(1000);
    }

    void pollTimerFiresOnTheDeviceThreadAndStopsWithIt()
    {
        const QtWarningCapture qtWarnings;
        QThread thread;
        // Owned by hand, since it is deleted explicitly once the thread has stopped.
        auto* link = new MailboxComm;
        // The link is told of its thread before it moves there. The started signal then runs the
        // setup on that thread, which creates the poll timer as a child.
        link->attachThread(&thread);
        link->moveToThread(&thread);
        connect(&thread, &QThread::started, link, &MailboxComm::doSetupOnNewThread);
        thread.start();

        // Watch the timer from its own thread, where it lives.
        QThread* firedOn = nullptr;
        QMutex firedLock;
        int interval = 0;
        // Runs on the link's thread and blocks until it is done, so interval is already set when
        // it is compared. The timeout hook uses a direct connection, so it records the thread the
        // timer actually fires on.
        QMetaObject::invokeMethod(
            link,
            [&] {
                auto* timer = link->findChild<QTimer*>();
                if (!timer)
                    return;
                interval = timer->interval();
                connect(timer, &QTimer::timeout, link, [&] {
                    // firedOn is written on the device thread and read on the test thread, so both
                    // sides take the lock.
                    QMutexLocker lock(&firedLock);
                    firedOn = QThread::currentThread();
                }, Qt::DirectConnection);
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(interval, 1000);
        // Waits up to five seconds for a timer of 1000 ms to fire at least once.
        QTRY_VERIFY_WITH_TIMEOUT([&] { QMutexLocker lock(&firedLock); return firedOn != nullptr; }(), 5000);
        QCOMPARE(firedOn, &thread);

        // The thread ends: the timer goes with it, and the link stays usable here.
        thread.quit();
        QVERIFY(thread.wait(5000));
        // After the thread stops, the link belongs to the test thread again and no timer child
        // remains. A wrapper call still reaches the library.
        QCOMPARE(link->thread(), QThread::currentThread());
        QVERIFY(!link->findChild<QTimer*>());
        QVERIFY(link->setOffset(1, 2, 3) >= 0);
        delete link;
        // No Qt warning may be raised at any point from start through deletion.
        QCOMPARE(qtWarnings.warnings(), QStringList());
    }

private:
    // Optional, so init can rebuild it in place for each test and cleanup can destroy it.
    std::optional<ProgramFixture> m_program;
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestMailboxComm)
#include "tst_mailboxcomm.moc"

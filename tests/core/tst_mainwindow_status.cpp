// What the main window tells about the controller: a paused display, the
// feedback switch while a tool holds the outputs, and the controller reads it
// acts on while it is built.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <optional>

#include <qcustomplot.h>

#include "Globals.h"
#include "HeartBeat.h"
#include "MainWindow.h"
#include "OutputOwner.h"
#include "Prompts.h"
#include "SimControl.h"
#include "TimeGraphPanel.h"
#include "Updater.h"
#include "VornLibrary.h"
#include "WidgetGraphFFT.h"
#include "WindowDisplaySettings.h"
#include "WindowFrequencyAnalysis.h"
#include "WindowManOutCtrl.h"
#include "WindowRockingCurve.h"
#include "WindowStepResponse.h"
#include "support/ProgramFixture.h"
#include "support/SteppedMeasurementClock.h"
#include "support/WidgetClicks.h"

namespace {

// Looks the action up by object name anywhere among the window's children; callers dereference the
// result straight away, so the name must exist in the window.
QAction* action(const MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(name);
}

// Takes the first HeartBeat panel in the window and its "buttonFdbk" push button; the window is
// assumed to hold such a panel.
QPushButton* feedbackButton(const MainWindow& window)
{
    return window.findChild<HeartBeat*>()->findChild<QPushButton*>("buttonFdbk");
}

// Searches only the status bar's children, so a label with the same name elsewhere in the window
// is not found here.
QLabel* note(const MainWindow& window, const char* name)
{
    return window.statusBar()->findChild<QLabel*>(name);
}

// Shown as the operator would see it once the window is up.
bool showing(const MainWindow& window, const QLabel* label)
{
    // isVisibleTo checks visibility relative to the window, so this works before the window is
    // shown; a missing label or one with empty text counts as not shown.
    return label && label->isVisibleTo(&window) && !label->text().isEmpty();
}

}  // namespace

// Each test slot builds its own MainWindow on a fixture that init creates and cleanup destroys, so
// windows, leases and fixture state do not cross tests.
class TestMainWindowStatus : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The fixture is built with an updater, user level, software version "1.0.10" and
        // refreshed(); statusNotYetReadIsNotShownAsOff replaces it with one built without
        // refreshed().
        m_program.emplace(
            ProgramFixture::Options().withUpdater().atUserLevel(USER_LEVEL_USER).withSwVersion("1.0.10").refreshed());
    }

    // Resetting the optional destroys the fixture after the test's window is already gone, since
    // the window is a local of the slot.
    void cleanup() { m_program.reset(); }

    // ---- a paused display ------------------------------------------------------

    void pauseShownForAsLongAsItLasts()
    {
        MainWindow window;
        // Kept so the title can be compared exactly once the pause is lifted again.
        const QString title = window.windowTitle();
        QLabel* paused = note(window, "pausedNote");
        QVERIFY(paused);
        QVERIFY(!showing(window, paused));

        // The settings dialog is opened through the menu action, then found as a child of the main
        // window.
        action(window, "action_Display_Settings")->trigger();
        auto* settings = window.findChild<WindowDisplaySettings*>();
        QCheckBox* pause = settings->findChild<QCheckBox*>("pauseCheckBox");
        // Checking the box pauses the updater; the window's note and title follow from that state.
        WidgetClicks::clickCheckBox(pause);
        QVERIFY(UPDATER->paused());
        QVERIFY(showing(window, paused));
        QVERIFY2(paused->text().startsWith("Display paused since "), qPrintable(paused->text()));
        // The title keeps its old text as a prefix and only gains the word about the pause.
        QVERIFY(window.windowTitle().startsWith(title));
        QVERIFY(window.windowTitle().contains("paused"));

        // Still said after the dialog is closed and the display ticks on.
        settings->close();
        // A simulation step and a graph update must not clear the note while the updater stays
        // paused.
        SimControl::step(1.0);
        UPDATER->updateGraphs();
        QVERIFY(showing(window, paused));

        // The pause pointer from the first opening is reused, so reopening must bring up the same
        // dialog instance.
        action(window, "action_Display_Settings")->trigger();
        WidgetClicks::clickCheckBox(pause);
        QVERIFY(!UPDATER->paused());
        QVERIFY(!showing(window, paused));
        // Unpausing restores the title exactly, not just without the word.
        QCOMPARE(window.windowTitle(), title);
    }

    void pausedBeforeTheWindowIsBuiltIsShown()
    {
        // Paused before the window exists: the window must read the state while it is built, not
        // only react to later changes.
        UPDATER->setPaused(true);
        MainWindow window;
        QVERIFY(showing(window, note(window, "pausedNote")));
        QVERIFY(window.windowTitle().contains("paused"));
    }

    // ---- the feedback switch while a tool drives the outputs --------------------

    void feedbackRefusedWhileATool_data()
    {
        // tool selects the branch in the test body; holder is the name the outputs report while
        // that tool holds them.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("holder");
        QTest::newRow("manual output control") << "manual" << "Manual Output Control";
        QTest::newRow("rocking curve") << "rocking" << "Rocking Curve";
        QTest::newRow("step test") << "step" << "Step Response";
        QTest::newRow("frequency sweep") << "sweep" << "Frequency Analysis Tool";
    }

    // The real tool runs; the operator presses "Enable Feedback" while it holds the outputs.
    void feedbackRefusedWhileATool()
    {
        QFETCH(QString, tool);
        QFETCH(QString, holder);
        m_program->setPidOffset(0, 5.0);
        m_program->setPidOffset(1, 5.0);
        // Passing the stepped clock makes the tools' waits go through it, so its beforeEach hook
        // runs inside their runs.
        SteppedMeasurementClock clock;
        MainWindow window(nullptr, clock);
        window.show();
        QPushButton* button = feedbackButton(window);
        QCOMPARE(button->text(), QString("Enable Feedback"));

        // Empty until the first press; press records the holder at that moment and ignores later
        // calls, so the button is clicked once per row.
        QString heldWhenPressed;
        const auto press = [&] {
            if (!heldWhenPressed.isEmpty())
                return;
            heldWhenPressed = window.outputs().holder();
            QTest::mouseClick(button, Qt::LeftButton);
        };
        // Pressed from inside the run, as its waits let events through.
        clock.beforeEach = [&](int) {
            // Only presses while the outputs are held, so the hook waits until the tool has
            // actually taken them.
            if (window.outputs().isHeld())
                press();
        };

        // Manual control holds the outputs as soon as its enable box is checked, so the press is
        // made directly; unchecking the box releases them.
        if (tool == "manual") {
            action(window, "actionManual_Output_Control")->trigger();
            auto* manual = window.findChild<WindowManOutCtrl*>();
            QCheckBox* enable = manual->findChild<QCheckBox*>("checboxEnableMan");
            WidgetClicks::clickCheckBox(enable);
            QVERIFY(window.outputs().isHeld());
            press();
            checkRefused(window, holder, heldWhenPressed);
            WidgetClicks::clickCheckBox(enable);
        } else if (tool == "rocking") {
            action(window, "action_Rocking_Curve")->trigger();
            auto* scan = window.findChild<WindowRockingCurve*>();
            // The scan runs inside this click; the press comes from the clock hook during its
            // waits, and the run has ended when click returns.
            scan->findChild<QPushButton*>("buttonStart")->click();
            checkRefused(window, holder, heldWhenPressed);
        } else if (tool == "step") {
            auto* step = window.findChild<WindowStepResponse*>();
            step->showWindow();
            // Apply starts the step test, which, like the scan, is pressed into from the clock
            // hook.
            step->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Apply)->click();
            checkRefused(window, holder, heldWhenPressed);
        } else {
            auto* sweep = window.findChild<WindowFrequencyAnalysis*>();
            // The sweep gets the same stepped clock; the hook is cleared so the press is made only
            // here on the test thread, once the click has handed out the lease.
            sweep->setMeasurementClock(clock);
            sweep->findChild<QLineEdit*>("lengthLineEdit")->setText("2");
            clock.beforeEach = {};
            sweep->findChild<QPushButton*>("StartSweepPushButton")->click();
            // Held from the click until the sweep's end reaches this thread.
            QVERIFY(window.outputs().isHeld());
            press();
            checkRefused(window, holder, heldWhenPressed);
            // The sweep's end has to reach this thread before the lease is released; up to 20
            // seconds are allowed.
            QTRY_VERIFY_WITH_TIMEOUT(!sweep->sweepRunning() && !window.outputs().isHeld(), 20000);
        }
        // Every branch must leave the outputs free before feedback is tried again.
        QVERIFY(!window.outputs().isHeld());

        // The tool has ended: the same button switches the feedback on.
        Prompts::clear();
        m_program->link->refreshData();
        // refreshFields is invoked by name through the meta-object system, so it must stay a slot
        // or invokable.
        QMetaObject::invokeMethod(window.findChild<HeartBeat*>(), "refreshFields");
        QCOMPARE(button->text(), QString("Enable Feedback"));
        QTest::mouseClick(button, Qt::LeftButton);
        // checkRefused saw zero such calls, so this single call with 1 comes from this press.
        QCOMPARE(SimControl::callCount("setFBenable", 1), 1);
        QCOMPARE(SimControl::sent().fbEnable, uint8_t(1));
        QVERIFY(Prompts::shown().isEmpty());
    }

    void panelNamesTheHolderWhileTheFeedbackRuns()
    {
        MainWindow window;
        // Feedback is switched on straight through the library, then the data is reread and the
        // panel refreshed; with the outputs on the loop the note stays empty.
        QVERIFY(::setFBenable(1) >= 0);
        m_program->link->refreshData();
        auto* panel = window.findChild<HeartBeat*>();
        QLabel* panelNote = panel->findChild<QLabel*>("heartbeatNote");
        QMetaObject::invokeMethod(panel, "refreshFields");
        QVERIFY(panelNote->text().isEmpty());

        // Another client switched the outputs away from the loop: said without a tool to name.
        QVERIFY(::setOutputMux(0) >= 0);
        m_program->link->refreshData();
        QMetaObject::invokeMethod(panel, "refreshFields");
        // The label still reports feedback on; only the note tells that the outputs went
        // elsewhere.
        QCOMPARE(panel->findChild<QLabel*>("heartbeatLabel")->text(), QString("Feedback ON"));
        QVERIFY(!panelNote->text().isEmpty() && panelNote->isVisibleTo(panel));
        QVERIFY(panelNote->text().contains("output multiplexer 0"));

        // A tool takes the outputs: named at once.
        auto lease = window.outputs().take(QStringLiteral("3D Rocking Curve"));
        QVERIFY(panelNote->text().contains("3D Rocking Curve holds them"));
        // Both the lease and the switched multiplexer must be gone before the note clears, so the
        // lease is dropped first and the multiplexer restored before the last refresh.
        lease.reset();
        QVERIFY(::setOutputMux(1) >= 0);
        m_program->link->refreshData();
        QMetaObject::invokeMethod(panel, "refreshFields");
        QVERIFY(panelNote->text().isEmpty());
    }

    // ---- a display rate the controller did not report back -----------------------

    // No time axis claims seconds and no spectrum is drawn while the rate is
    // unknown; the status bar says why for as long as it lasts.
    void unknownRateShownOnTheDisplay()
    {
        MainWindow window;
        window.show();
        const QList<TimeGraphPanel*> panels = window.findChildren<TimeGraphPanel*>();
        // At least six time panels are expected; all are checked together.
        QVERIFY(panels.size() >= 6);
        QCustomPlot* spectrum = window.findChild<WidgetGraphFFT*>()->findChild<QCustomPlot*>();
        // Duplicates are removed, so a single entry means every panel shows the same axis label.
        auto timeLabels = [&panels] {
            QStringList labels;
            for (TimeGraphPanel* panel : panels)
                labels << panel->findChild<QCustomPlot*>()->xAxis->label();
            labels.removeDuplicates();
            return labels;
        };
        QLabel* rateNote = note(window, "rateNote");
        UPDATER->updateGraphs();
        QCOMPARE(timeLabels(), QStringList{"Time [s]"});
        QCOMPARE(spectrum->xAxis->label(), QString("Frequency [Hz]"));
        QVERIFY(!showing(window, rateNote));

        // With the read-back failing, setting 10000 Hz still succeeds but leaves the rate unknown.
        SimControl::failCall("getDisplayFreq");
        QVERIFY(m_program->link->setDisplayRate(10000, 0) >= 0);
        UPDATER->updateGraphs();
        QCOMPARE(timeLabels(), QStringList{TimeGraphPanel::unknownRateLabel()});
        QVERIFY(spectrum->xAxis->label().contains("display rate is unknown"));
        QVERIFY(showing(window, rateNote));
        QVERIFY2(rateNote->text().contains("10000 Hz was set, but its rate could not be read back"),
                 qPrintable(rateNote->text()));
        // While the rate is unknown, x values are sample indices: a graph of 500 points ends at
        // key 499. Empty or missing graphs are skipped.
        for (TimeGraphPanel* panel : panels)
            for (int g = 0; g < panel->findChild<QCustomPlot*>()->graphCount(); ++g)
                if (const auto data = panel->getGraphData(g); data && !data->isEmpty())
                    QCOMPARE(data->at(data->size() - 1)->key, double(data->size() - 1));

        // The failure is cleared and the rate read again; labels and note must return to their
        // known-rate form.
        SimControl::clearFailures();
        QVERIFY(m_program->link->readDisplayRate());
        UPDATER->updateGraphs();
        QCOMPARE(timeLabels(), QStringList{"Time [s]"});
        QCOMPARE(spectrum->xAxis->label(), QString("Frequency [Hz]"));
        QVERIFY(!showing(window, rateNote));
    }

    // ---- the reads the window acts on while it is built -------------------------

    void startReads_data()
    {
        QTest::addColumn<QString>("version");     // empty: the start-up read failed
        QTest::addColumn<QString>("failing");     // the library call that fails (or answers 0 with nothing), if any
        QTest::addColumn<int>("controllerHz");
        QTest::addColumn<int>("sampFreq");
        QTest::addColumn<bool>("settingsEntry");
        QTest::addColumn<QString>("told");        // a part of the status bar's note; empty: none
        QTest::addColumn<bool>("rateKnown");      // false: the rate's own note tells it

        // Only this row expects the controller's 5000 Hz in loadSampFreq; every other row expects
        // 1000.
        QTest::newRow("all read") << "1.0.10" << "" << 5000 << 5000 << true << "" << true;
        QTest::newRow("old controller: fixed rate, no entry, nothing to tell")
            << "1.0.02" << "" << 5000 << 1000 << false << "" << true;
        QTest::newRow("versions not read: never compared, and told")
            << "" << "" << 5000 << 1000 << false << "getSystemVersion failed" << true;
        QTest::newRow("rate not read: unknown, and told") << "1.0.10" << "getDisplayFreq" << 5000 << 1000 << true
                                                          << "getDisplayFreq failed" << false;
        QTest::newRow("rate of 0 reported: unusable, unknown, told")
            << "1.0.10" << "getDisplayFreq answers 0" << 5000 << 1000 << true << "reported a display rate of 0 Hz"
            << false;
    }

    void startReads()
    {
        QFETCH(QString, version);
        QFETCH(QString, failing);
        QFETCH(int, controllerHz);
        QFETCH(int, sampFreq);
        QFETCH(bool, settingsEntry);
        QFETCH(QString, told);
        QFETCH(bool, rateKnown);
        // The global version is set before the window is built; the empty string stands for a
        // failed start-up read.
        SW_VERSION = version;
        // The controller's rate is set before counting, so only calls made later by the window
        // show up in the difference.
        QVERIFY(::setDisplayFreq(controllerHz, 0) >= 0);
        const int setsBefore = SimControl::callCount("setDisplayFreq");
        // "answers 0": the call succeeds and leaves the rate as the wrapper set it before, 0.
        if (!failing.isEmpty())
            SimControl::failCall(failing.section(' ', 0, 0).toStdString(), failing.endsWith("answers 0") ? 0 : -1);

        MainWindow window;
        QCOMPARE(loadSampFreq(), sampFreq);
        QCOMPARE(action(window, "action_Display_Settings")->isVisible(), settingsEntry);
        // When the rate is unknown the note to look at is the rate note; otherwise the controller
        // note.
        QLabel* controllerNote = note(window, rateKnown ? "controllerNote" : "rateNote");
        QCOMPARE(showing(window, controllerNote), !told.isEmpty());
        // contains("") is true, so this only constrains rows that expect a note.
        QVERIFY2(controllerNote->text().contains(told), qPrintable(controllerNote->text()));
        QCOMPARE(m_program->link->displayRateKnown(), rateKnown);
        QCOMPARE(showing(window, note(window, "rateNote")), !rateKnown);
        // The window sends no rate of its own, whatever it read.
        QCOMPARE(SimControl::callCount("setDisplayFreq"), setsBefore);
        // The last rate sent is still the one set before the window existed.
        QCOMPARE(SimControl::sent().displayHz, controllerHz);
        // A failed version read also withholds Display Settings and the BPM offsets, and the note
        // says so.
        if (version.isEmpty())
            QVERIFY(controllerNote->text().contains("Display Settings and the BPM offsets are not offered"));
        // None of the start-up cases may raise a prompt.
        QVERIFY(Prompts::shown().isEmpty());
    }

    void statusNotYetReadIsNotShownAsOff()
    {
        // emplace destroys the init fixture first; this one is not refreshed, so the failing
        // status read below is the first.
        m_program.emplace(
            ProgramFixture::Options().withUpdater().atUserLevel(USER_LEVEL_USER).withSwVersion("1.0.10"));
        SimControl::failCall("getPIDstatus", -1);
        m_program->link->refreshData();
        MainWindow window;
        auto* panel = window.findChild<HeartBeat*>();
        // A status never read must show as unread, not as feedback off.
        QCOMPARE(panel->findChild<QLabel*>("heartbeatLabel")->text(), QString("No status read"));
    }

    // ---- Display Settings while a tool holds the outputs --------------------------

    void displaySettingsOfTheWindowRefuseWhileHeld()
    {
        MainWindow window;
        // As the sweep leaves the controller while it runs.
        storeSampFreq(10000);
        QVERIFY(m_program->link->setDisplayFreq(0) >= 0);
        const int setsBefore = SimControl::callCount("setDisplayFreq");
        // The lease claims the display rate too, which is what makes the dialog refuse to apply
        // one.
        auto lease = window.outputs().take(QStringLiteral("Frequency Analysis Tool"), {}, DisplayRateUse::Sets);

        action(window, "action_Display_Settings")->trigger();
        auto* settings = window.findChild<WindowDisplaySettings*>();
        // Applying 2000 while held must send nothing, keep 10000 stored and show exactly one
        // prompt naming the holder.
        settings->findChild<QDoubleSpinBox*>("dispFreqBox")->setValue(2000);
        settings->findChild<QPushButton*>("pushButtonApply")->click();
        QCOMPARE(SimControl::callCount("setDisplayFreq"), setsBefore);
        QCOMPARE(SimControl::sent().displayHz, 10000);
        QCOMPARE(loadSampFreq(), 10000);
        QCOMPARE(Prompts::shown().size(), 1);
        QVERIFY(Prompts::shown().first().text.contains("Frequency Analysis Tool"));
    }

private:
    // Checks a refused press: the holder seen when pressing matches, feedback was never enabled,
    // the button stays unchecked and some prompt carries the holder's busy text.
    static void checkRefused(const MainWindow& window, const QString& holder, const QString& heldWhenPressed)
    {
        QCOMPARE(heldWhenPressed, holder);
        // Nothing reached the controller's feedback enable but the tool's own switch-off.
        QCOMPARE(SimControl::callCount("setFBenable", 1), 0);
        QCOMPARE(SimControl::sent().fbEnable, uint8_t(0));
        QVERIFY(!feedbackButton(window)->isChecked());
        bool named = false;
        for (const Prompts::Shown& shown : Prompts::shown())
            named = named || shown.text == OutputOwner::busyText(holder);
        QVERIFY2(named, qPrintable(holder));
    }

    // Held in an optional so init and cleanup can build and destroy it per test, and one test can
    // replace it.
    std::optional<ProgramFixture> m_program;
};

// QTEST_MAIN gives the test a full application object, which the widgets here need.
QTEST_MAIN(TestMainWindowStatus)
#include "tst_mainwindow_status.moc"

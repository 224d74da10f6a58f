// The display settings dialog against the simulated controller: what reaches
// the sample rate, the read size, the hardware and the display's pause flag.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

#include "Globals.h"
#include "MainWindow.h"
#include "OutputOwner.h"
#include "Prompts.h"
#include "SimControl.h"
#include "Updater.h"
#include "VornLibrary.h"
#include "support/WidgetClicks.h"
#include "WindowDisplaySettings.h"
#include "support/ProgramFixture.h"
#include "support/SteppedMeasurementClock.h"

namespace {

// The button a data row presses through press(); a row only supplies it, and the test body decides
// what is asserted after it.
enum class Press { Apply, Ok, Cancel };

// Pointers to the dialog's widgets, found by object name. findChild returns null when a name is
// not in the form, and the tests use these pointers without checking them, so each name here must
// match the form.
struct Fields
{
    QDoubleSpinBox* freq;
    QComboBox* buffer;
    QCheckBox* filter;
    QCheckBox* pause;
    QDialogButtonBox* buttons;
    QPushButton* apply;
};

// findChild searches the whole child tree, so nested widgets are found too. Several tests keep the
// returned Fields across a hide and a later showWindow, which works only if reopening keeps the
// same widget objects.
Fields fieldsOf(const WindowDisplaySettings& dialog)
{
    return {dialog.findChild<QDoubleSpinBox*>("dispFreqBox"),
            dialog.findChild<QComboBox*>("bufferSamplesComboBox"),
            dialog.findChild<QCheckBox*>("enableFilterCheckBox"),
            dialog.findChild<QCheckBox*>("pauseCheckBox"),
            dialog.findChild<QDialogButtonBox*>("buttonBox"),
            dialog.findChild<QPushButton*>("pushButtonApply")};
}

// QTest::mouseClick sends the press and release at once, so the dialog's slots for the button run
// before press returns. Every assertion made after a press relies on that.
void press(const Fields& f, Press which)
{
    switch (which) {
    case Press::Apply:
        QTest::mouseClick(f.apply, Qt::LeftButton);
        break;
    case Press::Ok:
        // Ok and Cancel are the button box's standard buttons, looked up by role. Apply is a
        // separate push button with its own object name.
        QTest::mouseClick(f.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        break;
    case Press::Cancel:
        QTest::mouseClick(f.buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        break;
    }
}

// Collects the texts in index order, so comparing the list also checks the order of the entries.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

}  // namespace

// Registering both enums lets QTest::addColumn and QFETCH carry them as typed data columns.
Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(DisplayRateUse)

class TestWindowDisplaySettings : public QObject
{
    Q_OBJECT

private slots:
    // The dialog alone; the test of the menu entry makes the whole program.
    void init() { m_program.emplace(ProgramFixture::Options().noConfig().withUpdater()); }

    // Destroys the fixture after each test function and each data row, so the next init starts
    // from a fresh program state.
    void cleanup() { m_program.reset(); }

    // Checks the form as constructed, before showWindow has copied any global into it. The 1000 Hz
    // and the "1024" entry are the form's own defaults, and building the dialog raises no prompt.
    void formAsBuilt()
    {
        WindowDisplaySettings dialog;
        const Fields f = fieldsOf(dialog);
        QCOMPARE(dialog.objectName(), QString("WindowDisplaySettings"));
        QCOMPARE(dialog.windowTitle(), QString("Display Settings"));
        QCOMPARE(dialog.size(), QSize(400, 300));
        QVERIFY(!dialog.isModal());
        QCOMPARE(f.freq->decimals(), 0);
        QCOMPARE(f.freq->minimum(), 0.0);
        QCOMPARE(f.freq->maximum(), 20000.0);
        QCOMPARE(f.freq->suffix(), QString(" Hz"));
        QCOMPARE(itemsOf(f.buffer), (QStringList{"1024", "2048", "4096", "8192", "14336"}));
        // The form's own choice, until the first showing replaces it.
        QCOMPARE(f.buffer->currentText(), QString("1024"));
        QCOMPARE(f.freq->value(), 1000.0);
        QCOMPARE(dialog.findChild<QLabel*>("label_2")->text(), QString("Display frequency:"));
        QCOMPARE(dialog.findChild<QLabel*>("bufferSamplesLabel")->text(), QString("Buffer samples:"));
        QCOMPARE(dialog.findChild<QLabel*>("enableFilterLabel")->text(), QString("Enable filter: "));
        QCOMPARE(dialog.findChild<QLabel*>("pauseLabel")->text(), QString("Pause:"));
        QVERIFY(f.buttons->button(QDialogButtonBox::Ok));
        QVERIFY(f.buttons->button(QDialogButtonBox::Cancel));
        QCOMPARE(f.apply->text(), QString("Apply"));
        QVERIFY(Prompts::shown().isEmpty());
    }

    // The buffer is stored as a byte count and shown as a record count, at 256 bytes per record.
    // 3670016 / 256 = 14336 and 524288 / 256 = 2048.
    void firstOpeningShowsTheGlobals_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bufferBytes");
        QTest::addColumn<QString>("shownBuffer");
        QTest::newRow("start values: 14336, not the form's 1024") << 1000 << 3670016 << "14336";
        QTest::newRow("hardware rate, smaller read") << 5000 << 524288 << "2048";
    }

    // The controller rate, SAMP_FREQ and the byte count are all set before the dialog exists. The
    // values shown can therefore only come from what showWindow reads.
    void firstOpeningShowsTheGlobals()
    {
        QFETCH(int, rate);
        QFETCH(int, bufferBytes);
        QFETCH(QString, shownBuffer);
        // A return of 0 means the simulated controller took the rate. The second argument is the
        // filter flag, here off.
        QCOMPARE(::setDisplayFreq(rate, 0), 0);
        storeSampFreq(rate);
        DISPLAY_BUFFER_BYTES = bufferBytes;
        WindowDisplaySettings dialog;
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        QVERIFY(dialog.isVisible());
        QCOMPARE(f.freq->value(), double(rate));
        QCOMPARE(f.buffer->currentText(), shownBuffer);
        QVERIFY(!f.pause->isChecked());
    }

    void filterFlagReadBackAtConstruction_data()
    {
        QTest::addColumn<int>("hardwareFilter");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<int>("state");
        QTest::newRow("filter off") << 0 << false << int(Qt::Unchecked);
        QTest::newRow("filter on") << 1 << false << int(Qt::Checked);
        // Neither on nor off: a failed read is no setting.
        QTest::newRow("read fails: shown as not known") << 1 << true << int(Qt::PartiallyChecked);
    }

    // The failure is armed before construction, because the constructor is where the filter flag
    // is read back.
    void filterFlagReadBackAtConstruction()
    {
        QFETCH(int, hardwareFilter);
        QFETCH(bool, failing);
        QFETCH(int, state);
        QCOMPARE(::setDisplayFreq(1000, uint8_t(hardwareFilter)), 0);
        if (failing)
            SimControl::failCall("getDisplayFreq");
        WindowDisplaySettings dialog;
        QCOMPARE(int(fieldsOf(dialog).filter->checkState()), state);
    }

    // expectedRate is what SAMP_FREQ and the controller must hold after the press. expectedBytes
    // is the read size in bytes. warned means exactly one warning prompt.
    void saveReachesGlobalsAndHardware_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<bool>("filter");
        QTest::addColumn<Press>("button");
        QTest::addColumn<int>("expectedRate");
        QTest::addColumn<int>("expectedBytes");
        QTest::addColumn<bool>("visibleAfter");
        QTest::addColumn<bool>("warned");

        // Apply keeps the dialog open while Ok hides it. Both save, and 1024 records × 256 =
        // 262144 bytes.
        QTest::newRow("Apply 1024 records: 262144 bytes at once")
            << 1000 << "1024" << false << Press::Apply << 1000 << 262144 << true << false;
        QTest::newRow("Ok hides, then saves") << 2500 << "4096" << true << Press::Ok << 2500 << 1048576 << false
                                              << false;
        QTest::newRow("highest rate 20000") << 20000 << "14336" << true << Press::Apply << 20000 << 3670016 << true
                                            << false;
        QTest::newRow("lowest usable rate 1 Hz") << 1 << "8192" << false << Press::Apply << 1 << 2097152 << true
                                                 << false;
        // A 0 Hz rate is refused and the 1000 Hz in force is kept. The read size is still applied:
        // 2048 × 256 = 524288.
        QTest::newRow("0 Hz refused, rest applied")
            << 0 << "2048" << true << Press::Apply << 1000 << 524288 << true << true;
        QTest::newRow("0 Hz with Ok refused too") << 0 << "1024" << false << Press::Ok << 1000 << 262144 << false
                                                  << true;
        // Nothing is saved on Cancel. The expected 1000 Hz and 3670016 bytes are the values the
        // other rows start from.
        QTest::newRow("Cancel changes nothing")
            << 3000 << "1024" << true << Press::Cancel << 1000 << 3670016 << false << false;
    }

    // The dialog is shown first so its fields hold the globals; each row then overwrites the three
    // fields and presses its button.
    void saveReachesGlobalsAndHardware()
    {
        QFETCH(int, rate);
        QFETCH(QString, buffer);
        QFETCH(bool, filter);
        QFETCH(Press, button);
        QFETCH(int, expectedRate);
        QFETCH(int, expectedBytes);
        QFETCH(bool, visibleAfter);
        QFETCH(bool, warned);

        WindowDisplaySettings dialog;
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        f.freq->setValue(rate);
        f.buffer->setCurrentText(buffer);
        f.filter->setChecked(filter);
        press(f, button);

        QCOMPARE(loadSampFreq(), expectedRate);
        QCOMPARE(DISPLAY_BUFFER_BYTES, expectedBytes);
        // On Cancel no call is made, so sent() still holds the rate from before the press.
        QCOMPARE(SimControl::sent().displayHz, expectedRate);
        if (button != Press::Cancel) {
            // Even a refused 0 Hz row makes exactly one call. Because sent() must then read 1000,
            // that call carries the rate already in force and the chosen filter.
            QCOMPARE(SimControl::callCount("setDisplayFreq"), 1);
            QCOMPARE(int(SimControl::sent().displayFilter), int(filter));
        } else {
            QCOMPARE(SimControl::callCount("setDisplayFreq"), 0);
        }
        QCOMPARE(dialog.isVisible(), visibleAfter);
        QCOMPARE(Prompts::shown().size(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(Prompts::shown().first().kind, Prompts::Kind::Warning);
            QCOMPARE(Prompts::shown().first().title, QString("Invalid display frequency"));
            // The warning names the rate that stays in force.
            QVERIFY(Prompts::shown().first().text.contains("1000 Hz"));
            // The box goes back to the rate in force.
            QCOMPARE(f.freq->value(), 1000.0);
        }
    }

    // After Apply with 1024 records, 2 s of simulated time gives 2000 records at the 1000 Hz the
    // other tests start from. That is more than one read needs, and a single updateGraphs must
    // replot once with one getBuffer call.
    void nextTickReadsTheChosenRecords()
    {
        WindowDisplaySettings dialog;
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        f.buffer->setCurrentText("1024");
        press(f, Press::Apply);
        SimControl::step(2.0);
        // The spy is made after the step, so it counts only the replot from the updateGraphs call
        // that follows.
        QSignalSpy replots(UPDATER, &Updater::replotGraphs);
        UPDATER->updateGraphs();
        QCOMPARE(replots.count(), 1);
        QVERIFY(Prompts::shown().isEmpty());
        QCOMPARE(SimControl::callCount("getBuffer"), 1);
    }

    void newRateReachesTheStreamAndTheTimeAxis()
    {
        // A 50 Hz sine on output 1 marks true time in the stream.
        SimControl::setDisturbances(false);
        // Only output 1 swings, by ±1 around 5; the other outputs stay flat at 5.
        float amplitude[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        float offset[4] = {5.0f, 5.0f, 5.0f, 5.0f};
        const double sineHz = 50.0;
        QCOMPARE(::funcGenConfig(amplitude, offset, float(sineHz)), 0);
        QCOMPARE(::funcGenEnable(1), 0);
        // The graph object is registered as the destination for output voltage index 0, so
        // updateGraphs fills it with the read.
        GraphData output1 = GraphData::create();
        UPDATER->setGraphData(Updater::KindOutputVoltage, 0, output1);
        // The display tick counts the records taken since the change on the simulator's time.
        m_program->link->setClock(m_clock);

        WindowDisplaySettings dialog;
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        f.freq->setValue(2000);
        f.filter->setChecked(true);
        press(f, Press::Apply);
        QCOMPARE(loadSampFreq(), 2000);
        QCOMPARE(SimControl::sent().displayHz, 2000);
        QCOMPARE(int(SimControl::sent().displayFilter), 1);

        // Long enough that the whole read was streamed at the new rate.
        const int records = DISPLAY_BUFFER_BYTES / int(sizeof(DisplayRecord));
        SimControl::step(double(records) / 2000.0 + 1.0);
        UPDATER->updateGraphs();
        // Keys start at 0 and advance 1/2000 s per record, so the last key is 14335 / 2000 =
        // 7.1675 s. A graph still timed at 1000 Hz would end at about 14.3 s.
        QCOMPARE(output1->size(), records);
        QCOMPARE(output1->constBegin()->key, 0.0);
        QCOMPARE((output1->constEnd() - 1)->key, double(records - 1) / 2000.0);

        // Upward crossings of the offset, on the graph's own time axis.
        QList<double> crossings;
        // Finds samples where the signal minus the offset goes from negative to zero or above. The
        // crossing time is found by linear interpolation: before = -0.1 and after = 0.3 place it
        // 0.25 of the way into that step.
        for (auto it = output1->constBegin() + 1; it != output1->constEnd(); ++it) {
            const double before = (it - 1)->value - offset[0];
            const double after = it->value - offset[0];
            if (before < 0.0 && after >= 0.0)
                crossings << (it - 1)->key + (it->key - (it - 1)->key) * (-before / (after - before));
        }
        // About 7.17 s of a 50 Hz sine gives roughly 358 upward crossings, so more than 100 shows
        // the read holds many periods.
        QVERIFY(crossings.size() > 100);
        // The mean period is the span between the first and last crossing divided by the number of
        // gaps. Multiplied by 50 Hz it must be within 1e-3 of 1, which means within 20 µs of 20
        // ms. A time axis built at the old rate would give a product near 2.
        const double period = (crossings.last() - crossings.first()) / double(crossings.size() - 1);
        QVERIFY2(qAbs(period * sineHz - 1.0) < 1e-3, qPrintable(QString::number(period)));
    }

    void failingSetDisplayFreqKeepsTheRate_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("filter");
        QTest::addColumn<QString>("named");
        // The text expected in the warning names the rate that was sent and the filter state that
        // was sent with it.
        QTest::newRow("new rate refused by the controller") << 4000 << false << "4000 Hz with the filter off";
        // The rate is unchanged but the filter changes, so the call is still made, fails, and is
        // reported.
        QTest::newRow("same rate, filter refused: still told") << 1000 << true << "1000 Hz with the filter on";
    }

    // Every setDisplayFreq fails from the start. The reads still work, so the dialog can learn the
    // rate the controller kept.
    void failingSetDisplayFreqKeepsTheRate()
    {
        QFETCH(int, rate);
        QFETCH(bool, filter);
        QFETCH(QString, named);
        SimControl::failCall("setDisplayFreq");
        WindowDisplaySettings dialog;
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        f.freq->setValue(rate);
        f.filter->setChecked(filter);
        f.buffer->setCurrentText("8192");
        press(f, Press::Apply);

        // After the refusal SAMP_FREQ, the controller's rate and the filter all stay at the 1000
        // Hz and off that they held before.
        QCOMPARE(loadSampFreq(), 1000);
        QCOMPARE(SimControl::sent().displayHz, 1000);
        QCOMPARE(int(SimControl::sent().displayFilter), 0);
        // The read size is the program's own and is applied all the same.
        QCOMPARE(DISPLAY_BUFFER_BYTES, 2097152);
        QCOMPARE(f.freq->value(), 1000.0);
        QCOMPARE(Prompts::shown().size(), 1);
        QCOMPARE(Prompts::shown().first().kind, Prompts::Kind::Warning);
        QCOMPARE(Prompts::shown().first().title, QString("Display frequency not set"));
        QVERIFY2(Prompts::shown().first().text.contains(named), qPrintable(Prompts::shown().first().text));
        // The rate it reports back, which the display goes on using.
        QVERIFY(Prompts::shown().first().text.contains("It reports 1000 Hz, which the display uses"));
        // The rate is still known because reading it back succeeded, unlike in the next test.
        QVERIFY(MAILBOX_COMM->displayRateKnown());
    }

    // A rate that could not be read back after it was sent is unknown: the
    // operator is told, the dialog says so, and the next opening that reads the
    // rate makes it known again.
    void rateNotReadBackIsUnknown_data()
    {
        QTest::addColumn<bool>("setFails");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("told");
        QTest::newRow("taken, not read back") << false << "Display frequency unknown" << "could not be read back";
        QTest::newRow("refused, not read back") << true << "Display frequency not set" << "could not be read back";
    }

    // The failures are armed after showWindow, so the opening reads succeed and only the read
    // after the send fails.
    void rateNotReadBackIsUnknown()
    {
        QFETCH(bool, setFails);
        QFETCH(QString, title);
        QFETCH(QString, told);
        WindowDisplaySettings dialog;
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        SimControl::failCall("getDisplayFreq");
        if (setFails)
            SimControl::failCall("setDisplayFreq");
        WidgetClicks::typeInto(f.freq, "4000");
        press(f, Press::Apply);

        QVERIFY(!MAILBOX_COMM->displayRateKnown());
        // With no read-back, SAMP_FREQ follows the 4000 that was typed in both rows, even when the
        // send itself was refused.
        QCOMPARE(loadSampFreq(), 4000);
        QCOMPARE(Prompts::shown().size(), 1);
        QCOMPARE(Prompts::shown().first().title, title);
        QVERIFY2(Prompts::shown().first().text.contains(told), qPrintable(Prompts::shown().first().text));
        QLabel* readNote = dialog.findChild<QLabel*>("readNote");
        // isVisibleTo checks whether the note would be shown when the dialog is, without depending
        // on the window being mapped on screen.
        QVERIFY(readNote->isVisibleTo(&dialog));
        QVERIFY2(readNote->text().contains("display rate is unknown"), qPrintable(readNote->text()));

        // With reads working again, reopening replaces the guessed rate with the controller's own.
        // That is 4000 if the send was taken and 1000 if it was refused.
        SimControl::clearFailures();
        dialog.showWindow();
        QVERIFY(MAILBOX_COMM->displayRateKnown());
        QCOMPARE(loadSampFreq(), setFails ? 1000 : 4000);
        QCOMPARE(f.freq->value(), double(loadSampFreq()));
        // The note is cleared once the rate is known again.
        QVERIFY(readNote->text().isEmpty());
    }

    // The pause box acts on the Updater as soon as it is clicked, without Apply. Cancel does not
    // undo it.
    void pauseActsAtOnceAndSurvivesCancel()
    {
        WindowDisplaySettings dialog;
        dialog.showWindow();
        Fields f = fieldsOf(dialog);
        WidgetClicks::clickCheckBox(f.pause);
        QVERIFY(UPDATER->paused());
        press(f, Press::Cancel);
        QVERIFY(UPDATER->paused());

        // A paused tick redraws nothing.
        SimControl::step(1.0);
        // A paused updateGraphs emits no replot and does not fetch a buffer from the controller.
        QSignalSpy replots(UPDATER, &Updater::replotGraphs);
        UPDATER->updateGraphs();
        QCOMPARE(replots.count(), 0);
        QCOMPARE(SimControl::callCount("getBuffer"), 0);

        // Reopening shows the pause that is in force. Unchecking it resumes at once.
        dialog.showWindow();
        QVERIFY(f.pause->isChecked());
        WidgetClicks::clickCheckBox(f.pause);
        QVERIFY(!UPDATER->paused());
        UPDATER->updateGraphs();
        // The spy has counted since before the paused tick, so a count of 1 means exactly one
        // replot, the one after resuming.
        QCOMPARE(replots.count(), 1);
    }

    // Values typed before Cancel are dropped. Reopening shows the globals as they are at that
    // moment, including changes made elsewhere in between.
    void reopeningFollowsTheGlobals()
    {
        WindowDisplaySettings dialog;
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        f.freq->setValue(7000);
        f.buffer->setCurrentText("1024");
        press(f, Press::Cancel);

        // Changed elsewhere meanwhile.
        DISPLAY_BUFFER_BYTES = 2048 * int(sizeof(DisplayRecord));
        UPDATER->setPaused(true);
        dialog.showWindow();
        QCOMPARE(f.freq->value(), 1000.0);
        QCOMPARE(f.buffer->currentText(), QString("2048"));
        QVERIFY(f.pause->isChecked());
    }

    void openingShowsTheControllersRate_data()
    {
        QTest::addColumn<int>("controllerHz");
        QTest::addColumn<int>("sampFreq");
        QTest::addColumn<bool>("readFails");
        // 0 means the box is left as shown; any other value is typed over the whole text.
        QTest::addColumn<int>("typed");  // 0: the box is left as shown
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("sent");
        // The controller was changed without the dialog knowing, and opening shows the
        // controller's 5000, not SAMP_FREQ.
        QTest::newRow("rate changed at the controller behind its back") << 5000 << 1000 << false << 0 << 5000 << 5000;
        // Only SAMP_FREQ changed, and the controller's 1000 still wins.
        QTest::newRow("SAMP_FREQ changed alone") << 1000 << 2000 << false << 0 << 1000 << 1000;
        // With the read failing, the box falls back to SAMP_FREQ, which is also what Ok then
        // sends.
        QTest::newRow("the controller's rate cannot be read: SAMP_FREQ")
            << 5000 << 2000 << true << 0 << 2000 << 2000;
        // The box clamps its display at 20000, yet Ok sends the controller's 50000 unchanged
        // because the operator typed nothing.
        QTest::newRow("a held rate above the box's range is kept") << 50000 << 1000 << false << 0 << 20000 << 50000;
        QTest::newRow("a typed rate is sent") << 50000 << 1000 << false << 3000 << 20000 << 3000;
    }

    // The controller and SAMP_FREQ change after construction, so only the read done by showWindow
    // can put the expected rate in the box.
    void openingShowsTheControllersRate()
    {
        QFETCH(int, controllerHz);
        QFETCH(int, sampFreq);
        QFETCH(bool, readFails);
        QFETCH(int, typed);
        QFETCH(int, shown);
        QFETCH(int, sent);
        WindowDisplaySettings dialog;
        // Behind the dialog's back, after it was built.
        QCOMPARE(::setDisplayFreq(controllerHz, 0), 0);
        storeSampFreq(sampFreq);
        if (readFails)
            SimControl::failCall("getDisplayFreq");
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        QCOMPARE(f.freq->value(), double(shown));

        if (typed) {
            // Selecting everything first makes the typed digits replace the text instead of adding
            // to it.
            f.freq->selectAll();
            QTest::keyClicks(f.freq, QString::number(typed));
        }
        const int callsBefore = SimControl::callCount("setDisplayFreq");
        press(f, Press::Ok);
        // Ok sends only a rate the operator chose or the one the controller held.
        QCOMPARE(SimControl::callCount("setDisplayFreq"), callsBefore + 1);
        QCOMPARE(SimControl::sent().displayHz, sent);
        QCOMPARE(loadSampFreq(), sent);
        // A rate that cannot be read back is not known, and the operator is told.
        QCOMPARE(MAILBOX_COMM->displayRateKnown(), !readFails);
        QCOMPARE(Prompts::shown().size(), readFails ? 1 : 0);
    }

    // The filter box is unchecked and then Cancel is pressed. The controller keeps filter 1, but
    // the test expects the reopened box to still show the unchecked state, and the next Apply
    // sends filter 0.
    void filterBoxKeepsItsStateAcrossCancel()
    {
        QCOMPARE(::setDisplayFreq(1000, 1), 0);
        WindowDisplaySettings dialog;
        dialog.showWindow();
        Fields f = fieldsOf(dialog);
        QVERIFY(f.filter->isChecked());
        f.filter->setChecked(false);
        press(f, Press::Cancel);
        QCOMPARE(int(SimControl::sent().displayFilter), 1);

        dialog.showWindow();
        QVERIFY(!f.filter->isChecked());
        f.freq->setValue(1500);
        press(f, Press::Apply);
        QCOMPARE(int(SimControl::sent().displayFilter), 0);
        QCOMPARE(SimControl::sent().displayHz, 1500);
    }

    // The box has 0 decimals, so the "7" after the point is refused and 25 Hz is what Apply sends.
    void typedFractionsCannotBeEntered()
    {
        WindowDisplaySettings dialog;
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        f.freq->selectAll();
        // The box takes "25." as 25 and refuses every digit after the point.
        QTest::keyClicks(f.freq, "25.7");
        press(f, Press::Apply);
        QCOMPARE(loadSampFreq(), 25);
        QCOMPARE(SimControl::sent().displayHz, 25);
        QCOMPARE(f.freq->value(), 25.0);
    }

    // A sweep or step test holds the outputs and the display rate it set: the
    // rate and filter stay as the tool set them; the read size is the program's
    // own. Manual control and the scans set no rate: it stays the operator's.
    void rateWhileAToolHoldsTheOutputs_data()
    {
        // rateUse says whether the tool holding the outputs owns the display rate (Sets) or leaves
        // it to the operator (Leaves).
        QTest::addColumn<QString>("tool");
        QTest::addColumn<DisplayRateUse>("rateUse");
        QTest::addColumn<QString>("change");
        QTest::addColumn<Press>("button");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("told");
        const auto sets = DisplayRateUse::Sets;
        const auto leaves = DisplayRateUse::Leaves;
        QTest::newRow("sweep, a new rate, Apply")
            << "Frequency Analysis Tool" << sets << "rate" << Press::Apply << true << true;
        QTest::newRow("sweep, a new rate, Ok") << "Frequency Analysis Tool" << sets << "rate" << Press::Ok << true << true;
        QTest::newRow("step test, the filter") << "Step Response" << sets << "filter" << Press::Apply << true << true;
        // The hold blocks the rate and filter even when only the read size changed. No prompt is
        // raised, because nothing the operator asked for was turned down.
        QTest::newRow("step test, only the read size: nothing to refuse aloud")
            << "Step Response" << sets << "buffer" << Press::Apply << true << false;
        QTest::newRow("manual control, a new rate") << "Manual Output Control" << leaves << "rate" << Press::Apply
                                                    << false << false;
        QTest::newRow("manual control, a new rate, Ok")
            << "Manual Output Control" << leaves << "rate" << Press::Ok << false << false;
        QTest::newRow("a scan, the filter") << "Rocking Curve" << leaves << "filter" << Press::Apply << false << false;
        QTest::newRow("a scan, a new rate") << "3D Rocking Curve" << leaves << "rate" << Press::Apply << false << false;
    }

    // The dialog is given the program's output owner, so it can see who holds the outputs and
    // whether that holder sets the rate.
    void rateWhileAToolHoldsTheOutputs()
    {
        QFETCH(QString, tool);
        QFETCH(DisplayRateUse, rateUse);
        QFETCH(QString, change);
        QFETCH(Press, button);
        QFETCH(bool, refused);
        QFETCH(bool, told);
        WindowDisplaySettings dialog(nullptr, &m_program->outputs);
        // The rate the tool set, as it sets it.
        storeSampFreq(10000);
        QVERIFY(m_program->link->setDisplayFreq(0) >= 0);
        // The lease keeps the tool as holder until it is reset, which ends the hold.
        auto lease = m_program->outputs.take(tool, {}, rateUse);
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        // The box shows the tool's 10000 even though it is above the box's 20000 maximum only in
        // other rows; here it fits.
        QCOMPARE(f.freq->value(), 10000.0);
        QLabel* readNote = dialog.findChild<QLabel*>("readNote");
        // The note area keeps its place; only its text comes and goes.
        QCOMPARE(!readNote->text().isEmpty(), refused);
        if (refused)
            QVERIFY(readNote->text().contains(tool + " holds the outputs"));
        const int setsBefore = SimControl::callCount("setDisplayFreq");
        if (change == "rate")
            WidgetClicks::typeInto(f.freq, "2000");
        else if (change == "filter")
            WidgetClicks::clickCheckBox(f.filter);
        // Every row also changes the read size, which applies whoever holds the outputs.
        f.buffer->setCurrentText("2048");
        press(f, button);

        // 2048 records × 256 bytes = 524288.
        QCOMPARE(DISPLAY_BUFFER_BYTES, 2048 * 256);
        QCOMPARE(Prompts::shown().size(), told ? 1 : 0);
        if (told) {
            QCOMPARE(Prompts::shown().first().kind, Prompts::Kind::Warning);
            QCOMPARE(Prompts::shown().first().title, QString("Display frequency not changed"));
            QVERIFY(Prompts::shown().first().text.contains(tool));
            QVERIFY(Prompts::shown().first().text.contains("stays at 10000 Hz"));
        }
        // With a Leaves tool, one call carries the operator's rate or filter, and the tool stays
        // the holder.
        if (!refused) {
            // The operator's choice reached the controller while the tool holds on.
            const int rate = change == "rate" ? 2000 : 10000;
            QCOMPARE(SimControl::callCount("setDisplayFreq"), setsBefore + 1);
            QCOMPARE(SimControl::sent().displayHz, rate);
            QCOMPARE(int(SimControl::sent().displayFilter), change == "filter" ? 1 : 0);
            QCOMPARE(loadSampFreq(), rate);
            QCOMPARE(m_program->outputs.holder(), tool);
            return;
        }
        // With a Sets tool no call is made, and the rate, filter and box stay at the tool's 10000
        // and off.
        QCOMPARE(SimControl::callCount("setDisplayFreq"), setsBefore);
        QCOMPARE(SimControl::sent().displayHz, 10000);
        QCOMPARE(int(SimControl::sent().displayFilter), 0);
        QCOMPARE(loadSampFreq(), 10000);
        QCOMPARE(f.freq->value(), 10000.0);

        // Once the tool has ended the operator's choice goes through.
        lease.reset();
        QVERIFY(readNote->text().isEmpty());
        Prompts::clear();
        dialog.showWindow();
        WidgetClicks::typeInto(f.freq, "2000");
        press(f, Press::Apply);
        QCOMPARE(SimControl::sent().displayHz, 2000);
        QCOMPARE(loadSampFreq(), 2000);
        QVERIFY(Prompts::shown().isEmpty());
    }

    // A filter flag that could not be read is never sent as "off".
    void unreadFilterIsNotSent()
    {
        QCOMPARE(::setDisplayFreq(1000, 1), 0);
        const int setsBefore = SimControl::callCount("setDisplayFreq");
        SimControl::failCall("getDisplayFreq");
        WindowDisplaySettings dialog;
        dialog.showWindow();
        const Fields f = fieldsOf(dialog);
        QLabel* readNote = dialog.findChild<QLabel*>("readNote");
        QCOMPARE(f.filter->checkState(), Qt::PartiallyChecked);
        QVERIFY(!readNote->text().isEmpty() && readNote->isVisibleTo(&dialog));
        QVERIFY(readNote->text().contains("display rate could not be read"));
        QVERIFY(readNote->text().contains("filter setting could not be read"));

        // While the filter is unread, Apply makes no call and keeps SAMP_FREQ at 1000. A single
        // prompt says why.
        WidgetClicks::typeInto(f.freq, "3000");
        press(f, Press::Apply);
        QCOMPARE(SimControl::callCount("setDisplayFreq"), setsBefore);
        QCOMPARE(loadSampFreq(), 1000);
        QCOMPARE(Prompts::shown().size(), 1);
        QVERIFY(Prompts::shown().first().text.contains("filter setting could not be read"));

        // The read answers again at the next opening: the box shows the controller's flag.
        SimControl::clearFailure("getDisplayFreq");
        Prompts::clear();
        dialog.showWindow();
        QCOMPARE(f.filter->checkState(), Qt::Checked);
        QVERIFY(readNote->text().isEmpty());
        WidgetClicks::typeInto(f.freq, "3000");
        press(f, Press::Apply);
        QCOMPARE(SimControl::sent().displayHz, 3000);
        // The flag read back on reopening is what is sent with the new rate.
        QCOMPARE(int(SimControl::sent().displayFilter), 1);

        // Or the operator says which: from then on a plain on/off box.
        SimControl::failCall("getDisplayFreq");
        WindowDisplaySettings second;
        second.showWindow();
        const Fields g = fieldsOf(second);
        QCOMPARE(g.filter->checkState(), Qt::PartiallyChecked);
        // A click on the partly checked box makes it a plain two-state box. The test does not fix
        // which state results; it only requires that the send carries whatever the box shows.
        WidgetClicks::clickCheckBox(g.filter);
        QVERIFY(!g.filter->isTristate());
        WidgetClicks::typeInto(g.freq, "4000");
        press(g, Press::Apply);
        QCOMPARE(SimControl::sent().displayHz, 4000);
        QCOMPARE(int(SimControl::sent().displayFilter), int(g.filter->isChecked()));
    }

    // Replaces the fixture made by init with one that has a software version and no noConfig
    // option. The braces end the window's life before cleanup resets that fixture.
    void mainWindowOpensOneDialog()
    {
        m_program.emplace(ProgramFixture::Options().withUpdater().withSwVersion("1.0.10"));
        // The window takes the controller's rate while it is built.
        QCOMPARE(::setDisplayFreq(5000, 0), 0);
        {
            MainWindow window;
            const QList<WindowDisplaySettings*> dialogs = window.findChildren<WindowDisplaySettings*>();
            QCOMPARE(dialogs.size(), 1);
            QVERIFY(!dialogs.first()->isVisible());
            QAction* entry = window.findChild<QAction*>("action_Display_Settings");
            entry->trigger();
            QVERIFY(dialogs.first()->isVisible());
            const Fields f = fieldsOf(*dialogs.first());
            QCOMPARE(f.freq->value(), 5000.0);
            QCOMPARE(f.buffer->currentText(), QString("14336"));
            // After a hide, triggering the menu entry again shows the same dialog instead of
            // making a second one.
            dialogs.first()->hide();
            entry->trigger();
            QCOMPARE(window.findChildren<WindowDisplaySettings*>().size(), 1);
            QVERIFY(dialogs.first()->isVisible());
        }
    }

private:
    // One clock for the whole object; only the rate-and-time-axis test hands it to the link.
    SteppedMeasurementClock m_clock;
    // Optional, so init and cleanup can build and destroy a program per test and the main-window
    // test can replace it.
    std::optional<ProgramFixture> m_program;
};

// QTEST_MAIN creates the application and runs every private slot. The .moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestWindowDisplaySettings)
#include "tst_windowdisplaysettings.moc"

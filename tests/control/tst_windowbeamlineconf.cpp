// The beamline configuration against the simulated controller: what Save stores
// in the file, sends to the controller and puts into the position scales, what a
// map that misses the monitor's cabling does to the measured beam, presence,
// user levels, and the high voltage with its range, refusals and readout. What
// Save refuses and what the file takes are in tst_windowbeamlineconf_save.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <optional>

#include "BPM.h"
#include "DeviceIo.h"
#include "Globals.h"
#include "PlantConstants.h"
#include "Prompts.h"
#include "SimControl.h"
#include "Updater.h"
#include "WindowBeamlineConf.h"
#include "BeamlineConfChecks.h"
#include "support/OutputDevice.h"
#include "support/ProgramFixture.h"

using namespace PlantConstants;

using namespace BeamlineConfChecks;

// Each private slot is a Qt Test case. Init starts a fresh program before every case and cleanup
// drops it afterwards, so no case sees another's simulator state, file or globals.
class TestWindowBeamlineConf : public BeamlineConfTest
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function, including each row of a data-driven one.
    void init()
    {
        startProgram();
        // This is assigned after startProgram, so every case runs with this buffer size whatever
        // the start or an earlier case left in the global.
        DISPLAY_BUFFER_BYTES = 2000 * 256;
    }

    // This tears down the program after each case, before init starts the next one.
    void cleanup() { m_program.reset(); }

    // Construction reads nothing from the file, so the boxes keep the form's values even though
    // the file already holds different ones. The readout timer runs from construction on, before
    // the dialog is ever shown.
    void constructionLoadsNothingAndStartsTheReadout()
    {
        // Orientation 0 (45°) and scale 500 are stored, so a box that shows 90° and a scale of 1
        // proves the file was not read.
        writeBpm(0, 0, {3, 2, 1, 0}, 500.0, 7.0);
        WindowBeamlineConf dialog;
        QCOMPARE(dialog.objectName(), QString("WindowBeamlineConf"));
        QCOMPARE(dialog.windowTitle(), QString("Beamline Configuration"));
        // The titles count from 1 while index() counts from 0.
        QCOMPARE(boxOf(dialog, 0)->title(), QString("BPM 1"));
        QCOMPARE(boxOf(dialog, 1)->title(), QString("BPM 2"));
        QCOMPARE(int(boxOf(dialog, 0)->index()), 0);
        QCOMPARE(int(boxOf(dialog, 1)->index()), 1);
        // The form's values until the first opening.
        QVERIFY(boxOf(dialog, 0)->isOrientation90());
        // These are preset to 0 so that the compare with 1.0 shows getScaling wrote the value.
        double x = 0, y = 0;
        boxOf(dialog, 0)->getScaling(&x, &y);
        QCOMPARE(x, 1.0);
        // Both picoammeters are there, so the presence shows BPM 2's box again.
        QVERIFY(!boxOf(dialog, 1)->isHidden());

        // findChild returns the dialog's timer, which must already be active on a dialog that was
        // never shown.
        auto* timer = dialog.findChild<QTimer*>();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 770);
        QVERIFY(!dialog.isVisible());
    }

    // Each row gives the presence of devices 0 and 1, and whether the presence query itself fails.
    // A failing query must hide both boxes, just like the row "none".
    void presence_data()
    {
        QTest::addColumn<bool>("present0");
        QTest::addColumn<bool>("present1");
        QTest::addColumn<bool>("callFails");

        QTest::newRow("both") << true << true << false;
        QTest::newRow("BPM1 only") << true << false << false;
        QTest::newRow("BPM2 only") << false << true << false;
        QTest::newRow("none") << false << false << false;
        QTest::newRow("a failed call reads as none") << false << false << true;
    }

    void presence()
    {
        QFETCH(bool, present0);
        QFETCH(bool, present1);
        QFETCH(bool, callFails);

        // The dialog is built before the simulator changes, so what the boxes show afterwards
        // comes from the nr_zentrims_changed call, not from construction.
        WindowBeamlineConf dialog;
        if (callFails)
            SimControl::failCall("getZentrims");
        else {
            SimControl::setZentrimPresent(0, present0);
            SimControl::setZentrimPresent(1, present1);
        }
        // The mask is not looked at; the library's answer is.
        dialog.nr_zentrims_changed(3);
        // Both the whole box and its hv_widget child follow the presence of their own device.
        for (int bpm = 0; bpm < 2; ++bpm) {
            const bool present = bpm == 0 ? present0 : present1;
            QCOMPARE(boxOf(dialog, bpm)->isHidden(), !present);
            QCOMPARE(child<QWidget>(*boxOf(dialog, bpm), "hv_widget")->isHidden(), !present);
        }
    }

    // With BPM 2 absent its box stays hidden. The checks after Save show that only BPM 1 reached
    // the controller, the file and the position scales.
    void saveReachesControllerFileAndScale()
    {
        SimControl::setZentrimPresent(1, false);
        WindowBeamlineConf dialog;
        // The spy counts BPMscaleChanged emissions, and a single Save must give exactly one.
        QSignalSpy scaleChanged(&dialog, &WindowBeamlineConf::BPMscaleChanged);
        dialog.showAndRefresh();
        // The test waits until the window is exposed, so isVisible answers for a really shown
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!boxOf(dialog, 1)->isVisible());
        // This snapshot of the controller before saving is what BPM 2's values must still equal
        // afterwards.
        const SimControl::Sent before = SimControl::sent();

        // The edit sets orientation 45°, channels 3, 2, 1, 0 for top, right, bottom and left, and
        // scale 500 with offset 7 on both axes.
        edit(boxOf(dialog, 0), DEGREES_45, {3, 2, 1, 0}, 500.0, 7.0);
        saveThroughTheButton(dialog);

        // Save closes the dialog.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(scaleChanged.count(), 1);

        const SimControl::Sent s = SimControl::sent();
        // 45° goes to the controller as 0 and into the file as Orient 0; the next case shows 90°
        // as 1.
        QCOMPARE(int(s.orient[0]), 0);
        QCOMPARE(sentMap(0), QList<int>({3, 2, 1, 0}));
        QCOMPARE(s.bpmScale[0][0], 500.0);
        QCOMPARE(s.bpmScale[0][1], 500.0);
        QCOMPARE(s.bpmOffset[0][0], 7.0);
        QCOMPARE(s.bpmOffset[0][1], 7.0);
        QCOMPARE(POS_SCALE_X[0], 500.0);
        QCOMPARE(POS_SCALE_Y[0], 500.0);

        // The keys are grouped as BPM<n> with n counting from 1, so device 0 is stored under BPM1.
        QSettings file = stored();
        QCOMPARE(file.value("BPM1/Orient").toInt(), 0);
        QCOMPARE(file.value("BPM1/Top").toInt(), 3);
        QCOMPARE(file.value("BPM1/Right").toInt(), 2);
        QCOMPARE(file.value("BPM1/Bottom").toInt(), 1);
        QCOMPARE(file.value("BPM1/Left").toInt(), 0);
        QCOMPARE(file.value("BPM1/Scale_X").toDouble(), 500.0);
        QCOMPARE(file.value("BPM1/Scale_Y").toDouble(), 500.0);
        QCOMPARE(file.value("BPM1/Offset_X").toDouble(), 7.0);
        QCOMPARE(file.value("BPM1/Offset_Y").toDouble(), 7.0);

        // BPM 2's box was hidden: nothing of it was written or sent.
        QCOMPARE(file.childGroups(), QStringList{"BPM1"});
        // The position scales of BPM 2 keep their starting value of 1.0, because only a saved box
        // sets them.
        QCOMPARE(POS_SCALE_X[1], 1.0);
        QCOMPARE(POS_SCALE_Y[1], 1.0);
        QCOMPARE(sentMap(1), QList<int>({before.crossBar[1][0], before.crossBar[1][1], before.crossBar[1][2],
                                         before.crossBar[1][3]}));
        QCOMPARE(s.bpmScale[1][0], before.bpmScale[1][0]);
        QCOMPARE(SimControl::callCount("setBPMscale", 1), 0);
    }

    // BPM 2 is present in both rows; only BPM 1's presence changes.
    void saveWritesBothWhileBothAreShown_data()
    {
        QTest::addColumn<bool>("present0");

        QTest::newRow("both present") << true;
        QTest::newRow("BPM2 only: BPM 1 is stored from its hidden box too") << false;
    }

    // The file holds values for both BPMs and only BPM 2 is edited, so every BPM 1 value checked
    // equals what writeBpm stored for it.
    void saveWritesBothWhileBothAreShown()
    {
        QFETCH(bool, present0);

        writeBpm(0, 1, {0, 1, 2, 3}, 800.0, 1.0);
        writeBpm(1, 0, {1, 2, 3, 0}, 900.0, -2.0);
        SimControl::setZentrimPresent(0, present0);
        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        QCOMPARE(boxOf(dialog, 0)->isVisible(), present0);
        QVERIFY(boxOf(dialog, 1)->isVisible());

        // BPM 2 gets 90° with the map 2, 3, 0, 1, scale 1200 and offset 5.
        edit(boxOf(dialog, 1), DEGREES_90, {2, 3, 0, 1}, 1200.0, 5.0);
        saveThroughTheButton(dialog);

        // BPM 1's 800 is the value loaded from the file, while BPM 2's 1200 is the typed one.
        QCOMPARE(POS_SCALE_X[0], 800.0);
        QCOMPARE(POS_SCALE_X[1], 1200.0);
        QCOMPARE(POS_SCALE_Y[1], 1200.0);
        const SimControl::Sent s = SimControl::sent();
        // Both send 1: BPM 1's from its stored Orient 1, and BPM 2's from the 90° chosen.
        QCOMPARE(int(s.orient[0]), 1);
        QCOMPARE(int(s.orient[1]), 1);
        QCOMPARE(sentMap(0), QList<int>({0, 1, 2, 3}));
        QCOMPARE(sentMap(1), QList<int>({2, 3, 0, 1}));
        QCOMPARE(s.bpmScale[1][1], 1200.0);
        QCOMPARE(s.bpmOffset[0][0], 1.0);
        QCOMPARE(s.bpmOffset[1][1], 5.0);
        QSettings file = stored();
        QCOMPARE(file.value("BPM2/Orient").toInt(), 1);
        QCOMPARE(file.value("BPM2/Top").toInt(), 2);
        QCOMPARE(file.value("BPM2/Scale_X").toDouble(), 1200.0);
        QCOMPARE(file.value("BPM2/Offset_Y").toDouble(), 5.0);
        QCOMPARE(file.value("BPM1/Scale_X").toDouble(), 800.0);
    }

    void cancelStoresNothingAndReopeningDropsEdits()
    {
        writeBpm(0, 1, {0, 1, 2, 3}, 800.0, 1.0);
        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        // Orientation, map, scale and offset all differ from the file, so any leak of the edit
        // into the file, the controller or the scale would show.
        edit(boxOf(dialog, 0), DEGREES_45, {3, 2, 1, 0}, 5.0, 9.0);
        // Cancel rejects the dialog. The position scale stays at its starting 1.0 rather than the
        // file's 800, because loading alone does not set it.
        QTest::mouseClick(button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(stored().value("BPM1/Scale_X").toDouble(), 800.0);
        QCOMPARE(SimControl::callCount("setBPMscale"), 0);
        QCOMPARE(POS_SCALE_X[0], 1.0);

        // The box keeps what was typed until the next opening reloads it.
        QVERIFY(!boxOf(dialog, 0)->isOrientation90());
        // Reopening reloads the file, so the typed 45°, 5 and 9 give way to 90°, 800 and 1.
        dialog.showAndRefresh();
        QVERIFY(boxOf(dialog, 0)->isOrientation90());
        double x = 0, y = 0;
        boxOf(dialog, 0)->getScaling(&x, &y);
        QCOMPARE(x, 800.0);
        boxOf(dialog, 0)->getOffsets(&x, &y);
        QCOMPARE(x, 1.0);
    }

    // sendSettings chooses by the pressed button's text. Only "Save" and "&Save" save; "save" in
    // lower case and "Apply" do not.
    void buttonTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("saves");

        QTest::newRow("&Save") << "&Save" << true;
        QTest::newRow("Save") << "Save" << true;
        QTest::newRow("&Cancel") << "&Cancel" << false;
        QTest::newRow("Cancel") << "Cancel" << false;
        QTest::newRow("save in lower case") << "save" << false;
        QTest::newRow("Apply") << "Apply" << false;
    }

    void buttonTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, saves);

        // BPM 2's box would be saved too, and its empty group is no map.
        SimControl::setZentrimPresent(1, false);
        // The file holds 1000 and the box is set to 1234 without saving, so the stored value shows
        // whether sendSettings saved.
        writeBpm(0, 1, {0, 1, 2, 3}, 1000.0, 0.0);
        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        child<QDoubleSpinBox>(*boxOf(dialog, 0), "xGain")->setValue(1234.0);
        // This button is not part of the dialog, so the outcome rests on its text alone.
        QPushButton pressed(text);
        dialog.sendSettings(&pressed);
        QCOMPARE(SimControl::callCount("setBPMscale"), saves ? 1 : 0);
        QCOMPARE(stored().value("BPM1/Scale_X").toDouble(), saves ? 1234.0 : 1000.0);
    }

    // No group is written, so the box loads from a file without BPM1.
    void loadMissingGroupGivesZeros()
    {
        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        BPM* box = boxOf(dialog, 0);
        // Orientation 0 shows the 45° picture, all four channels "Ch 1", scales and offsets 0.
        QVERIFY(!box->isOrientation90());
        // The -9 sentinels show that getChannelMap wrote all four channels.
        int top = -9, right = -9, bottom = -9, left = -9;
        box->getChannelMap(&top, &right, &bottom, &left);
        QCOMPARE(QList<int>({top, right, bottom, left}), QList<int>({0, 0, 0, 0}));
        // Four equal channels make the map invalid, so its warning shows.
        QVERIFY(invalidShown(box));
        double x = -1, y = -1;
        box->getScaling(&x, &y);
        QCOMPARE(x, 0.0);
        QCOMPARE(y, 0.0);
    }

    // Levels 0 and 1 disable the boxes and 2 enables them. Level 3 and a failed read of -1 leave
    // them as they were, as the paired rows with both starting states show.
    void userLevel_data()
    {
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("enabledAfter");

        QTest::newRow("cruise disables") << true << 0 << false;
        QTest::newRow("user disables") << true << 1 << false;
        QTest::newRow("admin enables") << false << 2 << true;
        QTest::newRow("3 leaves them disabled") << false << 3 << false;
        QTest::newRow("3 leaves them enabled") << true << 3 << true;
        QTest::newRow("a failed read -1 leaves them") << true << -1 << true;
    }

    void userLevel()
    {
        QFETCH(bool, enabledBefore);
        QFETCH(int, level);
        QFETCH(bool, enabledAfter);

        WindowBeamlineConf dialog;
        // The first call sets a known starting state: level 2 enables the boxes and level 0
        // disables them.
        USER_LEVEL = enabledBefore ? 2 : 0;
        dialog.checkUserLevel();
        USER_LEVEL = level;
        dialog.checkUserLevel();
        QCOMPARE(boxOf(dialog, 0)->isEnabled(), enabledAfter);
        QCOMPARE(boxOf(dialog, 1)->isEnabled(), enabledAfter);
        // The buttons stay enabled at every level, so Save can be pressed even while the boxes are
        // disabled, as the next case does.
        QVERIFY(button(dialog, QDialogButtonBox::Save)->isEnabled());
        QVERIFY(button(dialog, QDialogButtonBox::Cancel)->isEnabled());
    }

    // At level 1 the boxes are disabled, yet Save sends and stores exactly what was loaded: 45°
    // (sent as 0), map 1, 2, 3, 0, scale 640 and offset 3.
    void saveAtLevelOneStoresTheLoadedValues()
    {
        SimControl::setZentrimPresent(1, false);
        writeBpm(0, 0, {1, 2, 3, 0}, 640.0, 3.0);
        USER_LEVEL = 1;
        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        QVERIFY(!boxOf(dialog, 0)->isEnabled());
        saveThroughTheButton(dialog);
        QCOMPARE(sentMap(0), QList<int>({1, 2, 3, 0}));
        QCOMPARE(int(SimControl::sent().orient[0]), 0);
        QCOMPARE(SimControl::sent().bpmScale[0][0], 640.0);
        QCOMPARE(SimControl::sent().bpmOffset[0][1], 3.0);
        QCOMPARE(stored().value("BPM1/Scale_X").toDouble(), 640.0);
        QCOMPARE(POS_SCALE_X[0], 640.0);
    }

    void offsetsSavedAsShownOnAnOldController()
    {
        SimControl::setZentrimPresent(1, false);
        // With this SW_VERSION the offset rows are hidden, yet Save still sends and stores the
        // offset 4.0 loaded from the file.
        SW_VERSION = "1.0.02";
        writeBpm(0, 1, {0, 1, 2, 3}, 1000.0, 4.0);
        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        QVERIFY(child<QDoubleSpinBox>(*boxOf(dialog, 0), "xOffset")->isHidden());
        saveThroughTheButton(dialog);
        QCOMPARE(SimControl::sent().bpmOffset[0][0], 4.0);
        QCOMPARE(stored().value("BPM1/Offset_X").toDouble(), 4.0);
    }

    // The test sets 500 V and switches on, then advances the simulator and runs the readout. After
    // 2 s the value is still ramping at HV_RAMP_V_PER_S, and after 10 s in all it has settled.
    void highVoltageRampsAndReadsBack()
    {
        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        BPM* box = boxOf(dialog, 0);
        child<QDoubleSpinBox>(*box, "biasVoltageDoubleSpinBox")->setValue(500.0);
        QTest::mouseClick(child<QPushButton>(*box, "setHVbutton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(*box, "enableHVbutton"), Qt::LeftButton);
        QCOMPARE(SimControl::sent().hvSetVoltage[0], 500.0f);
        QCOMPARE(SimControl::sent().hvEnable[0], 1);

        SimControl::step(1.0);
        m_program->tickReadout(dialog);
        // The readout text ends in "V", and chopped(1) drops that unit before parsing.
        const double atOneSecond = readout(box, "voltageReadoutLineEdit").chopped(1).toDouble();
        SimControl::step(1.0);
        m_program->tickReadout(dialog);
        QCOMPARE(statusText(box), QString("HV rising"));
        const double atTwoSeconds = readout(box, "voltageReadoutLineEdit").chopped(1).toDouble();
        QVERIFY(atTwoSeconds > atOneSecond);
        // At 2 s the reading is 2 × HV_RAMP_V_PER_S, which is below 500, matching the "HV rising"
        // status.
        QCOMPARE(atTwoSeconds, 2.0 * HV_RAMP_V_PER_S);

        // Eight more seconds make 10 in all, by which time the voltage sits at its setpoint. The
        // current shown is 500 × HV_LEAKAGE_UA_PER_V with two decimals and "uA".
        SimControl::step(8.0);
        m_program->tickReadout(dialog);
        QCOMPARE(statusText(box), QString("HV ON"));
        QCOMPARE(readout(box, "voltageReadoutLineEdit"), QString("500.00V"));
        QCOMPARE(readout(box, "currentReadoutLineEdit"),
                 QString::number(500.0 * HV_LEAKAGE_UA_PER_V, 'f', 2) + "uA");

        // The second press switches off, whatever the readout shows.
        QTest::mouseClick(child<QPushButton>(*box, "enableHVbutton"), Qt::LeftButton);
        QCOMPARE(SimControl::sent().hvEnable[0], 0);
        QCOMPARE(SimControl::callCount("zentrimHVenable", 0), 1);
        SimControl::step(1.0);
        m_program->tickReadout(dialog);
        QCOMPARE(statusText(box), QString("HV falling"));
    }

    // The high voltage of BPM 2 is started straight through MAILBOX_COMM while the dialog is
    // hidden. After a tick box 1 still shows the form's empty text and "TextLabel", while box 0 is
    // updated.
    void secondReadoutStandsStillWhileClosed()
    {
        WindowBeamlineConf dialog;
        // A return of 0 is what the test takes as an accepted call.
        QCOMPARE(MAILBOX_COMM->zentrimHVSetVoltage(1, 300.0f), 0);
        QCOMPARE(MAILBOX_COMM->zentrimHVenable(1, 1), 0);
        SimControl::step(1.0);
        m_program->tickReadout(dialog);
        QCOMPARE(readout(boxOf(dialog, 0), "voltageReadoutLineEdit"), QString("0.00V"));
        QCOMPARE(statusText(boxOf(dialog, 0)), QString("HV OFF"));
        QCOMPARE(readout(boxOf(dialog, 1), "voltageReadoutLineEdit"), QString());
        QCOMPARE(statusText(boxOf(dialog, 1)), QString("TextLabel"));

        // Once the dialog is shown, box 1 reads the second that passed while it was closed: one
        // second of ramp, HV_RAMP_V_PER_S.
        dialog.showAndRefresh();
        m_program->tickReadout(dialog);
        QCOMPARE(readout(boxOf(dialog, 1), "voltageReadoutLineEdit"),
                 QString::number(HV_RAMP_V_PER_S, 'f', 2) + "V");
        QCOMPARE(statusText(boxOf(dialog, 1)), QString("HV rising"));
    }

    void readoutOfAnUnknownBpmDoesNothing()
    {
        WindowBeamlineConf dialog;
        // Indices 2 and -1 name no box, so both labels keep the form's "TextLabel".
        dialog.updateBPMhvStatus(1, 2, 5.0f, 1.0f);
        dialog.updateBPMhvStatus(1, -1, 5.0f, 1.0f);
        QCOMPARE(statusText(boxOf(dialog, 0)), QString("TextLabel"));
        QCOMPARE(statusText(boxOf(dialog, 1)), QString("TextLabel"));
        // Index 1 is box 1; the first argument 5 is shown there as "HV falling".
        dialog.updateBPMhvStatus(5, 1, 5.0f, 1.0f);
        QCOMPARE(statusText(boxOf(dialog, 1)), QString("HV falling"));
    }

    // The supply's range is checked here, and a refusal is told, not left for
    // the operator to guess from the readout.
    void biasBeyondTheSupplyIsRefused_data()
    {
        // The limits are -1000 V and +1000 V inclusive: 1000 is sent, while -1000.01 and 1308 are
        // refused with one prompt.
        QTest::addColumn<double>("volts");
        QTest::addColumn<bool>("sent");

        QTest::newRow("1308 V") << 1308.0 << false;
        QTest::newRow("-1000.01 V") << -1000.01 << false;
        QTest::newRow("1000 V is the supply's edge") << 1000.0 << true;
        QTest::newRow("-250 V") << -250.0 << true;
    }

    void biasBeyondTheSupplyIsRefused()
    {
        QFETCH(double, volts);
        QFETCH(bool, sent);

        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        BPM* box = boxOf(dialog, 0);
        child<QDoubleSpinBox>(*box, "biasVoltageDoubleSpinBox")->setValue(volts);
        QTest::mouseClick(child<QPushButton>(*box, "setHVbutton"), Qt::LeftButton);
        QCOMPARE(SimControl::callCount("zentrimHVSetVoltage"), sent ? 1 : 0);
        // A refusal shows exactly one prompt, and an accepted value shows none.
        QCOMPARE(Prompts::shown().size(), sent ? 0 : 1);
        if (sent) {
            // The sent setpoint is compared as a float, the type the check against 500.0f in the
            // ramp test uses too.
            QCOMPARE(SimControl::sent().hvSetVoltage[0], float(volts));
            return;
        }
        QCOMPARE(Prompts::shown()[0].title, QString("Bias voltage out of range"));
        QVERIFY(Prompts::shown()[0].text.contains("-1000 V to +1000 V"));
    }

    void refusedHighVoltageIsTold()
    {
        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        BPM* box = boxOf(dialog, 0);
        // Both high-voltage calls fail, so each press gives its own prompt: the first for the
        // setpoint, the second for switching on.
        SimControl::failCall("zentrimHVSetVoltage");
        SimControl::failCall("zentrimHVenable");
        QTest::mouseClick(child<QPushButton>(*box, "setHVbutton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(*box, "enableHVbutton"), Qt::LeftButton);
        QCOMPARE(Prompts::shown().size(), 2);
        QCOMPARE(Prompts::shown()[0].title, QString("High voltage refused"));
        QVERIFY(Prompts::shown()[1].text.contains("switch its high voltage on"));

        // The refused switch-on is asked for again by the next press.
        SimControl::clearFailures();
        // Had the refused press counted as on, this press would have switched off and sent 0.
        QTest::mouseClick(child<QPushButton>(*box, "enableHVbutton"), Qt::LeftButton);
        QCOMPARE(SimControl::sent().hvEnable[0], 1);
    }

    // A status block that could not be read is no reading: never the last one.
    void failedReadoutShowsNoReading()
    {
        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        BPM* box = boxOf(dialog, 0);
        QCOMPARE(MAILBOX_COMM->zentrimHVSetVoltage(0, 200.0f), 0);
        QCOMPARE(MAILBOX_COMM->zentrimHVenable(1, 0), 0);
        // After 5 s the setpoint of 200 V is reached, and a good reading leaves the note empty.
        SimControl::step(5.0);
        m_program->tickReadout(dialog);
        QCOMPARE(readout(box, "voltageReadoutLineEdit"), QString("200.00V"));
        auto* note = child<QLabel>(*box, "readingNote");
        QVERIFY(note->text().isEmpty());

        // The device cannot be opened, so the next read fails. All three fields empty instead of
        // keeping 200.00V, and the note says why.
        SimControl::failOpen(DEVICE_ZENTRIM0, EACCES);
        SimControl::step(1.0);
        m_program->tickReadout(dialog);
        QCOMPARE(readout(box, "voltageReadoutLineEdit"), QString());
        QCOMPARE(readout(box, "currentReadoutLineEdit"), QString());
        QCOMPARE(statusText(box), QString());
        QVERIFY(!note->text().isEmpty());
        QVERIFY2(note->text().startsWith("No reading: /dev/vorn_zentrim0 cannot be opened"),
                 qPrintable(note->text()));

        // The next good block is shown again.
        SimControl::clearFailures();
        // No simulator step is needed here; the next tick after the failures are cleared reads
        // normally again.
        m_program->tickReadout(dialog);
        QCOMPARE(readout(box, "voltageReadoutLineEdit"), QString("200.00V"));
        QVERIFY(note->text().isEmpty());
    }

    // The expected reading is linear in the true position. With the 45° row and a true (10, 6),
    // the shown point is (0.5·10 − 0.5·6, 0.5·6 + 0.5·10) = (2, 8).
    void theMapMeetsTheCabling_data()
    {
        QTest::addColumn<QString>("orientation");
        QTest::addColumn<QList<int>>("map");
        // Measured = (xx x + xy y, yy y + yx x) of the true x and y.
        QTest::addColumn<double>("xx");
        QTest::addColumn<double>("xy");
        QTest::addColumn<double>("yy");
        QTest::addColumn<double>("yx");

        QTest::newRow("the map that matches gives the true position")
            << DEGREES_90 << QList<int>{2, 3, 0, 1} << 1.0 << 0.0 << 1.0 << 0.0;
        // This map differs from the matching one only by swapping the channels of right and left,
        // 3 and 1, so X changes sign.
        QTest::newRow("left and right swapped mirrors X")
            << DEGREES_90 << QList<int>{2, 1, 0, 3} << -1.0 << 0.0 << 1.0 << 0.0;
        QTest::newRow("45 degrees on this 90 degree monitor mixes the axes")
            << DEGREES_45 << QList<int>{2, 3, 0, 1} << 0.5 << -0.5 << 0.5 << 0.5;
    }

    void theMapMeetsTheCabling()
    {
        QFETCH(QString, orientation);
        QFETCH(QList<int>, map);
        QFETCH(double, xx);
        QFETCH(double, xy);
        QFETCH(double, yy);
        QFETCH(double, yx);

        // A still beam, so that every point of the scatter must sit on the computed position.
        SimControl::setDisturbances(false);
        // BPM1 cabled round by two electrodes; the controller still holds the straight map.
        QVERIFY(SimControl::setWiring(0, 1, 2, 3, 0, 1));
        // The scatter is bound to BPM1's graph, so each updateGraphs call fills it with positions
        // as the controller computes them.
        GraphData scatter = GraphData::create();
        UPDATER->setGraphData(Updater::KindScatterBpm1, 0, scatter);
        // The beam steered right and up by the outputs.
        QCOMPARE(MAILBOX_COMM->setOutputMux(0), 0);
        QVERIFY(OutputDevice::write(CENTRE_OUTPUT_V + 0.5, CENTRE_OUTPUT_V + 0.25, 0.0, 0.0));

        SimControl::setZentrimPresent(1, false);
        WindowBeamlineConf dialog;
        dialog.showAndRefresh();
        // The position scales are set to BPM_PHYSICAL_SCALE_UM, so the scatter points are compared
        // directly with truePosition.
        POS_SCALE_X[0] = POS_SCALE_Y[0] = BPM_PHYSICAL_SCALE_UM;
        // Long enough for the scatter's last second to hold only the settled beam.
        SimControl::step(1.5);
        UPDATER->updateGraphs();
        const double x = SimControl::truePosition(0, 0);
        const double y = SimControl::truePosition(0, 1);
        // Both true coordinates are well away from 0, so a mirrored or mixed reading lands far
        // from the right one.
        QVERIFY(x > 10.0 && y > 5.0);
        // One count of the coarser range moves a difference of two electrodes by at most
        // count / (2 quarter) of the intensity; two counts of margin.
        const double quarter = SimControl::trueIntensity(0) / 4.0;
        const double tolerance =
            2.0 * RANGE_FULL_SCALE_A[1] / ADC_COUNTS_PER_FULL_SCALE / (2.0 * quarter) * BPM_PHYSICAL_SCALE_UM;
        // Keeping the tolerance under a tenth of y stops a wrong map from passing within the
        // margin.
        QVERIFY(tolerance < 0.1 * y);
        // This returns the largest deviation, in either coordinate, of any scatter point from the
        // given position.
        auto farthestFrom = [&scatter](double shownX, double shownY) {
            double farthest = 0.0;
            for (const QCPGraphData& point : *scatter)
                farthest = std::max({farthest, std::fabs(point.key - shownX), std::fabs(point.value - shownY)});
            return farthest;
        };
        // The scatter holds exactly SCATTER_POINTS points, so every check below covers a full set.
        QCOMPARE(scatter->size(), Updater::SCATTER_POINTS);
        // The straight map reads this cabling upside down and mirrored.
        QVERIFY(farthestFrom(-x, -y) < tolerance);

        edit(boxOf(dialog, 0), orientation, map, BPM_PHYSICAL_SCALE_UM, 0.0);
        saveThroughTheButton(dialog);
        QCOMPARE(sentMap(0), map);

        // The next tick shows what the controller now computes.
        SimControl::step(1.0);
        UPDATER->updateGraphs();
        // Saving changes only how the controller computes the position, not where the beam is.
        QCOMPARE(SimControl::truePosition(0, 0), x);
        const double shownX = xx * x + xy * y;
        const double shownY = yy * y + yx * x;
        QVERIFY2(farthestFrom(shownX, shownY) < tolerance,
                 qPrintable(QString("x %1, y %2: a point %3 away from (%4, %5)")
                                .arg(x)
                                .arg(y)
                                .arg(farthestFrom(shownX, shownY))
                                .arg(shownX)
                                .arg(shownY)));
    }
};

// QTEST_MAIN supplies main, which creates the application and runs every private slot as a test,
// each _data slot feeding rows to its namesake. The moc include is needed because the Q_OBJECT
// class is defined in this file.
QTEST_MAIN(TestWindowBeamlineConf)
#include "tst_windowbeamlineconf.moc"

// A note that comes and goes moves no control: the ROC/ROI limits, the PID
// editors, the manual output control, the beamline configuration and the
// picoammeters, each with the notes it shows while it is open, brought by the
// conditions that bring them.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

#include "DeviceIo.h"
#include "Globals.h"
#include "MainWindow.h"
#include "OutputOwner.h"
#include "SimControl.h"
#include "Updater.h"
#include "WidgetPIDparams.h"
#include "WidgetRoc.h"
#include "WindowBeamlineConf.h"
#include "WindowManOutCtrl.h"
#include "WindowPico.h"
#include "WindowROC_ROI.h"
#include "support/ControlPlaces.h"
#include "support/NoteCases.h"
#include "support/FormChild.h"
#include "support/ProgramFixture.h"
#include "support/TestFiles.h"
#include "support/WidgetClicks.h"

using FormChild::child;

namespace {


// Two BPM groups, each with orientation 1, channels 0 to 3 and both scales at 1000; the PID and
// beamline openers write it with or without further groups appended.
const QByteArray BPM_SECTIONS = "[BPM1]\nOrient=1\nTop=0\nRight=1\nBottom=2\nLeft=3\nScale_X=1000\nScale_Y=1000\n"
                                "[BPM2]\nOrient=1\nTop=0\nRight=1\nBottom=2\nLeft=3\nScale_X=1000\nScale_Y=1000\n";

// ---- ROC/ROI -------------------------------------------------------------------

std::unique_ptr<QWidget> openRocRoi(ProgramFixture& program)
{
    // The ROC factors are no numbers: their fields open dashed, and the note names them.
    TestFiles::put(program.configPath(),
                   "[ROCandROI]\nRoiX=100\nRoiY=100\nRoiI0min=0\nRoiI0max=0.0002\nRocX=wide\nRocY=wide\n"
                   "BeamOffTh=1e-06\n");
    // The Zentrim count is set to three before the dialog is shown and refreshed, so the first
    // case can drop it to one and bring it back to three.
    auto dialog = std::make_unique<WindowROC_ROI>();
    dialog->nrZentrimChanged(3);
    dialog->showAndRefresh();
    return dialog;
}

void setZentrims(QWidget& w, int count)
{
    // The cast holds only for widgets made by openRocRoi, the only opener of the cases that call
    // this.
    static_cast<WindowROC_ROI&>(w).nrZentrimChanged(count);
}

// ---- the PID editors, in the Control dock --------------------------------------

std::unique_ptr<QWidget> openPidTab(ProgramFixture& program)
{
    // Only the X loop's Kp, and that no number: every field opens dashed.
    TestFiles::put(program.configPath(), BPM_SECTIONS + "[PID_X]\nKp=nan\n");
    auto window = std::make_unique<MainWindow>();
    window->resize(1600, 1000);
    // Selects the second page of the first tab widget found, the one the case names the PID Params
    // tab.
    window->findChild<QTabWidget*>()->setCurrentIndex(1);
    window->show();
    return window;
}

// ---- manual output control -----------------------------------------------------

std::unique_ptr<QWidget> openManualOutputs(ProgramFixture& program)
{
    // The dialog works on the fixture's outputs, so the cases can check or take them through
    // program.outputs.
    auto dialog = std::make_unique<WindowManOutCtrl>(program.outputs);
    dialog->showWindow();
    return dialog;
}

WindowManOutCtrl& manual(QWidget& w)
{
    // Valid only for dialogs made by openManualOutputs or openManualControlOn.
    return static_cast<WindowManOutCtrl&>(w);
}

std::unique_ptr<QWidget> openManualControlOn(ProgramFixture& program)
{
    std::unique_ptr<QWidget> dialog = openManualOutputs(program);
    // Ticking the enable box should make the dialog hold the outputs; the cases opened here start
    // with manual control on.
    WidgetClicks::clickCheckBox(child<QCheckBox>(*dialog, "checboxEnableMan"));
    // An opener returns a widget and cannot fail a test row, so a dialog that did not take the
    // outputs stops the whole run.
    if (!program.outputs.isHeld())
        qFatal("manual control did not start");
    return dialog;
}

void stepChannel1(QWidget& w)
{
    auto* box = child<QDoubleSpinBox>(w, "boxCh1");
    // Each call moves channel 1 by 0.5 from its current value, so repeated steps are changes too,
    // unless the box is already at its maximum and the value is clamped.
    box->setValue(box->value() + 0.5);
}

// ---- beamline configuration and picoammeters ----------------------------------------

std::unique_ptr<QWidget> openBeamline(ProgramFixture& program)
{
    // Only the BPM groups are written, so the dialog opens with every value read.
    TestFiles::put(program.configPath(), BPM_SECTIONS);
    auto dialog = std::make_unique<WindowBeamlineConf>();
    dialog->showAndRefresh();
    return dialog;
}

std::unique_ptr<QWidget> openPico(ProgramFixture& program)
{
    auto dialog = std::make_unique<WindowPico>();
    // One readout tick runs before the window is shown, so it opens with a readout already taken.
    program.tickReadout(*dialog);
    dialog->show();
    return dialog;
}

template <typename Window> void readoutFails(ProgramFixture& program, QWidget& w, bool fails)
{
    // A failing ioctl on DEVICE_ZENTRIM0 brings the note; clearing the simulated failures takes it
    // away.
    if (fails)
        SimControl::failIoctl(DEVICE_ZENTRIM0);
    else
        SimControl::clearFailures();
    // The window sees the result only at the next readout tick, so each change is followed by one.
    program.tickReadout(static_cast<Window&>(w));
}

QComboBox* channelBox(QWidget& w, const char* electrode)
{
    // Takes the first widget named boxBPM1 and, inside it, the combo box of the named electrode.
    return child<QComboBox>(*w.findChildren<QWidget*>("boxBPM1").first(), electrode);
}

const QList<NoteCase>& cases()
{
    // Built once on first use and shared by the data and test functions. In each case the third
    // member brings the note and the fourth takes it away; the third is null where the opener's
    // file already brings the note.
    static const QList<NoteCase> all = {
        {"ROC/ROI: BPM 2's limits cannot be sent",
         openRocRoi,
         [](ProgramFixture&, QWidget& w) { setZentrims(w, 1); },
         [](ProgramFixture&, QWidget& w) { setZentrims(w, 3); }},
        {"ROC/ROI: limits the file does not give, typed in one by one",
         openRocRoi,
         nullptr,
         [](ProgramFixture&, QWidget& w) {
             // The file leaves RocX and RocY unread, so both ROC forms need a typed factor before
             // the note can go.
             for (const char* form : {"rocWidget0", "rocWidget1"})
                 child<QDoubleSpinBox>(*child<WidgetRoc>(w, form), "rocFactorBox")->setValue(120.0);
         }},
        {"PID Params tab: parameters the file does not give, typed in",
         openPidTab,
         nullptr,
         [](ProgramFixture&, QWidget& w) {
             auto* editor = child<WidgetPIDparams>(w, "posXwidget");
             // Setting every box to its minimum plus one moves it off the dash's value, so each
             // box counts as given a value.
             for (QDoubleSpinBox* box : editor->findChildren<QDoubleSpinBox*>())
                 box->setValue(box->minimum() + 1.0);
         }},
        {"manual output: a tool takes the outputs",
         openManualOutputs,
         [](ProgramFixture& p, QWidget&) { NoteCases::lease() = p.outputs.take("Frequency Analysis Tool"); },
         [](ProgramFixture&, QWidget&) { NoteCases::lease().reset(); }},
        {"manual output: a value set before manual control is a preset",
         openManualOutputs,
         [](ProgramFixture&, QWidget& w) { stepChannel1(w); },
         [](ProgramFixture&, QWidget& w) { WidgetClicks::clickCheckBox(child<QCheckBox>(w, "checboxEnableMan")); }},
        {"manual output: a change cannot be written",
         openManualControlOn,
         [](ProgramFixture&, QWidget& w) {
             // The write for channel 1 fails while DEVICE_ORVANE's ioctl fails; after clearing the
             // failures, the next step writes again.
             SimControl::failIoctl(DEVICE_ORVANE);
             stepChannel1(w);
         },
         [](ProgramFixture&, QWidget& w) {
             SimControl::clearFailures();
             stepChannel1(w);
         }},
        {"manual output: the multiplexer cannot be read",
         openManualOutputs,
         [](ProgramFixture&, QWidget& w) {
             // Showing the window again reads the multiplexer anew, first with the call failing
             // and then without.
             SimControl::failCall("getOutputMux");
             manual(w).showWindow();
         },
         [](ProgramFixture&, QWidget& w) {
             SimControl::clearFailures();
             manual(w).showWindow();
         }},
        {"beamline: an electrode's channel used twice",
         openBeamline,
         [](ProgramFixture&, QWidget& w) {
             // Top takes Right's channel, so one channel is used twice.
             channelBox(w, "BPM90_top")->setCurrentIndex(channelBox(w, "BPM90_right")->currentIndex());
         },
         [](ProgramFixture&, QWidget& w) {
             const QList<int> others = {channelBox(w, "BPM90_right")->currentIndex(),
                                        channelBox(w, "BPM90_bottom")->currentIndex(),
                                        channelBox(w, "BPM90_left")->currentIndex()};
             // Gives Top the channel no other electrode uses. With Top, Right, Bottom and Left on
             // 0, 1, 2 and 3, and Top moved to 1, the others are {1, 2, 3}, so Top gets 0.
             for (int c = 0; c < 4; ++c)
                 if (!others.contains(c))
                     channelBox(w, "BPM90_top")->setCurrentIndex(c);
         }},
        {"beamline: the picoammeter gives no status",
         openBeamline,
         [](ProgramFixture& p, QWidget& w) { readoutFails<WindowBeamlineConf>(p, w, true); },
         [](ProgramFixture& p, QWidget& w) { readoutFails<WindowBeamlineConf>(p, w, false); }},
        {"beamline: a scaling the file does not give, typed in",
         [](ProgramFixture& p) {
             // The copy is needed because replace works in place; it replaces every occurrence, so
             // both BPM groups lose their X scaling.
             TestFiles::put(p.configPath(), QByteArray(BPM_SECTIONS).replace("Scale_X=1000", "Scale_X=nan"));
             auto dialog = std::make_unique<WindowBeamlineConf>();
             dialog->showAndRefresh();
             // Converted so the lambda's return type matches the other openers'.
             return std::unique_ptr<QWidget>(std::move(dialog));
         },
         nullptr,
         [](ProgramFixture&, QWidget& w) {
             auto* box = w.findChildren<QWidget*>("boxBPM1").first();
             child<QDoubleSpinBox>(*box, "xGain")->setValue(900.0);
         }},
        {"picoammeters: the device gives no status",
         openPico,
         [](ProgramFixture& p, QWidget& w) { readoutFails<WindowPico>(p, w, true); },
         [](ProgramFixture& p, QWidget& w) { readoutFails<WindowPico>(p, w, false); }},
    };
    return all;
}

}  // namespace

class TestControlNotes : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_program.emplace(
            ProgramFixture::Options().withUpdater().atUserLevel(USER_LEVEL_ADMIN).withSwVersion("1.0.10").refreshed());
        // The simulated controller's lock status is set to the same admin level as the fixture's
        // user.
        SimControl::setLockStatus(USER_LEVEL_ADMIN);
    }

    // Destroying the fixture after each row means every case starts from a new program.
    void cleanup() { m_program.reset(); }

    void notesMoveNoControl_data() { NoteCases::addRows(cases()); }

    // Both slots read the same list from cases(), so the rows and the cases they run come from one
    // definition.
    void notesMoveNoControl() { NoteCases::verifyRow(cases(), *m_program); }

private:
    // Held in an optional so that init can build it and cleanup can destroy it.
    std::optional<ProgramFixture> m_program;
};

QTEST_MAIN(TestControlNotes)
#include "tst_controlnotes.moc"

// A note that comes and goes moves no control: the step test's remark on its
// run, and the frequency analysis's note on points not measured reliably.
#include <QDialogButtonBox>
#include <QDir>
#include <QTemporaryDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <optional>

#include "Globals.h"
#include "PlantConstants.h"
#include "SimControl.h"
#include "VornLibrary.h"
#include "WindowFrequencyAnalysis.h"
#include "WindowSaveData.h"
#include "WindowStepResponse.h"
#include "support/FormChild.h"
#include "support/FrequencyWindowForm.h"
#include "support/NoteCases.h"
#include "support/ProgramFixture.h"
#include "support/SteppedMeasurementClock.h"

using FormChild::child;

namespace {

// Outlives every window, and the sweep thread with it.
SteppedMeasurementClock g_clock;

// ---- the step test ----------------------------------------------------------------

std::unique_ptr<QWidget> openStepResponse(ProgramFixture& program)
{
    // The first two offsets are set to 5.0 and the third to 0.0 before the window is built, so the
    // window starts from these values rather than the fixture's defaults.
    program.setPidOffset(0, 5.0);
    program.setPidOffset(1, 5.0);
    program.setPidOffset(2, 0.0);
    auto window = std::make_unique<WindowStepResponse>(program.outputs, g_clock);
    window->showWindow();
    return window;
}

// The spin box must hold the new step before Apply is clicked, because the click starts a run with
// whatever value is shown. A step of 0.0 is the run the cases expect to be refused with a remark,
// and 0.1 is the run that clears it.
void runStep(QWidget& w, double step)
{
    child<QDoubleSpinBox>(w, "posXStepDoubleSpinBox")->setValue(step);
    child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Apply)->click();
}

// ---- the frequency analysis ---------------------------------------------------------

std::unique_ptr<QWidget> openFrequencyAnalysis(ProgramFixture& program)
{
    auto window = std::make_unique<WindowFrequencyAnalysis>(program.outputs);
    // The stepped clock is handed over before showWindow, so the sweep started below is timed by
    // it.
    window->setMeasurementClock(g_clock);
    window->showWindow();
    // One short sweep: the entry a note can name.
    const FrequencyWindowForm::Form form(*window);
    form.settings("90", "100", "2", "lin");
    form.start->click();
    // Start is enabled again once the sweep has ended. The wait allows four sweep timeouts, and
    // qFatal ends the whole process instead of failing only this row, so no case runs against a
    // window still sweeping.
    if (!QTest::qWaitFor([&] { return form.start->isEnabled(); }, 4 * FrequencyWindowForm::SWEEP_TIMEOUT_MS))
        qFatal("the sweep did not end");
    return window;
}

WindowFrequencyAnalysis& frequency(QWidget& w)
{
    // This cast is valid only for widgets returned by openFrequencyAnalysis, which are the only
    // widgets the frequency cases pass in.
    return static_cast<WindowFrequencyAnalysis&>(w);
}

void markUnreliable(QWidget& w, int points)
{
    // The slot is called directly, without a sweep, once for each point at 10, 20, … 10·points Hz.
    // For example, 3 points give 10, 20 and 30 Hz, and each message names its own frequency.
    for (int i = 1; i <= points; ++i)
        frequency(w).onFrequencyStepUnreliable(0, 10.0 * i, 1.0, 0.0,
                                               QStringLiteral("a disturbance line at %1 Hz").arg(10.0 * i));
}

// ---- the save-data dialog ---------------------------------------------------------------

std::unique_ptr<QWidget> openSaveData(ProgramFixture&)
{
    auto window = std::make_unique<WindowSaveData>();
    window->show();
    return window;
}

void saveTo(QWidget& w, const QString& path)
{
    child<QLineEdit>(w, "pathLineEdit")->setText(path);
    // The button is found by its text, and every button whose text is "Save" is clicked.
    for (QAbstractButton* button : child<QDialogButtonBox>(w, "buttonBox")->buttons())
        if (button->text() == QLatin1String("Save"))
            button->click();
}

QString deepPath(const QTemporaryDir& dir)
{
    QString folder = dir.path();
    // Three nested folders make the path long enough for the status to show a long path. mkpath
    // creates all three levels at once, so the folder exists before the save.
    for (int i = 0; i < 3; ++i)
        folder += QStringLiteral("/measurements_of_the_beamline_run_%1").arg(i);
    QDir().mkpath(folder);
    return folder + QStringLiteral("/VORN_meas_2026-12-12_16-06-09.csv");
}

QTemporaryDir& saveFolder()
{
    // This is a function-local static, created on first use and removed at program exit. Both
    // steps of the save case therefore write into the same folder.
    static QTemporaryDir dir;
    return dir;
}

const QList<NoteCase>& cases()
{
    // Each case gives a name, the opener, a step that makes the note appear and a step that makes
    // it go away. The list is built once and shared by the data and test functions.
    static const QList<NoteCase> all = {
        {"step response: a run that cannot be made says why, a run that can takes it away",
         openStepResponse,
         [](ProgramFixture&, QWidget& w) { runStep(w, 0.0); },
         [](ProgramFixture&, QWidget& w) { runStep(w, 0.1); }},
        {"step response: a feedback that cannot be switched off ends the run, and says why",
         openStepResponse,
         [](ProgramFixture& p, QWidget& w) {
             ::setFBenable(1);
             // The feedback is switched on and the link refreshed before the failure is armed, so
             // setFBenable(1) itself succeeds and only the switch-off in the run fails.
             SimControl::step(1.0);
             p.link->refreshData();
             SimControl::failCall("setFBenable");
             runStep(w, 0.1);
         },
         [](ProgramFixture& p, QWidget& w) {
             // The failure is cleared first, so the switch-off that follows goes through before
             // the next run.
             SimControl::clearFailures();
             ::setFBenable(0);
             p.link->refreshData();
             runStep(w, 0.1);
         }},
        {"save data: the status names a long path it saved to",
         openSaveData,
         [](ProgramFixture&, QWidget& w) { saveTo(w, deepPath(saveFolder())); },
         [](ProgramFixture&, QWidget& w) { saveTo(w, saveFolder().filePath("short.csv")); }},
        {"frequency analysis: points not measured reliably",
         openFrequencyAnalysis,
         [](ProgramFixture&, QWidget& w) { markUnreliable(w, 3); },
         [](ProgramFixture&, QWidget& w) { frequency(w).slotClearGraphsPushButton(); }},
        {"frequency analysis: a sweep with most of its points not measured reliably",
         openFrequencyAnalysis,
         [](ProgramFixture&, QWidget& w) { markUnreliable(w, 40); },
         [](ProgramFixture&, QWidget& w) { frequency(w).slotClearGraphsPushButton(); }},
    };
    return all;
}

}  // namespace

class TestMeasurementNotes : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A fresh fixture is built for every row, so nothing left by one case reaches the next.
        m_program.emplace(ProgramFixture::Options().atUserLevel(USER_LEVEL_USER).refreshed().withPosScale(
            PlantConstants::BPM_PHYSICAL_SCALE_UM));
    }

    void cleanup() { m_program.reset(); }

    void notesMoveNoControl_data() { NoteCases::addRows(cases()); }

    void notesMoveNoControl() { NoteCases::verifyRow(cases(), *m_program); }

private:
    // The fixture is held in an optional so that init can build a new one in place and cleanup can
    // destroy it.
    std::optional<ProgramFixture> m_program;
};

QTEST_MAIN(TestMeasurementNotes)
#include "tst_measurementnotes.moc"

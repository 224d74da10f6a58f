// A note that comes and goes moves no control: the main window's Control dock
// and status bar, and the display settings, each with the notes it shows while
// it is open, brought by the conditions that bring them. And the note area
// itself: it keeps its room, and a note never shows cut off.
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

#include "Globals.h"
#include "HeartBeat.h"
#include "MainWindow.h"
#include "NoteArea.h"
#include "OutputOwner.h"
#include "SimControl.h"
#include "Updater.h"
#include "VornLibrary.h"
#include "WidgetFeedbackControl.h"
#include "WidgetStats.h"
#include "WindowDisplaySettings.h"
#include "support/ControlPlaces.h"
#include "support/NoteCases.h"
#include "support/ProgramFixture.h"

namespace {

// The size the main window has on an operator's screen, about.
constexpr QSize MAIN_WINDOW_SIZE(1600, 1000);

// Rereads the controller's data first, then invokes refreshFields by name on three panels, so they
// show that data; all three panels must exist in the window.
void refreshPanels(MainWindow& window)
{
    MAILBOX_COMM->refreshData();
    QMetaObject::invokeMethod(window.findChild<HeartBeat*>(), "refreshFields");
    QMetaObject::invokeMethod(window.findChild<WidgetFeedbackControl*>(), "refreshFields");
    QMetaObject::invokeMethod(window.findChild<WidgetStats*>(), "refreshFields");
}


// Feedback is enabled before the window is built; if that fails qFatal ends the whole run. The
// window is sized, shown on the given tab, then refreshed.
std::unique_ptr<QWidget> openMainWindow(ProgramFixture&, int tab = 0)
{
    // The feedback runs: the notes about it are the ones that come while it does.
    if (::setFBenable(1) < 0)
        qFatal("setFBenable failed");
    auto window = std::make_unique<MainWindow>();
    window->resize(MAIN_WINDOW_SIZE);
    // The case names use index 0 as the Feedback tab and 2 as the Stats tab.
    window->findChild<QTabWidget*>()->setCurrentIndex(tab);
    window->show();
    refreshPanels(*window);
    return window;
}

// Only valid for widgets made by openMainWindow; each case pairs this cast with that opener.
MainWindow& mainWindow(QWidget& w)
{
    return static_cast<MainWindow&>(w);
}

// The failure is set before the refresh, so the panels show it at once; answerAndRefresh clears
// only that one call's failure.
void failAndRefresh(const char* call, QWidget& w)
{
    SimControl::failCall(call);
    refreshPanels(mainWindow(w));
}

void answerAndRefresh(const char* call, QWidget& w)
{
    SimControl::clearFailure(call);
    refreshPanels(mainWindow(w));
}

// Built on the fixture's outputs, so leases taken from program.outputs reach the dialog.
std::unique_ptr<QWidget> openDisplaySettings(ProgramFixture& program)
{
    auto dialog = std::make_unique<WindowDisplaySettings>(nullptr, &program.outputs);
    dialog->showWindow();
    return dialog;
}

const QList<NoteCase>& cases()
{
    // Each case gives a name, an opener, a step that brings its notes and one that clears them;
    // the list is built once and shared by the data and test slots.
    static const QList<NoteCase> all = {
        {"control dock: a tool holds the outputs the feedback drives",
         [](ProgramFixture& p) { return openMainWindow(p); },
         [](ProgramFixture&, QWidget& w) { NoteCases::lease() = mainWindow(w).outputs().take("Frequency Analysis Tool"); },
         [](ProgramFixture&, QWidget&) { NoteCases::lease().reset(); }},
        {"control dock: the outputs are switched away from the feedback",
         [](ProgramFixture& p) { return openMainWindow(p); },
         [](ProgramFixture&, QWidget& w) { ::setOutputMux(0); refreshPanels(mainWindow(w)); },
         [](ProgramFixture&, QWidget& w) { ::setOutputMux(1); refreshPanels(mainWindow(w)); }},
        {"control dock: the status poll fails",
         [](ProgramFixture& p) { return openMainWindow(p); },
         [](ProgramFixture&, QWidget& w) { failAndRefresh("getPIDstatus", w); },
         [](ProgramFixture&, QWidget& w) { answerAndRefresh("getPIDstatus", w); }},
        {"control dock: the lock status cannot be read",
         [](ProgramFixture& p) { return openMainWindow(p); },
         [](ProgramFixture&, QWidget& w) { failAndRefresh("getLockStatus", w); },
         [](ProgramFixture&, QWidget& w) { answerAndRefresh("getLockStatus", w); }},
        {"control dock: every panel note at once",
         [](ProgramFixture& p) { return openMainWindow(p); },
         [](ProgramFixture&, QWidget& w) {
             // Lease and lock failure are set first, so the one refresh in failAndRefresh shows
             // all three notes together.
             NoteCases::lease() = mainWindow(w).outputs().take("Manual Output Control");
             SimControl::failCall("getLockStatus");
             failAndRefresh("getPIDstatus", w);
         },
         [](ProgramFixture&, QWidget& w) {
             // The clearing step undoes the same three in order and ends with one refresh.
             NoteCases::lease().reset();
             SimControl::clearFailure("getLockStatus");
             answerAndRefresh("getPIDstatus", w);
         }},
        {"control dock, Feedback tab: the statistics cannot be read",
         [](ProgramFixture& p) { return openMainWindow(p, 0); },
         [](ProgramFixture&, QWidget& w) { failAndRefresh("getBPMStats", w); },
         [](ProgramFixture&, QWidget& w) { answerAndRefresh("getBPMStats", w); }},
        {"control dock, Stats tab: the statistics cannot be read",
         [](ProgramFixture& p) { return openMainWindow(p, 2); },
         [](ProgramFixture&, QWidget& w) { failAndRefresh("getBPMStats", w); },
         [](ProgramFixture&, QWidget& w) { answerAndRefresh("getBPMStats", w); }},
        {"status bar: the display is paused",
         [](ProgramFixture& p) { return openMainWindow(p); },
         [](ProgramFixture& p, QWidget&) { p.updater->setPaused(true); },
         [](ProgramFixture& p, QWidget&) { p.updater->setPaused(false); }},
        {"display settings: a tool holds the outputs and the rate",
         openDisplaySettings,
         [](ProgramFixture& p, QWidget&) { NoteCases::lease() = p.outputs.take("Frequency Analysis Tool", {}, DisplayRateUse::Sets); },
         [](ProgramFixture&, QWidget&) { NoteCases::lease().reset(); }},
        {"display settings: the rate and the filter cannot be read",
         openDisplaySettings,
         [](ProgramFixture&, QWidget& w) {
             // The dialog rereads when showWindow is called again, so the failure is set first and
             // the dialog shown anew.
             SimControl::failCall("getDisplayFreq");
             static_cast<WindowDisplaySettings&>(w).showWindow();
         },
         [](ProgramFixture&, QWidget& w) {
             // Cleared the same way: the dialog reads again only through showWindow.
             SimControl::clearFailure("getDisplayFreq");
             static_cast<WindowDisplaySettings&>(w).showWindow();
         }},
    };
    return all;
}

}  // namespace

// Runs the shared note cases against a fresh fixture, then checks NoteArea alone in plain layouts.
class TestNoteArea : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Same fixture as the main window tests, built anew for every row and test.
        m_program.emplace(
            ProgramFixture::Options().withUpdater().atUserLevel(USER_LEVEL_USER).withSwVersion("1.0.10").refreshed());
    }

    void cleanup() { m_program.reset(); }

    // Rows come from cases(), so the data and test slots must stay in the same order.
    void notesMoveNoControl_data() { NoteCases::addRows(cases()); }

    void notesMoveNoControl() { NoteCases::verifyRow(cases(), *m_program); }

    // ---- the area itself ---------------------------------------------------------

    void keepsTheRoomOfItsReservedNotes()
    {
        QWidget window;
        // The area sits above a button with stretch below, so any change in its height would move
        // the button.
        auto* layout = new QVBoxLayout(&window);
        auto* area = new NoteArea;
        area->setObjectName("area");
        auto* below = new QPushButton("below");
        layout->addWidget(area);
        layout->addWidget(below);
        layout->addStretch();
        const QString longNote = QString("a note that wraps over several lines ").repeated(6);
        // Reserving for both notes sets the room the area keeps, whichever note is shown.
        area->reserveFor({"short", longNote});
        window.resize(240, 400);
        window.show();
        // Places are recorded once the window is up, before any note is set.
        const ControlPlaces::Places places = ControlPlaces::record(&window);
        // At 240 pixels the long note wraps, so the reserved room must span at least three lines.
        QVERIFY(area->height() >= area->fontMetrics().height() * 3);

        // The empty string clears the note; neither showing nor clearing may move the button or
        // cut text.
        for (const QString& note : {QString("short"), longNote, QString()}) {
            area->setNote(note);
            QVERIFY2(ControlPlaces::moved(places, &window).isEmpty(), qPrintable(note));
            QVERIFY2(ControlPlaces::cutOff(&window).isEmpty(), qPrintable(ControlPlaces::cutOff(&window)));
        }
    }

    void growsForAnUnforeseenNoteAndKeepsItsRoomWhileOpen()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* area = new NoteArea;
        area->setObjectName("area");
        layout->addWidget(area);
        layout->addWidget(new QPushButton("below"));
        layout->addStretch();
        window.resize(240, 400);
        window.show();
        // settle lets the layout finish before anything is measured.
        ControlPlaces::settle();

        // Shown whole, though nobody said it could come.
        area->setNote(QString("an unforeseen note that needs more than one line ").repeated(4));
        // Not reserved, the note still shows whole, which means the area has grown.
        QVERIFY2(ControlPlaces::cutOff(&window).isEmpty(), qPrintable(ControlPlaces::cutOff(&window)));
        const ControlPlaces::Places places = ControlPlaces::record(&window);
        // Its going gives the room back only once the window opens anew.
        area->clearNote();
        // Clearing keeps the grown room, so nothing moves while the window stays open.
        QVERIFY(ControlPlaces::moved(places, &window).isEmpty());
        window.hide();
        window.show();
        ControlPlaces::settle();
        // After hiding and showing, the room is given back and the button moves.
        QVERIFY(!ControlPlaces::moved(places, &window).isEmpty());
    }

    // Before its first layout a widget is 100 pixels wide: asked for its room
    // then, the area must not claim every note broken into so narrow a column,
    // which makes a window taller than the screen before it is ever shown.
    void asksForItsRoomAtALineOfNoteBeforeItIsLaidOut()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* area = new NoteArea;
        layout->addWidget(area);
        area->reserveFor(QString("a note of some length ").repeated(20));
        // Asked while unlaid, the area must claim well under half the height the note needs at 100
        // pixels.
        QVERIFY(window.minimumSizeHint().height() < area->heightForWidth(100) / 2);
    }

    void followsTheWidthItWrapsAt()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* area = new NoteArea;
        area->setObjectName("area");
        layout->addWidget(area);
        layout->addStretch();
        area->reserveFor(QString("words that wrap ").repeated(10));
        window.resize(600, 400);
        window.show();
        ControlPlaces::settle();
        // Height at 600 pixels is taken as the reference before narrowing.
        const int wide = area->height();
        window.resize(200, 400);
        ControlPlaces::settle();
        // At 200 pixels the reserved note wraps into more lines, so the area grows.
        QVERIFY(area->height() > wide);
        // reserved().first() is the note passed to reserveFor; shown at the narrow width it must
        // fit whole.
        area->setNote(area->reserved().first());
        QVERIFY2(ControlPlaces::cutOff(&window).isEmpty(), qPrintable(ControlPlaces::cutOff(&window)));
    }

private:
    std::optional<ProgramFixture> m_program;
};

// Widgets are built here, so QTEST_MAIN provides the application object they need.
QTEST_MAIN(TestNoteArea)
#include "tst_notearea.moc"

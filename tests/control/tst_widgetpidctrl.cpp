// The PID panel against the simulated controller: what it loads, how it follows
// the user level, and what "Update" sends to the controller and to the file,
// including a loop that really runs on what was sent.
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QtTest>

#include <cmath>
#include <optional>

#include "ConfigSettings.h"
#include "Globals.h"
#include "PidTransfer.h"
#include "Prompts.h"
#include "SimControl.h"
#include "VornLibrary.h"
#include "WidgetPIDparams.h"
#include "WidgetPidCtrl.h"
#include "support/LogCapture.h"
#include "support/ProgramFixture.h"
#include "support/TestFiles.h"
#include "support/WidgetClicks.h"

namespace {

// The INI group of each loop, indexed by channel: 0 is X, 1 is Y, 2 is I0, the same order as
// EDITORS and the tab pages.
const QStringList GROUPS{"PID_X", "PID_Y", "PID_I0"};
// The order here is the order of every per-loop list in this test: asList, fieldOf's names and
// LABELS all use it. Index 0 is Freq, 1 to 8 are what sentToLoop returns, and 9 is Offset.
const QStringList KEYS{"Freq", "Kp", "Ki", "Kd", "emin", "Imax", "Omin", "Omax", "Ogain", "Offset"};
// The object names of the three per-loop editors, found by findChild, in channel order.
const char* const EDITORS[3] = {"posXwidget", "posYwidget", "posI0widget"};
// Loops Y and I0 that can be sent, for files that test loop X.
const QString VALID_Y_AND_I0 = QStringLiteral(
    "[PID_Y]\nFreq=100\nKp=0\nKi=0.1\nKd=0\nemin=0\nImax=10\nOmin=-12\nOmax=12\nOgain=-1\nOffset=0\n"
    "[PID_I0]\nFreq=100\nKp=0\nKi=0\nKd=0\nemin=0\nImax=0\nOmin=-1\nOmax=1\nOgain=0\nOffset=0\n");
// The editors' labels, without their colons, in the order of KEYS.
const QStringList LABELS{"Freq", "Kp", "Ki", "Kd", "e min", "I max", "O min", "O max", "O gain", "Offset"};

WidgetPIDparams* editor(const WidgetPidCtrl& panel, int channel)
{
    // findChild returns null when no child has this name, so a renamed editor shows up as a null
    // pointer here, and the form test checks for that first.
    return panel.findChild<WidgetPIDparams*>(EDITORS[channel]);
}

QTabWidget* tabs(const WidgetPidCtrl& panel)
{
    return panel.findChild<QTabWidget*>("verticalTabWidget");
}

QPushButton* updateButton(const WidgetPidCtrl& panel)
{
    return panel.findChild<QPushButton*>("pushButtonUpdate");
}

void pressUpdate(const WidgetPidCtrl& panel)
{
    // A real mouse click on the button, so the panel's own clicked connection runs rather than a
    // direct call to its slot.
    QTest::mouseClick(updateButton(panel), Qt::LeftButton);
}

// Three loops whose every value differs, all inside the editors' ranges.
PidParams loopValues(int channel)
{
    // Each field grows by 1 per channel, and Freq by 200, so channel 0 is 300, 0.5, 0.25, 0.125,
    // 1, 50, -3, 4, -1.5, 1.25, and channel 2 has Freq 700 and Offset 3.25. Omin stays below Omax
    // in every loop, so none is refused for its limits.
    const double c = channel;
    return {300.0 + 200.0 * c, 0.5 + c,  0.25 + c, 0.125 + c, 1.0 + c,
            50.0 + c,          -3.0 - c, 4.0 + c,  -1.5 - c,  1.25 + c};
}

void fill(WidgetPidCtrl& panel, int channel, const PidParams& p)
{
    // Goes through the editor's setters rather than typing, so it also works at user level, where
    // the editors are disabled and take no keyboard input.
    WidgetPIDparams* e = editor(panel, channel);
    e->setFreq(p.Freq);
    e->setParams(p.Kp, p.Ki, p.Kd, p.emin, p.Imax, p.Omin, p.Omax, p.Ogain, p.Offset);
}

QList<double> asList(const PidParams& p)
{
    // Same order as KEYS, so index k of this list belongs under key KEYS[k].
    return {p.Freq, p.Kp, p.Ki, p.Kd, p.emin, p.Imax, p.Omin, p.Omax, p.Ogain, p.Offset};
}

QList<double> sentToLoop(int channel)
{
    // Reads the simulated controller's record of the last parameters it received for this channel.
    const SimControl::PidChannel& p = SimControl::sent().pid[channel];
    // Eight values, Kp through Ogain, which matches asList(p).mid(1, 8): Freq goes out as a
    // divider and Offset in its own call. Field k of KEYS is therefore element k - 1 here.
    return {p.kp, p.ki, p.kd, p.emin, p.imax, p.omin, p.omax, p.ogain};
}

QStringList trimmed(const QStringList& lines)
{
    // Log messages are compared after trimming, so surrounding whitespace in the logged text does
    // not matter.
    QStringList out;
    for (const QString& line : lines)
        out << line.trimmed();
    return out;
}

}  // namespace

class TestWidgetPidCtrl : public QObject
{
    Q_OBJECT

private slots:
    // The log capture is installed once for the whole run; each test then only clears it in init.
    void initTestCase() { LogCapture::install(); }

    void init()
    {
        LogCapture::clear();
        // Raised to Trace so the trace line logged by Update is captured. cleanup puts it back to
        // Info after the fixture is gone.
        QsLogging::Logger::instance().setLevel(QsLogging::Trace);
        // A fresh fixture for every test, with the user level set to "user". Tests that need
        // another level set USER_LEVEL themselves before building the panel.
        m_program.emplace(ProgramFixture::Options().quietBeam().atUserLevel(USER_LEVEL_USER));
    }

    void cleanup()
    {
        // Destroying the fixture here means no configuration file or controller state leaks into
        // the next test, whose init builds a new one.
        m_program.reset();
        QsLogging::Logger::instance().setLevel(QsLogging::Info);
    }

    void form()
    {
        WidgetPidCtrl panel;
        QTabWidget* pages = tabs(panel);
        QVERIFY(pages);
        // Three pages, one per loop, each holding its editor as a direct child, with the X page
        // selected at start.
        QCOMPARE(pages->count(), 3);
        const QStringList titles{"PID X", "PID Y", "PID I0"};
        const QStringList pageNames{"tabX", "tabY", "tabI0"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pages->tabText(i), titles[i]);
            QCOMPARE(pages->widget(i)->objectName(), pageNames[i]);
            QVERIFY(editor(panel, i));
            QCOMPARE(editor(panel, i)->parentWidget(), pages->widget(i));
        }
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(updateButton(panel)->text(), QString("Update"));
    }

    void loadsTheConfigurationAtConstruction()
    {
        // Writes all ten keys of each loop's group. Each QSettings is destroyed at the end of its
        // iteration, which writes its values to disk before the panel below reads the file.
        for (int channel = 0; channel < 3; ++channel) {
            const PidParams p = loopValues(channel);
            QSettings file(path(), QSettings::IniFormat);
            for (int k = 0; k < KEYS.size(); ++k)
                file.setValue(GROUPS[channel] + "/" + KEYS[k], asList(p)[k]);
        }
        WidgetPidCtrl panel;
        for (int channel = 0; channel < 3; ++channel)
            QCOMPARE(asList(editor(panel, channel)->params()), asList(loopValues(channel)));
        // Loading sends nothing.
        QCOMPARE(SimControl::callCount("setPIDparams"), 0);
        // Construction only reads the file: neither the divider nor the parameters reach the
        // controller until Update.
        QCOMPARE(SimControl::callCount("setWindAvg"), 0);
    }

    void fileWithoutPidGroupsGivesFreqOneAndZeros()
    {
        // The fixture's file has no PID groups here, so every key falls back: Freq to 1 and all
        // others to 0.
        WidgetPidCtrl panel;
        for (int channel = 0; channel < 3; ++channel) {
            const PidParams p = editor(panel, channel)->params();
            QCOMPARE(asList(p), QList<double>({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
            // The rate a divider of 100000 really gives.
            QCOMPARE(editor(panel, channel)->findChild<QLineEdit*>("realFreqLine")->text(), QString("1.00 Hz"));
        }
    }

    void levelGatesTheEditorsOnly_data()
    {
        QTest::addColumn<int>("startLevel");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("enabled");

        // Each row builds the panel at startLevel, changes the level, and calls
        // enableAndDisableFields again. The last two rows use levels other than cruise, user and
        // admin, and they show what happens to the editors' current state then.
        QTest::newRow("cruise disables") << 2 << 0 << false;
        QTest::newRow("user disables") << 2 << 1 << false;
        QTest::newRow("admin enables") << 0 << 2 << true;
        QTest::newRow("library failure -1 leaves them enabled") << 2 << -1 << true;
        QTest::newRow("unknown 3 leaves them disabled") << 1 << 3 << false;
    }

    void levelGatesTheEditorsOnly()
    {
        QFETCH(int, startLevel);
        QFETCH(int, level);
        QFETCH(bool, enabled);

        USER_LEVEL = startLevel;
        WidgetPidCtrl panel;
        // At construction only the admin level enables the editors' tab widget.
        QCOMPARE(tabs(panel)->isEnabled(), startLevel == USER_LEVEL_ADMIN);
        USER_LEVEL = level;
        panel.enableAndDisableFields();
        QCOMPARE(tabs(panel)->isEnabled(), enabled);
        // The level never touches the Update button: it stays enabled in every row.
        QVERIFY(updateButton(panel)->isEnabled());
    }

    // At level "user" the editors are disabled, yet "Update" sends what they show.
    void updateReachesTheControllerAndTheFile()
    {
        WidgetPidCtrl panel;
        // At user level the tabs are disabled, yet fill below still sets the values through the
        // setters.
        QVERIFY(!tabs(panel)->isEnabled());
        for (int channel = 0; channel < 3; ++channel)
            fill(panel, channel, loopValues(channel));
        pressUpdate(panel);

        const SimControl::Sent sent = SimControl::sent();
        for (int channel = 0; channel < 3; ++channel) {
            const PidParams p = loopValues(channel);
            // The divider is 100000 / Freq rounded to the nearest integer: 300 Hz gives 333.33, so
            // 333; 500 gives 200; 700 gives 142.86, so 143. These are the three literal checks
            // below.
            QCOMPARE(sent.pid[channel].windAvg, int(std::lround(100000.0 / p.Freq)));
            QCOMPARE(sentToLoop(channel), asList(p).mid(1, 8));
            QCOMPARE(sent.pidOffset[channel], p.Offset);
            QCOMPARE(SimControl::callCount("setPIDparams", channel), 1);
        }
        // One divider call per loop but a single setOffset call that carries all three offsets.
        QCOMPARE(SimControl::callCount("setWindAvg"), 3);
        QCOMPARE(SimControl::callCount("setOffset"), 1);
        QCOMPARE(sent.pid[0].windAvg, 333);
        QCOMPARE(sent.pid[1].windAvg, 200);
        QCOMPARE(sent.pid[2].windAvg, 143);

        // The file must hold exactly the 30 values sent, and no prompt appears on success.
        checkFileHolds({loopValues(0), loopValues(1), loopValues(2)});
        QVERIFY(Prompts::shown().isEmpty());
        // QTRY polls until the condition holds or the timeout ends, so a message that reaches the
        // capture late is still seen. The first Trace message must be the update's announcement.
        QTRY_VERIFY(LogCapture::messagesAt(QsLogging::Trace).size() >= 1);
        QCOMPARE(LogCapture::messagesAt(QsLogging::Trace).first().trimmed(),
                 QString("Loading PID parameters to FPGA and config_bivorn.ini"));
    }

    // The hardware absent: seven failures logged in call order, the operator
    // told, and the file left byte for byte as it was.
    void refusedCallsAreToldAndNothingStored()
    {
        // The stored loops are rotated against what the panel will show, so a write of the panel's
        // values would change the bytes and fail the comparison below.
        const QByteArray before = storeLoops({loopValues(2), loopValues(0), loopValues(1)});
        WidgetPidCtrl panel;
        for (int channel = 0; channel < 3; ++channel)
            fill(panel, channel, loopValues(channel));
        for (const char* call : {"setWindAvg", "setOffset", "setPIDparams"})
            SimControl::failCall(call);
        pressUpdate(panel);

        const QStringList expected{"setWindAvg() failed",   "setWindAvg() failed",   "setWindAvg() failed",
                                   "setOffset() failed",    "setPIDparams() failed", "setPIDparams() failed",
                                   "setPIDparams() failed"};
        QTRY_COMPARE(LogCapture::messagesAt(QsLogging::Warn).size(), expected.size());
        QCOMPARE(trimmed(LogCapture::messagesAt(QsLogging::Warn)), expected);
        QCOMPARE(TestFiles::contents(path()), before);
        // One prompt for the whole update, naming all three loops rather than one per failure.
        QCOMPARE(Prompts::shown().size(), 1);
        QCOMPARE(Prompts::shown()[0].title, QString("Controller refused"));
        QVERIFY(Prompts::shown()[0].text.contains("PID X, PID Y, PID I0"));
    }

    // One refused call keeps only the loops it carries out of the file.
    void aRefusedOffsetKeepsEveryLoopOutOfTheFile()
    {
        // Rotated as above, so the file differs from the panel and any stored loop would show.
        const QByteArray before = storeLoops({loopValues(2), loopValues(0), loopValues(1)});
        WidgetPidCtrl panel;
        for (int channel = 0; channel < 3; ++channel)
            fill(panel, channel, loopValues(channel));
        // Only the offset call fails. It carries every loop's offset, so every loop is partly
        // refused.
        SimControl::failCall("setOffset");
        pressUpdate(panel);

        // The parameters went out; no loop's group holds what the controller partly refused.
        for (int channel = 0; channel < 3; ++channel)
            QCOMPARE(sentToLoop(channel), asList(loopValues(channel)).mid(1, 8));
        QCOMPARE(TestFiles::contents(path()), before);
        QCOMPARE(Prompts::shown().size(), 1);
        QVERIFY(Prompts::shown()[0].text.contains("the offsets"));
    }

    void failedConfigurationWriteIsTold()
    {
        // A directory at the configuration path can be neither read nor written as an INI file.
        // The panel therefore loads nothing, and the store after Update fails.
        QVERIFY(QDir().mkdir(path()));
        // Typing below needs the editors enabled, and only the admin level enables them.
        USER_LEVEL = USER_LEVEL_ADMIN;
        WidgetPidCtrl panel;
        // Every value of an unreadable file is unloaded: typed anew here.
        for (int channel = 0; channel < 3; ++channel)
            typeLoop(panel, channel, loopValues(channel));
        pressUpdate(panel);

        // The controller still receives the loops although the file cannot be written; loop Y
        // stands for them here.
        QCOMPARE(sentToLoop(1), asList(loopValues(1)).mid(1, 8));
        QCOMPARE(Prompts::shown().size(), 1);
        QCOMPARE(Prompts::shown()[0].title, QString("Settings not stored"));
        // The prompt tells the operator the values hold only until the program restarts.
        QVERIFY(Prompts::shown()[0].text.contains("until the program restarts"));
    }

    void encoderBoxBaseRateIsUsedAtUpdate()
    {
        WidgetPidCtrl panel;
        for (int channel = 0; channel < 3; ++channel) {
            PidParams p = loopValues(channel);
            // Freq 1000 in every loop, so the divider depends only on the base rate: 5000 / 1000 =
            // 5, against 100000 / 1000 = 100 with the rate used elsewhere in these tests.
            p.Freq = 1000;
            fill(panel, channel, p);
        }
        // Setting this port value and refreshing the link's data leads to a base rate of 5000, as
        // the next comparison checks. Update must then use that rate, not a fixed one.
        SimControl::setSfpPort(3, 0x2301);
        m_program->link->refreshData();
        QCOMPARE(PID_BASE_FREQ.load(), 5000);
        pressUpdate(panel);
        for (int channel = 0; channel < 3; ++channel)
            QCOMPARE(SimControl::sent().pid[channel].windAvg, 5);
    }

    // A stored value that is not a number is never shown as a number nor sent:
    // the field shows a dash, and Update leaves its loop out (the others go)
    // until the operator types a value.
    void unusableValueInTheFile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("field");

        // Each row puts one unreadable value into loop X. The field column is that key's index in
        // KEYS and LABELS and its position in fieldOf.
        QTest::newRow("Kp=nan") << "Kp" << "nan" << 1;
        QTest::newRow("Kp=inf") << "Kp" << "inf" << 1;
        QTest::newRow("Ki=-inf") << "Ki" << "-inf" << 2;
        QTest::newRow("Ogain=NaN") << "Ogain" << "NaN" << 8;
        QTest::newRow("Freq=nan") << "Freq" << "nan" << 0;
        QTest::newRow("Omax=text") << "Omax" << "high" << 7;
        QTest::newRow("Imax empty") << "Imax" << "" << 5;
    }

    void unusableValueInTheFile()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, field);

        const QString loopX = QString("[PID_X]\nFreq=1000\nKp=0.5\nKi=0.25\nKd=0.125\nemin=0\nImax=10\nOmin=-12\n"
                                      "Omax=12\nOgain=-1\nOffset=0\n")
                                  .replace(QRegularExpression("\\n" + key + "=[^\\n]*"), "\n" + key + "=" + text);
        // Loops Y and I0 are valid, so the test sees Update send those two while it leaves X out.
        TestFiles::put(path(), (loopX + VALID_Y_AND_I0).toLatin1());
        // The editors take typing at admin only.
        USER_LEVEL = USER_LEVEL_ADMIN;
        WidgetPidCtrl panel;
        QDoubleSpinBox* box = fieldOf(panel, 0, field);
        // An em dash stands in the field instead of a number, so the unreadable value is never
        // displayed as one.
        QCOMPARE(box->text(), QString::fromUtf8("\u2014"));
        auto* note = editor(panel, 0)->findChild<QLabel*>("loadNote");
        QVERIFY(!note->text().isEmpty());
        QVERIFY2(note->text().contains(LABELS[field]), qPrintable(note->text()));
        QCOMPARE(editor(panel, 0)->unloadedNames(), QStringList{LABELS[field]});

        pressUpdate(panel);
        QCOMPARE(Prompts::shown().size(), 1);
        QCOMPARE(Prompts::shown()[0].title, QString("PID loops left out"));
        const QString told = Prompts::shown()[0].text;
        QVERIFY2(told.contains("Sent: PID Y, PID I0."), qPrintable(told));
        QVERIFY2(told.contains("PID X: " + LABELS[field] + " not read from the configuration file"), qPrintable(told));
        QVERIFY2(told.contains("press Update again"), qPrintable(told));
        // Loop X gets neither its divider nor its parameters, while Y and I0 each get one
        // setPIDparams call.
        QCOMPARE(SimControl::callCount("setPIDparams", 0) + SimControl::callCount("setWindAvg", 0), 0);
        QCOMPARE(SimControl::callCount("setPIDparams"), 2);
        // The X loop's group keeps what it held.
        QCOMPARE(QSettings(path(), QSettings::IniFormat).value("PID_X/" + key).toString(), text);

        // A typed value is the operator's: the update goes through and is stored as typed.
        const double typed = field == 0 ? 500.0 : field == 8 ? -2.5 : field == 7 ? 11.0 : 1.5;
        WidgetClicks::typeInto(box, QString::number(typed));
        // Typing replaces the unloaded value, so the note about it clears.
        QVERIFY(note->text().isEmpty());
        pressUpdate(panel);
        // Still one prompt: the second Update goes through without a new one.
        QCOMPARE(Prompts::shown().size(), 1);
        QCOMPARE(QSettings(path(), QSettings::IniFormat).value("PID_X/" + key).toDouble(), typed);
        // Freq and Offset are not in sentToLoop, so only fields 1 to 8 are checked against what
        // the controller received.
        if (field >= 1 && field <= 8)
            QCOMPARE(sentToLoop(0)[field - 1], typed);
    }

    // A stored value beyond its editor is clamped into it, as the editor does
    // with any value; a note says what the file holds. Update sends and stores
    // what the editors show.
    void storedValueBeyondTheEditor_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("field");
        QTest::addColumn<double>("shown");

        // The shown column is the editor's limit that the file value is clamped to, such as 1e9
        // down to 1e7 for Kp, or -5 up to 0 for Imax.
        QTest::newRow("Omax=100, above the field's 99.99") << "Omax" << "100" << 7 << 99.99;
        QTest::newRow("Kp=1e9, above the field") << "Kp" << "1e9" << 1 << 1e7;
        QTest::newRow("Imax negative") << "Imax" << "-5" << 5 << 0.0;
        QTest::newRow("Freq=2000") << "Freq" << "2000" << 0 << 1000.0;
        QTest::newRow("Offset=99, beyond the outputs") << "Offset" << "99" << 9 << 12.0;
        QTest::newRow("Offset=-12.5") << "Offset" << "-12.5" << 9 << -12.0;
    }

    void storedValueBeyondTheEditor()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, field);
        QFETCH(double, shown);

        const QString loopX = QString("[PID_X]\nFreq=1000\nKp=0.5\nKi=0.25\nKd=0.125\nemin=0\nImax=10\nOmin=-12\n"
                                      "Omax=12\nOgain=-1\nOffset=0\n")
                                  .replace(QRegularExpression("\\n" + key + "=[^\\n]*"), "\n" + key + "=" + text);
        TestFiles::put(path(), (loopX + VALID_Y_AND_I0).toLatin1());
        WidgetPidCtrl panel;
        QDoubleSpinBox* box = fieldOf(panel, 0, field);
        // The file value is clamped at load, unlike an unreadable value, which stays unloaded.
        QCOMPARE(box->value(), shown);
        auto* note = editor(panel, 0)->findChild<QLabel*>("loadNote");
        QVERIFY(!note->text().isEmpty());
        // The note quotes the key and the file's number, formatted by ConfigSettings::numberText,
        // so "1e9" appears as that function prints 1e9.
        QVERIFY2(note->text().contains(LABELS[field] + ": the file holds PID_X/" + key + " = " +
                                       ConfigSettings::numberText(text.toDouble())),
                 qPrintable(note->text()));
        QVERIFY2(note->text().contains("the field shows " + box->text()), qPrintable(note->text()));
        // A clamped value counts as loaded, so Update does not leave the loop out.
        QVERIFY(editor(panel, 0)->unloadedNames().isEmpty());
        // Nothing is sent before Update.
        QCOMPARE(SimControl::callCount("setPIDparams") + SimControl::callCount("setOffset"), 0);

        pressUpdate(panel);
        QVERIFY(Prompts::shown().isEmpty());
        // The file is rewritten with the clamped value, which replaces what it held.
        QCOMPARE(QSettings(path(), QSettings::IniFormat).value("PID_X/" + key).toDouble(), shown);
        if (field == 9)
            QCOMPARE(SimControl::sent().pidOffset[0], shown);
        else if (field >= 1)
            QCOMPARE(sentToLoop(0)[field - 1], shown);
        else
            QCOMPARE(SimControl::sent().pid[0].windAvg, 100);
    }

    // A file without PID groups gives O min and O max of 0 in every loop: no
    // loop can be sent. At user level the editors take no edits, so the
    // refusal names every loop and the level that can change them.
    void fileWithoutPidGroupsNamesTheLoopsAndTheLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("remedy");

        // Both lower levels get the same remedy, naming the login that raises the level; only
        // admin is told to correct the values.
        QTest::newRow("user") << int(USER_LEVEL_USER) << "Changing them needs the admin level (Settings > Login).";
        QTest::newRow("cruise") << int(USER_LEVEL_CRUISE) << "Changing them needs the admin level (Settings > Login).";
        QTest::newRow("admin") << int(USER_LEVEL_ADMIN) << "Correct them and press Update again.";
    }

    void fileWithoutPidGroupsNamesTheLoopsAndTheLevel()
    {
        QFETCH(int, level);
        QFETCH(QString, remedy);

        USER_LEVEL = level;
        WidgetPidCtrl panel;
        pressUpdate(panel);
        QCOMPARE(Prompts::shown().size(), 1);
        QCOMPARE(Prompts::shown()[0].kind, Prompts::Kind::Warning);
        QCOMPARE(Prompts::shown()[0].title, QString("PID parameters not sent"));
        const QString told = Prompts::shown()[0].text;
        QVERIFY2(told.startsWith("Nothing was sent or stored."), qPrintable(told));
        for (const char* loop : {"PID X", "PID Y", "PID I0"})
            QVERIFY2(told.contains(QString(loop) + ": O min (0) is not below O max (0)"), qPrintable(told));
        QVERIFY2(told.endsWith(remedy), qPrintable(told));
        QCOMPARE(SimControl::callCount("setWindAvg") + SimControl::callCount("setOffset") +
                     SimControl::callCount("setPIDparams"),
                 0);
        // No key at all was written, so the file keeps no PID groups.
        QCOMPARE(QSettings(path(), QSettings::IniFormat).allKeys(), QStringList());
    }

    // The controller clamps the output only while O min is below O max: a loop
    // whose limits are not in order (equal included) is left out and named; the
    // others are sent and stored, its offset going with theirs in their one call.
    void limitsNotInOrderAreRefused_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("omin");
        QTest::addColumn<double>("omax");
        QTest::addColumn<bool>("refused");

        // The last row shows that a gap of 0.00001 is enough for the limits to count as in order;
        // the two rows before it refuse equal and barely inverted limits.
        QTest::newRow("PID Y with O min above O max") << 1 << 5.0 << -5.0 << true;
        QTest::newRow("PID X, barely inverted") << 0 << 0.5 << 0.49999 << true;
        QTest::newRow("PID I0 with equal limits") << 2 << 2.0 << 2.0 << true;
        QTest::newRow("PID I0 just in order is sent") << 2 << 1.99999 << 2.0 << false;
    }

    void limitsNotInOrderAreRefused()
    {
        QFETCH(int, channel);
        QFETCH(double, omin);
        QFETCH(double, omax);
        QFETCH(bool, refused);

        // Stored loops are rotated against what the panel will send, so the refused loop's group
        // can be told apart from what the panel showed.
        const QList<PidParams> before{loopValues(1), loopValues(2), loopValues(0)};
        storeLoops(before);
        WidgetPidCtrl panel;
        PidParams loops[3] = {loopValues(0), loopValues(1), loopValues(2)};
        loops[channel].Omin = omin;
        loops[channel].Omax = omax;
        for (int c = 0; c < 3; ++c)
            fill(panel, c, loops[c]);
        pressUpdate(panel);

        const QString name = QStringList{"PID X", "PID Y", "PID I0"}[channel];
        const QList<Prompts::Shown> shown = Prompts::shown();
        if (!refused) {
            QVERIFY(shown.isEmpty());
            for (int c = 0; c < 3; ++c)
                QCOMPARE(sentToLoop(c), asList(loops[c]).mid(1, 8));
            checkFileHolds({loops[0], loops[1], loops[2]});
            return;
        }
        // The refused loop gets neither its divider nor its parameters, but the single offset call
        // still goes out and carries all three offsets.
        QCOMPARE(SimControl::callCount("setWindAvg", channel) + SimControl::callCount("setPIDparams", channel), 0);
        QCOMPARE(SimControl::callCount("setOffset"), 1);
        QList<PidParams> expected{loops[0], loops[1], loops[2]};
        // The refused loop's group keeps what the file held before; the other two hold the new
        // values.
        expected[channel] = before[channel];
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(SimControl::sent().pidOffset[c], loops[c].Offset);
            if (c != channel)
                QCOMPARE(sentToLoop(c), asList(loops[c]).mid(1, 8));
        }
        checkFileHolds(expected);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Prompts::Kind::Warning);
        QCOMPARE(shown[0].title, QString("PID loops left out"));
        QVERIFY2(shown[0].text.contains(name + ": O min"), qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.contains("the Offset of " + name + " went with the others"), qPrintable(shown[0].text));
        QTRY_COMPARE(LogCapture::messagesAt(QsLogging::Warn).size(), 1);
        QVERIFY(LogCapture::messagesAt(QsLogging::Warn)[0].startsWith(name + " parameters not sent"));

        // The next start shows what the file held for the loop left out.
        WidgetPidCtrl next;
        for (int c = 0; c < 3; ++c)
            QCOMPARE(asList(editor(next, c)->params()), asList(expected[c]));
    }

    // With no gain the loop's output is its offset: X settles at 3 V.
    void loopRunsOnWhatWasSent()
    {
        WidgetPidCtrl panel;
        // Every gain is zero, so the only thing driving output 0 is the Offset of 3, which lies
        // within Omin -12 and Omax 12.
        PidParams x{1000, 0, 0, 0, 0, 0, -12, 12, -1, 3.0};
        fill(panel, PID_CHANNEL_X, x);
        fill(panel, PID_CHANNEL_Y, loopValues(1));
        fill(panel, PID_CHANNEL_I0, loopValues(2));
        pressUpdate(panel);
        QCOMPARE(SimControl::sent().outSel[0], uint8_t(0));
        // The return value 0 is what setFBenable gives when it succeeds, as checked here; only
        // then does step run the loop.
        QCOMPARE(m_program->link->setFBenable(1), 0);
        SimControl::step(0.2);
        m_program->link->refreshData();
        QCOMPARE(m_program->link->pidStatus(), PID_Status_Type(PID_STATUS_ON));
        // The output must be the offset within 1e-9, after 0.2 simulated seconds of running.
        QVERIFY2(std::fabs(SimControl::sent().outputs[0] - 3.0) < 1e-9,
                 qPrintable(QString::number(SimControl::sent().outputs[0])));

        // And with the output clamped below it, the clamp holds.
        x.Omax = 2.0;
        fill(panel, PID_CHANNEL_X, x);
        pressUpdate(panel);
        SimControl::step(0.1);
        QVERIFY(std::fabs(SimControl::sent().outputs[0] - 2.0) < 1e-9);
    }

private:
    // The fixture's configuration file, which both the panel and these helpers use.
    QString path() const { return m_program->configPath(); }

    // The three loops in the file; its bytes.
    QByteArray storeLoops(const QList<PidParams>& loops) const
    {
        // Stores through the same transfer code the program uses, then returns the bytes as a
        // snapshot to compare against later.
        for (int channel = 0; channel < 3; ++channel)
            PidTransfer::store(*m_program->config, channel, loops[channel]);
        return TestFiles::contents(path());
    }

    static QDoubleSpinBox* fieldOf(const WidgetPidCtrl& panel, int channel, int field)
    {
        // The spin box names, in the order of KEYS, so the field index used by the data rows
        // selects the matching box.
        static const char* const names[10] = {"curFreqBox", "boxKp",   "boxKi",   "boxKd",   "boxemin",
                                              "boxImax",    "boxOmin", "boxOmax", "boxOgain", "offsetDoubleSpinBox"};
        return editor(panel, channel)->findChild<QDoubleSpinBox*>(names[field]);
    }

    // Types every value of a loop, as the operator does.
    static void typeLoop(const WidgetPidCtrl& panel, int channel, const PidParams& p)
    {
        const QList<double> values = asList(p);
        for (int field = 0; field < 10; ++field) {
            // QString::number with its default precision of 6 significant digits gives each
            // loopValues value exactly, such as 0.125.
            WidgetClicks::typeInto(fieldOf(panel, channel, field), QString::number(values[field]));
        }
    }

    void checkFileHolds(const QList<PidParams>& loops)
    {
        QSettings file(path(), QSettings::IniFormat);
        // 3 groups of 10 keys each: any extra key or missing key fails here before the values are
        // compared.
        QCOMPARE(file.allKeys().size(), 30);
        for (int channel = 0; channel < 3; ++channel)
            for (int k = 0; k < KEYS.size(); ++k)
                QCOMPARE(file.value(GROUPS[channel] + "/" + KEYS[k]).toDouble(), asList(loops[channel])[k]);
    }

    // An optional, so init can build a fresh fixture and cleanup can destroy it between tests.
    std::optional<ProgramFixture> m_program;
};

QTEST_MAIN(TestWidgetPidCtrl)
#include "tst_widgetpidctrl.moc"

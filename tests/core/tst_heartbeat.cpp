/*
 * Exercises the HeartBeat panel against the simulated controller library and covers five areas:
 * the form as built, how each polled feedback status is shown, how the lock status sets USER_LEVEL
 * and enables the panel, what the feedback and reset buttons send, and how failed reads are
 * reported. Each test gets a fresh ProgramFixture from init, and cleanup destroys it. Status
 * reaches the panel in two steps: pollStatus or refreshData updates the device link's stored
 * reading, then tick calls the panel's timer slot directly, so nothing waits for the one-second
 * timer. The global USER_LEVEL is shared; tests write it and the panel overwrites it on
 * construction and on every tick.
 */
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "Globals.h"
#include "HeartBeat.h"
#include "OutputOwner.h"
#include "Prompts.h"
#include "QLed.h"
#include "SimControl.h"
#include "VornLibrary.h"
#include "support/LogCapture.h"
#include "support/ProgramFixture.h"

namespace {

// QIcon has no equality operator, so icons are compared as 24x24 renderings.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(24, 24)).toImage();
}

// Renders the current style's standard icon the same way, so a comparison depends only on which
// pixmap the button shows.
QImage standardImage(QStyle::StandardPixmap which)
{
    return iconImage(QApplication::style()->standardIcon(which));
}

}  // namespace

class TestHeartBeat : public QObject
{
    Q_OBJECT

private slots:
    // emplace destroys any previous fixture before building the new one, without config and with
    // the refreshed option.
    void init() { m_program.emplace(ProgramFixture::Options().noConfig().refreshed()); }

    // Destroys the fixture so its teardown finishes before the next init.
    void cleanup() { m_program.reset(); }

    void formAsBuilt()
    {
        HeartBeat panel;
        QCOMPARE(panel.objectName(), QString("HeartBeat"));
        QCOMPARE(panel.windowTitle(), QString("Form"));
        QCOMPARE(panel.size(), QSize(255, 204));
        QCOMPARE(panel.findChild<QLabel*>("label")->text(), QString("Heartbeat:"));
        QLed* led = lamp(panel);
        QCOMPARE(led->minimumSize(), QSize(70, 35));
        QCOMPARE(led->maximumWidth(), 100);
        QCOMPARE(led->shape(), QLed::Rounded);
        QVERIFY(!led->value());
        QCOMPARE(resetButton(panel)->text(), QString("Reset Controller"));

        QPushButton* button = feedbackButton(panel);
        QVERIFY(button->isCheckable());
        QVERIFY(!button->isChecked());
        QCOMPARE(button->iconSize(), QSize(24, 24));
        QCOMPARE(button->text(), QString("Enable Feedback"));
        QCOMPARE(iconImage(button->icon()), standardImage(QStyle::SP_MediaPlay));
        // The construction's first refresh has already shown the polled status.
        QCOMPARE(statusLabel(panel)->text(), QString("Feedback OFF"));
        QCOMPARE(led->offColor(), QLed::Grey);
        QCOMPARE(led->imagePath(), QString(":/resources/round_grey.svg"));
        // The lamp's image path must name a resource that is actually compiled in.
        QVERIFY(QFile::exists(led->imagePath()));
    }

    void iconsAreTheStandardMediaPixmaps()
    {
        // Pins the numeric values of the two standard pixmaps the feedback button switches
        // between.
        QCOMPARE(int(QStyle::SP_MediaPlay), 61);
        QCOMPARE(int(QStyle::SP_MediaStop), 62);
    }

    // The panel owns exactly one direct-child timer. It fires every 1000 ms and is already running
    // once construction returns.
    void refreshTimerRunsEverySecond()
    {
        HeartBeat panel;
        const QList<QTimer*> timers = panel.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first()->interval(), 1000);
        QVERIFY(timers.first()->isActive());
    }

    void statusShown_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<bool>("stopIcon");

        // Before each row the panel shows "Beam OFF" in purple (or "Feedback ON"
        // in green for the beam-off row), so an unchanged display is visible.
        QTest::newRow("0 feedback off") << 0 << "Feedback OFF" << int(QLed::Grey) << "Enable Feedback" << false;
        // Statuses 4 and 255 leave the text and lamp as they were. The button still reads "Disable
        // Feedback" and shows the stop icon, as for every nonzero row here.
        QTest::newRow("1 fault out of ROC") << 1 << "FAULT: Out of ROC" << int(QLed::Red) << "Disable Feedback" << true;
        QTest::newRow("2 beam off") << 2 << "Beam OFF" << int(QLed::Purple) << "Disable Feedback" << true;
        QTest::newRow("3 feedback on") << 3 << "Feedback ON" << int(QLed::Green) << "Disable Feedback" << true;
        QTest::newRow("4 leaves text and lamp") << 4 << "Beam OFF" << int(QLed::Purple) << "Disable Feedback" << true;
        QTest::newRow("255 leaves text and lamp") << 255 << "Beam OFF" << int(QLed::Purple) << "Disable Feedback"
                                                  << true;
    }

    void statusShown()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(int, color);
        QFETCH(QString, buttonText);
        QFETCH(bool, stopIcon);

        HeartBeat panel;
        // Primes the display through updateHeartbeat directly, bypassing the poll, with a status
        // other than the row's own.
        panel.updateHeartbeat(status == 2 ? 3 : 2);
        pollStatus(status);
        // The tick reads the link's polled status, which pollStatus has just set.
        tick(panel);

        QCOMPARE(statusLabel(panel)->text(), text);
        QCOMPARE(int(lamp(panel)->offColor()), color);
        // The lamp is never lit here; the status colour is carried by offColor alone.
        QVERIFY(!lamp(panel)->value());
        QCOMPARE(feedbackButton(panel)->text(), buttonText);
        QCOMPARE(iconImage(feedbackButton(panel)->icon()),
                 standardImage(stopIcon ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
        // Checked exactly while the button offers to switch off.
        QCOMPARE(feedbackButton(panel)->isChecked(), stopIcon);
    }

    // Lock statuses 0, 1 and 2 become the level and set the enabled state. 3 becomes the level but
    // leaves the enabled state alone. A negative read changes nothing. Example: row "3 keeps
    // enabled" ends with USER_LEVEL 3 and the panel still enabled.
    void levelRule_data()
    {
        QTest::addColumn<int>("lockStatus");
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<bool>("enabledAfter");
        // The level in force afterwards: a failed read (negative) keeps the one
        // read while the panel was built, "user".
        QTest::addColumn<int>("level");

        QTest::newRow("cruise disables") << 0 << true << false << 0;
        QTest::newRow("user enables") << 1 << false << true << 1;
        QTest::newRow("admin enables") << 2 << false << true << 2;
        QTest::newRow("negative keeps enabled") << -1 << true << true << 1;
        QTest::newRow("negative keeps disabled") << -1 << false << false << 1;
        QTest::newRow("3 keeps disabled") << 3 << false << false << 3;
        QTest::newRow("3 keeps enabled") << 3 << true << true << 3;
    }

    void levelRule()
    {
        QFETCH(int, lockStatus);
        QFETCH(bool, enabledBefore);
        QFETCH(bool, enabledAfter);
        QFETCH(int, level);

        HeartBeat panel;
        panel.setEnabled(enabledBefore);
        SimControl::setLockStatus(lockStatus);
        // Made after construction, so only the tick's emission is counted. Exactly one is expected
        // even when the level is unchanged or the read failed.
        QSignalSpy spy(&panel, &HeartBeat::userLevelChanged);
        tick(panel);

        QCOMPARE(USER_LEVEL, level);
        QCOMPARE(panel.isEnabled(), enabledAfter);
        QCOMPARE(feedbackButton(panel)->isEnabled(), enabledAfter);
        QCOMPARE(resetButton(panel)->isEnabled(), enabledAfter);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), level);
    }

    void constructionReadsTheLevel()
    {
        // The constructor reads the lock status itself. USER_LEVEL is set to 0 first, so the 2
        // below can only come from that read.
        SimControl::setLockStatus(2);
        USER_LEVEL = 0;
        HeartBeat panel;
        QCOMPARE(USER_LEVEL, 2);
        QVERIFY(panel.isEnabled());
        SimControl::setLockStatus(0);
        HeartBeat atCruise;
        QCOMPARE(USER_LEVEL, 0);
        QVERIFY(!atCruise.isEnabled());
    }

    void lockStatusUnreadFromTheStartKeepsTheStartLevel()
    {
        // Every getLockStatus call fails with -1, including the one the constructor makes.
        SimControl::failCall("getLockStatus", -1);
        USER_LEVEL = USER_LEVEL_CRUISE;
        HeartBeat panel;
        // Cruise, the level the program starts at, and gated as cruise.
        QCOMPARE(USER_LEVEL, int(USER_LEVEL_CRUISE));
        QVERIFY(!panel.isEnabled());
        QVERIFY(noteLabel(panel)->text().contains("stays cruise"));
    }

    // The spy sees three emissions: two ticks plus a direct checkUserLevel call. All carry the
    // library's 1, overwriting the 2 a login left.
    void levelEmittedAtEveryTickAndOverwritesALogin()
    {
        SimControl::setLockStatus(1);
        HeartBeat panel;
        QSignalSpy spy(&panel, &HeartBeat::userLevelChanged);
        USER_LEVEL = 2;  // as a login may have left it
        tick(panel);
        tick(panel);
        panel.checkUserLevel();
        QCOMPARE(spy.count(), 3);
        for (const QList<QVariant>& args : spy)
            QCOMPARE(args.at(0).toInt(), 1);
        QCOMPARE(USER_LEVEL, 1);
    }

    // A click sends fbEnable=1 at once. The label, lamp and icon follow only the polled status, so
    // they change after refreshData and a tick, not after the click.
    void firstClickSwitchesTheFeedbackOn()
    {
        SimControl::setLockStatus(1);
        HeartBeat panel;
        QCOMPARE(SimControl::sent().fbEnable, uint8_t(0));

        QTest::mouseClick(feedbackButton(panel), Qt::LeftButton);
        QVERIFY(feedbackButton(panel)->isChecked());
        QCOMPARE(SimControl::sent().fbEnable, uint8_t(1));
        // Nothing changes until the device link has polled the new status.
        tick(panel);
        QCOMPARE(statusLabel(panel)->text(), QString("Feedback OFF"));

        // The link polls the simulator, which now reports the feedback as on.
        m_program->link->refreshData();
        tick(panel);
        QCOMPARE(statusLabel(panel)->text(), QString("Feedback ON"));
        QCOMPARE(lamp(panel)->offColor(), QLed::Green);
        QCOMPARE(feedbackButton(panel)->text(), QString("Disable Feedback"));
        QCOMPARE(iconImage(feedbackButton(panel)->icon()), standardImage(QStyle::SP_MediaStop));
    }

    void switchedOffElsewhereOneClickSwitchesOn()
    {
        SimControl::setLockStatus(1);
        HeartBeat panel;
        QTest::mouseClick(feedbackButton(panel), Qt::LeftButton);
        m_program->link->refreshData();
        tick(panel);
        QCOMPARE(statusLabel(panel)->text(), QString("Feedback ON"));

        // A scan switches the feedback off behind the panel's back.
        m_program->link->setFBenable(0);
        m_program->link->refreshData();
        tick(panel);
        QCOMPARE(statusLabel(panel)->text(), QString("Feedback OFF"));
        QCOMPARE(feedbackButton(panel)->text(), QString("Enable Feedback"));
        QVERIFY(!feedbackButton(panel)->isChecked());

        QTest::mouseClick(feedbackButton(panel), Qt::LeftButton);
        QCOMPARE(SimControl::sent().fbEnable, uint8_t(1));
        // Over the whole test, two sends of 1 (the two clicks) and one of 0 (the outside
        // switch-off).
        QCOMPARE(SimControl::callCount("setFBenable", 1), 2);
        QCOMPARE(SimControl::callCount("setFBenable", 0), 1);
    }

    // A click sends the opposite of what the status shown at construction implies. Status 0 sends
    // 1, and statuses 1 to 3 send 0.
    void clickDoesWhatTheLabelSays_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("sent");

        QTest::newRow("off: Enable switches on") << 0 << "Enable Feedback" << 1;
        QTest::newRow("out of ROC: Disable switches off") << 1 << "Disable Feedback" << 0;
        QTest::newRow("beam off: Disable switches off") << 2 << "Disable Feedback" << 0;
        QTest::newRow("on at start: Disable switches off") << 3 << "Disable Feedback" << 0;
    }

    void clickDoesWhatTheLabelSays()
    {
        QFETCH(int, status);
        QFETCH(QString, label);
        QFETCH(int, sent);

        SimControl::setLockStatus(1);
        // The status is already there when the panel is built (another client,
        // or a run before this one, left the loop as it is).
        pollStatus(status);
        // Built after the poll, so the constructor's first refresh already reflects the status.
        HeartBeat panel;
        QCOMPARE(feedbackButton(panel)->text(), label);
        QCOMPARE(feedbackButton(panel)->isChecked(), status != 0);

        QTest::mouseClick(feedbackButton(panel), Qt::LeftButton);
        QCOMPARE(SimControl::callCount("setFBenable"), 1);
        QCOMPARE(SimControl::callCount("setFBenable", sent), 1);
    }

    void failedSwitchIsSentAgainByTheNextClick()
    {
        SimControl::setLockStatus(1);
        HeartBeat panel;
        // setFBenable fails without a value given, and the simulator records no change to
        // fbEnable.
        SimControl::failCall("setFBenable");
        QTest::mouseClick(feedbackButton(panel), Qt::LeftButton);
        QCOMPARE(SimControl::sent().fbEnable, uint8_t(0));

        // The status still reads off, so the label still offers to switch on.
        SimControl::clearFailure("setFBenable");
        // The next click sends 1 again because the button follows the polled status, which is
        // still off, and not the failed click.
        m_program->link->refreshData();
        tick(panel);
        QCOMPARE(feedbackButton(panel)->text(), QString("Enable Feedback"));
        QVERIFY(!feedbackButton(panel)->isChecked());
        QTest::mouseClick(feedbackButton(panel), Qt::LeftButton);
        QCOMPARE(SimControl::callCount("setFBenable", 1), 2);
        QCOMPARE(SimControl::sent().fbEnable, uint8_t(1));
    }

    void resetButtonResetsTheController()
    {
        SimControl::setLockStatus(1);
        HeartBeat panel;
        QCOMPARE(SimControl::sent().ctrlResets, 0);
        QTest::mouseClick(resetButton(panel), Qt::LeftButton);
        // Each reset click adds one to the simulator's count of controller resets.
        QCOMPARE(SimControl::sent().ctrlResets, 1);
        // Nothing else is sent by a reset.
        QCOMPARE(SimControl::callCount("setFBenable"), 0);
    }

    void disabledAtCruiseIgnoresClicks()
    {
        SimControl::setLockStatus(0);
        HeartBeat panel;
        // At cruise the panel is disabled, so neither click reaches a handler.
        QTest::mouseClick(feedbackButton(panel), Qt::LeftButton);
        QTest::mouseClick(resetButton(panel), Qt::LeftButton);
        QCOMPARE(SimControl::callCount("setFBenable"), 0);
        QCOMPARE(SimControl::sent().ctrlResets, 0);
    }

    // ---- the outputs held by a tool --------------------------------------------

    void switchOnRefusedWhileAToolHoldsTheOutputs_data()
    {
        // Each tool that drives the outputs, by the name it takes them under.
        QTest::addColumn<QString>("tool");
        QTest::newRow("frequency sweep") << "Frequency Analysis Tool";
        QTest::newRow("step test") << "Step Response";
        QTest::newRow("rocking curve") << "Rocking Curve";
        QTest::newRow("raster scan") << "3D Rocking Curve";
        QTest::newRow("manual output control") << "Manual Output Control";
    }

    void switchOnRefusedWhileAToolHoldsTheOutputs()
    {
        QFETCH(QString, tool);
        SimControl::setLockStatus(1);
        // The panel is given the fixture's OutputOwner. The lease returned by take keeps the
        // outputs held until it is reset.
        HeartBeat panel(nullptr, &m_program->outputs);
        auto lease = m_program->outputs.take(tool);
        QVERIFY(lease);

        QTest::mouseClick(feedbackButton(panel), Qt::LeftButton);
        // Nothing sent, the button still offers what it offered, and the operator is told who holds them.
        QCOMPARE(SimControl::callCount("setFBenable"), 0);
        QCOMPARE(SimControl::sent().fbEnable, uint8_t(0));
        QVERIFY(!feedbackButton(panel)->isChecked());
        QCOMPARE(feedbackButton(panel)->text(), QString("Enable Feedback"));
        QCOMPARE(Prompts::shown().size(), 1);
        QCOMPARE(Prompts::shown().first().kind, Prompts::Kind::Warning);
        QCOMPARE(Prompts::shown().first().text, OutputOwner::busyText(tool));
        QVERIFY(Prompts::shown().first().text.contains(tool));

        // Once the tool has ended, the same click switches the feedback on.
        lease.reset();
        // Cleared so the check below sees only prompts raised by the second click.
        Prompts::clear();
        QTest::mouseClick(feedbackButton(panel), Qt::LeftButton);
        QCOMPARE(SimControl::callCount("setFBenable", 1), 1);
        QCOMPARE(SimControl::sent().fbEnable, uint8_t(1));
        QVERIFY(Prompts::shown().isEmpty());
    }

    void switchOffWorksWhileAToolHoldsTheOutputs()
    {
        SimControl::setLockStatus(1);
        // Switches the feedback on through the library before the panel exists; refreshData polls
        // it so the panel opens offering to disable.
        QVERIFY(::setFBenable(1) >= 0);
        m_program->link->refreshData();
        HeartBeat panel(nullptr, &m_program->outputs);
        QCOMPARE(feedbackButton(panel)->text(), QString("Disable Feedback"));
        auto lease = m_program->outputs.take(QStringLiteral("Manual Output Control"));
        QTest::mouseClick(feedbackButton(panel), Qt::LeftButton);
        // Switching off is not blocked by the lease and raises no prompt.
        QCOMPARE(SimControl::callCount("setFBenable", 0), 1);
        QCOMPARE(SimControl::sent().fbEnable, uint8_t(0));
        QVERIFY(Prompts::shown().isEmpty());
    }

    void panelSaysWhenTheFeedbackDoesNotDriveTheOutputs_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("holder");   // empty: none
        QTest::addColumn<int>("mux");          // -1: the poll cannot read it
        QTest::addColumn<QString>("note");     // a part of the note; empty: no note

        // The note stays empty when the status is off, or when the multiplexer reads 1 and no tool
        // holds the outputs. A holder is named even with the multiplexer at 0. An unreadable
        // multiplexer with no holder gives no note.
        QTest::newRow("on, on the outputs: no note") << 3 << "" << 1 << "";
        QTest::newRow("on, manual control holds them") << 3 << "Manual Output Control" << 0
                                                       << "Manual Output Control holds them";
        QTest::newRow("on, the sweep holds them") << 3 << "Frequency Analysis Tool" << 1
                                                  << "Frequency Analysis Tool holds them";
        QTest::newRow("on, switched away with no tool") << 3 << "" << 0 << "output multiplexer 0";
        QTest::newRow("out of ROC, a scan holds them") << 1 << "Rocking Curve" << 0 << "Rocking Curve holds them";
        QTest::newRow("beam off, switched away") << 2 << "" << 0 << "output multiplexer 0";
        QTest::newRow("off, held: nothing acts, no note") << 0 << "Step Response" << 0 << "";
        QTest::newRow("on, multiplexer not read, no tool: no claim") << 3 << "" << -1 << "";
    }

    void panelSaysWhenTheFeedbackDoesNotDriveTheOutputs()
    {
        QFETCH(int, status);
        QFETCH(QString, holder);
        QFETCH(int, mux);
        QFETCH(QString, note);
        SimControl::setLockStatus(1);
        // The multiplexer is set through the library, or its read is made to fail for the -1 rows.
        if (mux >= 0)
            QVERIFY(::setOutputMux(uint8_t(mux)) >= 0);
        else
            SimControl::failCall("getOutputMux");
        pollStatus(status);
        HeartBeat panel(nullptr, &m_program->outputs);
        std::unique_ptr<OutputLease> lease;
        if (!holder.isEmpty())
            lease = m_program->outputs.take(holder);
        tick(panel);

        QCOMPARE(noteLabel(panel)->text().isEmpty(), note.isEmpty());
        QVERIFY2(noteLabel(panel)->text().contains(note), qPrintable(noteLabel(panel)->text()));
        // Given back: said at once, not at the next tick.
        lease.reset();
        // With the multiplexer at 0 the note can remain after the lease ends, so emptiness is
        // checked only for the other rows.
        if (mux != 0)
            QVERIFY(noteLabel(panel)->text().isEmpty());
    }

    // ---- failed reads --------------------------------------------------------

    void failedStatusPollKeepsTheLastStatus_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("buttonText");
        QTest::newRow("on before") << 3 << "Feedback ON" << "Disable Feedback";
        QTest::newRow("off before") << 0 << "Feedback OFF" << "Enable Feedback";
    }

    void failedStatusPollKeepsTheLastStatus()
    {
        QFETCH(int, before);
        QFETCH(QString, text);
        QFETCH(QString, buttonText);
        // Captures log messages so the warnings about failed reads can be counted.
        LogCapture::install();
        SimControl::setLockStatus(1);
        pollStatus(before);
        HeartBeat panel;
        QCOMPARE(statusLabel(panel)->text(), text);
        QVERIFY(noteLabel(panel)->text().isEmpty());

        SimControl::failCall("getPIDstatus", -1);
        for (int poll = 0; poll < 3; ++poll) {
            m_program->link->refreshData();
            tick(panel);
        }
        // The last status read, said to be old; never a status of its own.
        QCOMPARE(m_program->link->pidStatusReading().status, before);
        // The stored reading keeps the last status but is no longer marked current.
        QVERIFY(!m_program->link->pidStatusReading().current());
        QCOMPARE(statusLabel(panel)->text(), text);
        QCOMPARE(feedbackButton(panel)->text(), buttonText);
        QVERIFY(!noteLabel(panel)->text().isEmpty() && noteLabel(panel)->isVisibleTo(&panel));
        QVERIFY2(noteLabel(panel)->text().contains("Not current"), qPrintable(noteLabel(panel)->text()));
        // Three failed polls in a row give a single warning. QTRY waits for the log message to
        // arrive.
        QTRY_COMPARE(warningsAbout("getPIDstatus()"), 1);

        // Read again: current, no note, and the next run of failures is told again.
        SimControl::clearFailure("getPIDstatus");
        // Flips the feedback state so the recovered read is visibly a new status.
        QVERIFY(::setFBenable(before == 0 ? 1 : 0) >= 0);
        m_program->link->refreshData();
        tick(panel);
        QVERIFY(m_program->link->pidStatusReading().current());
        QCOMPARE(statusLabel(panel)->text(), QString(before == 0 ? "Feedback ON" : "Feedback OFF"));
        QVERIFY(noteLabel(panel)->text().isEmpty());
        SimControl::failCall("getPIDstatus", -1);
        m_program->link->refreshData();
        // A new run of failures after a good read warns again, so the count reaches 2.
        QTRY_COMPARE(warningsAbout("getPIDstatus()"), 2);
    }

    void statusNeverReadIsNotShownAsOne()
    {
        // Rebuilt without the refreshed option, so no status has been read before this failing
        // poll.
        m_program.emplace(ProgramFixture::Options().noConfig());
        SimControl::setLockStatus(1);
        SimControl::failCall("getPIDstatus", -1);
        m_program->link->refreshData();
        HeartBeat panel;
        QCOMPARE(statusLabel(panel)->text(), QString("No status read"));
        QCOMPARE(lamp(panel)->offColor(), QLed::Grey);
        QVERIFY(noteLabel(panel)->text().contains("No feedback status has been read"));

        SimControl::clearFailure("getPIDstatus");
        m_program->link->refreshData();
        tick(panel);
        QCOMPARE(statusLabel(panel)->text(), QString("Feedback OFF"));
        QVERIFY(noteLabel(panel)->text().isEmpty());
    }

    void failedLockStatusKeepsTheLevel_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("admin stays admin") << 2 << "admin" << true;
        QTest::newRow("cruise stays cruise") << 0 << "cruise" << false;
    }

    void failedLockStatusKeepsTheLevel()
    {
        QFETCH(int, before);
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        LogCapture::install();
        SimControl::setLockStatus(before);
        HeartBeat panel;
        QSignalSpy spy(&panel, &HeartBeat::userLevelChanged);

        // From here the lock status read fails. The level read at construction stays in force, and
        // the note names it.
        SimControl::failCall("getLockStatus", -1);
        tick(panel);
        tick(panel);
        QCOMPARE(USER_LEVEL, before);
        QCOMPARE(panel.isEnabled(), enabled);
        // Still emitted at every tick, with the level in force.
        QCOMPARE(spy.count(), 2);
        for (const QList<QVariant>& args : spy)
            QCOMPARE(args.at(0).toInt(), before);
        QVERIFY2(noteLabel(panel)->text().contains("User level not current"), qPrintable(noteLabel(panel)->text()));
        QVERIFY(noteLabel(panel)->text().contains("stays " + name));
        QTRY_COMPARE(warningsAbout("getLockStatus()"), 1);

        SimControl::clearFailure("getLockStatus");
        // Once the read succeeds, the next tick takes level 1, enables the panel and clears the
        // note.
        SimControl::setLockStatus(1);
        tick(panel);
        QCOMPARE(USER_LEVEL, 1);
        QVERIFY(panel.isEnabled());
        QCOMPARE(spy.last().at(0).toInt(), 1);
        QVERIFY(noteLabel(panel)->text().isEmpty());
    }

    void refusedLoginThenFailedLockStatusKeepsTheLevelRead()
    {
        SimControl::setLockStatus(1);
        HeartBeat panel;
        tick(panel);
        QSignalSpy spy(&panel, &HeartBeat::userLevelChanged);
        // What a refused login leaves behind: the library's failure as the level.
        USER_LEVEL = -1;
        SimControl::failCall("getLockStatus", -1);
        // With the read failing, the tick restores 1, the level last read from the library, and
        // never emits -1.
        tick(panel);
        QCOMPARE(USER_LEVEL, 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toInt(), 1);
        QVERIFY(panel.isEnabled());
        SimControl::clearFailure("getLockStatus");
    }

private:
    // Counts captured warnings that begin with the given call name.
    static int warningsAbout(const QString& call)
    {
        int count = 0;
        for (const QString& line : LogCapture::messagesAt(QsLogging::Warn))
            count += line.startsWith(call) ? 1 : 0;
        return count;
    }

    void pollStatus(int status)
    {
        // The value given to failCall is what getPIDstatus returns, used here as a status. The
        // comparison confirms the link stored it.
        SimControl::failCall("getPIDstatus", status);
        m_program->link->refreshData();
        QCOMPARE(m_program->link->pidStatus(), status);
    }
    // Calls the timer's slot by name, so a test does not wait a second per refresh. The check
    // fails if the slot is renamed.
    static void tick(HeartBeat& panel) { QVERIFY(QMetaObject::invokeMethod(&panel, "refreshFields")); }
    // The lookups below rely on object names set by the form and return null if a widget is
    // renamed.
    static QLed* lamp(HeartBeat& panel) { return panel.findChild<QLed*>("heartbeatLed"); }
    static QLabel* statusLabel(HeartBeat& panel) { return panel.findChild<QLabel*>("heartbeatLabel"); }
    static QLabel* noteLabel(HeartBeat& panel) { return panel.findChild<QLabel*>("heartbeatNote"); }
    static QPushButton* feedbackButton(HeartBeat& panel) { return panel.findChild<QPushButton*>("buttonFdbk"); }
    static QPushButton* resetButton(HeartBeat& panel) { return panel.findChild<QPushButton*>("resetPIDbutton"); }

    // Held in an optional so init can build, and cleanup destroy, one fixture per test.
    std::optional<ProgramFixture> m_program;
};

QTEST_MAIN(TestHeartBeat)
#include "tst_heartbeat.moc"

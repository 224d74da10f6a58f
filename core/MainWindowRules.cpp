/*
 * Reads the build number into the window title, decides from the controller's software version
 * whether display settings apply, and picks the display rate the window starts with. startRate
 * carries that decision: an empty version gives the fixed rate with a problem; a version at or
 * before FIXED_RATE_SW_VERSION keeps the fixed rate silently; any later version calls readRate and
 * compares its answer with what displayRateFrom would use.
 */
#include "MainWindowRules.h"

#include <QFile>
#include <QTextStream>

#include "MailboxComm.h"
#include "Prompts.h"

namespace MainWindowRules {

QString readBuildNumber(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // On failure the reason is shown and the build number is empty, so the title ends in a
        // bare ".".
        Prompts::information(nullptr, "error", file.errorString(), QMessageBox::Ok);
        return QString();
    }
    QTextStream in(&file);
    // Only the first line counts; an empty file also gives an empty string.
    return in.readLine();
}

QString windowTitle(const QString& buildNumber)
{
    return QString(TITLE_PREFIX) + VERSION + "." + buildNumber;
}

bool displaySettingsAvailable(const QString& swVersion)
{
    return QString::compare(swVersion, FIXED_RATE_SW_VERSION, Qt::CaseSensitive) > 0;
}

int displayRateFrom(double hardwareRate)
{
    // When usableRate gives no value, the fixed 1000 Hz stands.
    return MailboxComm::usableRate(hardwareRate).value_or(FIXED_DISPLAY_RATE);
}

StartRate startRate(const QString& swVersion, const std::function<bool(double&)>& readRate)
{
    StartRate start;
    // No version read is no version: nothing is decided from it, and the
    // operator learns what that costs.
    if (swVersion.isEmpty()) {
        start.problem = QStringLiteral("The controller's versions could not be read (getSystemVersion failed): "
                                       "Display Settings and the BPM offsets are not offered, and the display "
                                       "rate is taken as %1 Hz.")
                            .arg(FIXED_DISPLAY_RATE);
        return start;
    }
    // Old controllers: hz stays 1000, rateKnown true and problem empty, so the operator gets no
    // note.
    if (!displaySettingsAvailable(swVersion))
        return start;

    start.displaySettingsShown = true;
    double hz = 0.0;
    if (!readRate(hz)) {
        start.rateKnown = false;
        start.problem = QStringLiteral("the controller's display rate could not be read at start (getDisplayFreq "
                                       "failed)");
        return start;
    }
    start.hz = displayRateFrom(hz);
    // A rate that had to be replaced counts as unknown: a read of 0 that yields 1000 gives 1000 !=
    // 0, so rateKnown is false while hz still holds 1000.
    if (double(start.hz) != hz) {
        start.rateKnown = false;
        start.problem = QStringLiteral("the controller reported a display rate of %1 Hz at start, which no time "
                                       "axis can use")
                            .arg(hz);
    }
    return start;
}

QString unknownRateNote(const QString& reason)
{
    return QStringLiteral("Display rate unknown: %1. The time graphs show record numbers instead of times, and no "
                          "spectrum is computed, until the rate is read again (Settings \u203a Display Settings).")
        .arg(reason);
}

QString titleWhilePaused(const QString& title, bool paused)
{
    // Called with the stored title each time, so the mark is never added twice.
    return paused ? title + QStringLiteral(" [display paused]") : title;
}

QString pausedNote(const QString& since)
{
    return QStringLiteral("Display paused since %1: the graphs are not live. Untick Pause in "
                          "Settings \u203a Display Settings to resume.")
        .arg(since);
}

}  // namespace MainWindowRules

/*
 * Wraps the controller's hardware library for the rest of the program. A poll on the device thread
 * reads the SFP table, the BPM statistics, the feedback status and the output multiplexer once a
 * second into caches, and the getters copy those caches out under m_cacheLock. Thin wrappers pass
 * commands straight through checked(), which logs any negative result. The thread wiring runs in a
 * fixed order: attachThread ties the thread's start to a first refreshData, doSetupOnNewThread
 * starts the timer, and when the thread finishes, stopPolling drops the timer and hands the object
 * to the application thread. The display-rate calls also keep SAMP_FREQ, the known rate and the
 * time of the last rate change in step.
 */
#include "MailboxComm.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>

#include "MeasurementClock.h"
#include "QsLog.h"
#include "VornLibrary.h"

namespace {
// The failure test every wrapper shares.
int checked(int result, const char* failureText)
{
    // Any negative library result counts as a failure; zero and positive results pass through
    // untouched, so each wrapper returns exactly what the library gave.
    if (result < 0)
        QLOG_WARN() << failureText;
    return result;
}
}  // namespace

MailboxComm::MailboxComm(QObject* parent)
    : QObject(parent)
    , m_clock(&MeasurementClock::system())
{
    // m_sfp and m_stats are zeroed here, so a getter called before the first poll returns zeros.
    std::memset(m_sfp, 0, sizeof m_sfp);
    std::memset(&m_stats, 0, sizeof m_stats);
}

void MailboxComm::attachThread(QThread* thread)
{
    m_thread = thread;
    // Each start of the thread triggers one refreshData, so the caches fill before any timer is
    // set up.
    connect(thread, &QThread::started, this, &MailboxComm::refreshData);
    // Emitting finished both ends the thread's event loop and schedules this object's deletion.
    connect(this, &MailboxComm::finished, thread, &QThread::quit);
    connect(this, &MailboxComm::finished, this, &MailboxComm::deleteLater);
    // Direct: finished is emitted on the device thread itself, the only thread
    // that may stop the poll timer.
    connect(thread, &QThread::finished, this, &MailboxComm::stopPolling, Qt::DirectConnection);
}

void MailboxComm::doSetupOnNewThread()
{
    // The timer is created in this slot rather than in the constructor, so it belongs to the
    // thread the slot runs on; only that thread may start or stop it.
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &MailboxComm::refreshData);
    // At 1000 ms the caches are at most about a second old while the thread runs.
    m_pollTimer->start(1000);
    // The SFP table is read at once, ahead of the first timer tick.
    refreshSFPinfo();
}

void MailboxComm::stopPolling()
{
    // The timer and moveToThread may only be touched from the object's own thread; a call from any
    // other thread returns without effect.
    if (thread() != QThread::currentThread())
        return;
    delete m_pollTimer;
    m_pollTimer = nullptr;
    // Without an application instance the object stays where it is.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

void MailboxComm::refreshData()
{
    refreshSFPinfo();

    BpmStats stats;
    std::memset(&stats, 0, sizeof stats);
    {
        // The library writes into the cache itself; a failed call leaves what it wrote.
        QMutexLocker lock(&m_cacheLock);
        // The library call below works on this copy outside the lock; holding the lock through the
        // hardware calls would stall every getter for their whole duration.
        stats = m_stats;
    }
    const bool statsFailed = getBPMStats(stats.value) < 0;
    const PID_Status_Type status = getPIDstatus();
    uint8_t mux = 0;
    // ::getOutputMux bypasses the member wrapper, whose checked() would log every failed poll;
    // this poll logs only the first failure of a run.
    const bool muxRead = ::getOutputMux(&mux) >= 0;

    // All three results go into the caches in one locked step, so a reader sees stats, status and
    // mux from the same poll.
    QMutexLocker lock(&m_cacheLock);
    // Each failure is told once for a run of failed polls, not every second.
    if (statsFailed && !m_statsFailed)
        QLOG_WARN() << "getBPMStats() failed: the statistics are not shown until a poll reads them";
    // The block is stored whether or not the read succeeded; m_statsFailed is what tells a reader
    // not to trust it.
    m_stats = stats;
    m_statsFailed = statsFailed;

    // A failed poll is no status: the one read before stays, marked as not current.
    if (status < 0) {
        if (!m_pidStatusFailing)
            QLOG_WARN() << "getPIDstatus() failed: the feedback status shown is the last one read, until a poll "
                           "reads it again";
        // Example: a poll reads status S, the next two fail, then one reads S again. The first
        // failure warns and the second is silent. pidStatus() gives PID_STATUS_UNKNOWN for both
        // failed polls while m_pidStatus still holds S, and the success after them logs the
        // recovery.
        m_pidStatusFailing = true;
    } else {
        if (m_pidStatusFailing)
            QLOG_INFO() << "getPIDstatus() answers again: the feedback status is current";
        m_pidStatusFailing = false;
        m_pidStatus = status;
        // m_pidStatusRead is only ever set, never cleared, so pidStatusReading can tell "never
        // read" apart from "read, now failing".
        m_pidStatusRead = true;
    }

    if (!muxRead) {
        if (!m_outputMuxFailing)
            QLOG_WARN() << "getOutputMux() failed: whether the feedback drives the outputs is not known until a "
                           "poll reads it";
        m_outputMuxFailing = true;
        // Unlike the status, a failed mux read keeps no old value: -1 replaces it, and the
        // recovery is not logged.
        m_outputMux = -1;
    } else {
        m_outputMuxFailing = false;
        m_outputMux = mux;
    }
}

void MailboxComm::refreshSFPinfo()
{
    SfpInfo table[4];
    // Ports whose read fails stay all zero in this local table.
    std::memset(table, 0, sizeof table);

    for (int port = 0; port < 4; ++port) {
        uint16_t id = 0;
        uint32_t hwVersion = 0, version = 0, serial = 0;
        if (getSFPinfo(port, &id, &hwVersion, &version, &serial) >= 0) {
            table[port].id = id;
            table[port].hwVersion = hwVersion;
            table[port].version = version;
            table[port].serial = serial;
        } else {
            QLOG_WARN() << "getSFPinfo(" << port << ") failed";
        }
    }

    bool boxPresent = false;
    for (const SfpInfo& entry : table) {
        if (sfpDeviceType(entry.id) == SFP_TYPE_KELPO)
            boxPresent = true;
    }
    // The acquisition type is the Kelpo type when any of the four ports carries one, and Zentrim
    // otherwise. The mask adds 1 for port 0 and 2 for port 1 when that port holds the acquisition
    // type. Example: no Kelpo and a Zentrim on port 0 only gives 1; Zentrims on both ports give 3.
    const uint8_t acquisitionType = boxPresent ? SFP_TYPE_KELPO : SFP_TYPE_ZENTRIM;
    const int newMask = (sfpDeviceType(table[0].id) == acquisitionType ? 1 : 0) +
                        (sfpDeviceType(table[1].id) == acquisitionType ? 2 : 0);

    int oldMask;
    int oldBox;
    {
        // The table is copied and the old values are taken under the lock, and the lock is
        // released before any signal goes out, so a receiver that calls a getter directly does not
        // block on this same lock.
        QMutexLocker lock(&m_cacheLock);
        std::memcpy(m_sfp, table, sizeof table);
        oldMask = m_zentrimMask;
        oldBox = m_kelpoPresent;
    }

    // oldBox starts at 0, so a first poll that finds a Kelpo counts as a change and one that finds
    // none does not.
    if (int(boxPresent) != oldBox) {
        QLOG_DEBUG() << "Kelpo change detected";
        // m_zentrimMask still holds the old mask until the end of this method, so a receiver
        // should take the mask from the argument.
        emit nrZentrimsChanged(newMask);
        {
            QMutexLocker lock(&m_cacheLock);
            m_kelpoPresent = boxPresent ? 1 : 0;
        }
        PID_BASE_FREQ = 5000;
    }

    // oldMask starts at 0, so the first poll emits here whenever it finds an acquisition device on
    // port 0 or 1. When both the box and the mask change, the signal goes out twice in one poll.
    if (newMask != oldMask) {
        QLOG_DEBUG() << "Number of acquisition devices changed";
        // The selector globals go in as start values, and whatever the library leaves in them is
        // written back.
        int x = BPM_SEL_X, y = BPM_SEL_Y, i0 = BPM_SEL_I0;
        getBPMselector(&x, &y, &i0);
        BPM_SEL_X = x;
        BPM_SEL_Y = y;
        BPM_SEL_I0 = i0;
        emit nrZentrimsChanged(newMask);
    }

    QMutexLocker lock(&m_cacheLock);
    // The mask is stored last, after both emissions.
    m_zentrimMask = newMask;
}

std::array<SfpInfo, 4> MailboxComm::sfpInfo() const
{
    QMutexLocker lock(&m_cacheLock);
    std::array<SfpInfo, 4> copy;
    // The copy lets the caller keep and read the table on any thread.
    std::memcpy(copy.data(), m_sfp, sizeof m_sfp);
    return copy;
}

int MailboxComm::zentrimMask() const
{
    QMutexLocker lock(&m_cacheLock);
    return m_zentrimMask;
}

BpmStats MailboxComm::bpmStats() const
{
    QMutexLocker lock(&m_cacheLock);
    return m_stats;
}

bool MailboxComm::bpmStatsFailed() const
{
    QMutexLocker lock(&m_cacheLock);
    return m_statsFailed;
}

PID_Status_Type MailboxComm::pidStatus() const
{
    QMutexLocker lock(&m_cacheLock);
    return m_pidStatusFailing ? PID_STATUS_UNKNOWN : m_pidStatus;
}

PidStatusReading MailboxComm::pidStatusReading() const
{
    QMutexLocker lock(&m_cacheLock);
    PidStatusReading reading;
    reading.status = m_pidStatus;
    reading.read = m_pidStatusRead;
    reading.failing = m_pidStatusFailing;
    return reading;
}

int MailboxComm::outputMuxPolled() const
{
    QMutexLocker lock(&m_cacheLock);
    return m_outputMux;
}

void MailboxComm::setClock(MeasurementClock& clock)
{
    QMutexLocker lock(&m_cacheLock);
    // The clock is only borrowed: it must outlive this object or be replaced first. It is set
    // under the lock because the rate methods read it there.
    m_clock = &clock;
}

std::optional<long long> MailboxComm::microsecondsSinceRateChange() const
{
    QMutexLocker lock(&m_cacheLock);
    if (!m_rateChangedAt)
        return std::nullopt;
    // Clamped at zero, so a clock that reads earlier than the stamp, such as a stepped test clock,
    // gives 0 rather than a negative span.
    return std::max(0LL, m_clock->nowMicroseconds() - *m_rateChangedAt);
}

void MailboxComm::noteRateLocked(int knownHz, bool changed)
{
    // Only a change moves the timestamp; the known rate is overwritten on every call, -1 included.
    if (changed)
        m_rateChangedAt = m_clock->nowMicroseconds();
    m_knownRate = knownHz;
}

void MailboxComm::announceZentrims()
{
    // zentrimMask() takes and releases the lock before the emission, which runs on the caller's
    // thread.
    emit nrZentrimsChanged(zentrimMask());
}

int MailboxComm::setCtrlReset() { return checked(::setCtrlReset(), "setCtrlReset() failed"); }

int MailboxComm::setPIDconf(int8_t code) { return checked(::setPIDconf(code), "setPIDconf() failed"); }

RegulationCode MailboxComm::getPIDconf(int* result)
{
    uint8_t code = 0;
    const int called = checked(::getPIDconf(&code), "getPIDconf() failed");
    if (result)
        *result = called;
    // The byte starts at 0 and is cast whatever the result; a caller that cares passes result and
    // checks it for a negative value.
    return static_cast<RegulationCode>(code);
}

int MailboxComm::setFBenable(uint8_t on) { return checked(::setFBenable(on), "setFBenable() failed"); }

int MailboxComm::setWindAvg(int channel, int divider)
{
    return checked(::setWindAvg(channel, divider), "setWindAvg() failed");
}

int MailboxComm::setPIDparams(int8_t channel, double kp, double ki, double kd, double emin, double imax,
                              double omin, double omax, double ogain)
{
    return checked(::setPIDparams(channel, kp, ki, kd, emin, imax, omin, omax, ogain), "setPIDparams() failed");
}

int MailboxComm::setOffset(double x, double y, double i0)
{
    return checked(::setOffset(x, y, i0), "setOffset() failed");
}

// Axis numbers for the library are 0 for X, 1 for Y and 2 for i0; getSetpoint uses the same
// numbers.
int MailboxComm::setSetpointX(double x) { return checked(::setSetpoint2(0, x), "setSetpoint(X) failed"); }

int MailboxComm::setSetpointY(double y) { return checked(::setSetpoint2(1, y), "setSetpoint(Y) failed"); }

int MailboxComm::setSetpointXY(double x, double y)
{
    // Y is sent only after X succeeded. A failed X returns its code and leaves Y untouched, while
    // a failed Y leaves the new X in place.
    const int result = setSetpointX(x);
    if (result < 0)
        return result;
    return setSetpointY(y);
}

int MailboxComm::setSetpoint(double x, double y, double i0)
{
    const int result = setSetpointXY(x, y);
    if (result < 0)
        return result;
    // i0 likewise goes only after both X and Y were accepted.
    return checked(::setSetpoint2(2, i0), "setSetpoint(i0) failed");
}

int MailboxComm::getSetpoint(double* x, double* y, double* i0)
{
    // A null destination is skipped: the scatter asks for X and Y only.
    struct Axis { double* value; const char* failure; };
    const Axis axes[3] = {{x, "getSetpoint(X) failed"}, {y, "getSetpoint(Y) failed"}, {i0, "getSetpoint(i0) failed"}};
    // The loop index doubles as the library's axis number. Example: with x and y given and i0 null
    // there are two calls, for axes 0 and 1, and 0 is returned if both succeed. A failure on X
    // returns at once, leaving y unwritten.
    for (int axis = 0; axis < 3; ++axis) {
        if (!axes[axis].value)
            continue;
        const int result = checked(::getSetpoint2(axis, axes[axis].value), axes[axis].failure);
        if (result < 0)
            return result;
    }
    return 0;
}

int MailboxComm::setROClimits(int index, double low, double high)
{
    return checked(::setROClimits(index, low, high), "setROClimits() failed");
}

int MailboxComm::setROCenable(uint8_t bpm1X, uint8_t bpm1Y, uint8_t bpm1BeamOff, uint8_t bpm2X, uint8_t bpm2Y,
                              uint8_t bpm2BeamOff)
{
    return checked(::setROCenable(bpm1X, bpm1Y, bpm1BeamOff, bpm2X, bpm2Y, bpm2BeamOff), "setROCenable() failed");
}

int MailboxComm::getROCenable(uint8_t* bpm1X, uint8_t* bpm1Y, uint8_t* bpm1BeamOff, uint8_t* bpm2X,
                              uint8_t* bpm2Y, uint8_t* bpm2BeamOff)
{
    return checked(::getROCenable(bpm1X, bpm1Y, bpm1BeamOff, bpm2X, bpm2Y, bpm2BeamOff), "getROCenable() failed");
}

int MailboxComm::setBPMscale(int bpm, double x, double y)
{
    return checked(::setBPMscale(bpm, x, y), "setBPMscale() failed");
}

int MailboxComm::setBPMoffset(int bpm, double x, double y)
{
    return checked(::setBPMoffset(bpm, x, y), "setBPMoffset() failed");
}

int MailboxComm::setBPMorient(uint8_t orient, uint8_t bpm)
{
    // The library takes the BPM first, so the arguments are reordered here; setCrossBar below does
    // the same.
    return checked(::setBPMorient(bpm, orient), "setBPMorient() failed");
}

int MailboxComm::setCrossBar(uint8_t top, uint8_t right, uint8_t bottom, uint8_t left, uint8_t bpm)
{
    return checked(::setCrossBar(bpm, top, right, bottom, left), "setCrossBar() failed");
}

int MailboxComm::getBPMselector(int* x, int* y, int* i0)
{
    return checked(::getBPMselector(x, y, i0), "getBPMselector() failed");
}

int MailboxComm::setBPMselector(int x, int y, int i0)
{
    return checked(::setBPMselector(x, y, i0), "setBPMselector() failed");
}

int MailboxComm::setPIDoutSel(uint8_t x, uint8_t y, uint8_t i0)
{
    return checked(::setPIDoutSel(x, y, i0), "setPIDoutSel() failed");
}

int MailboxComm::getPIDoutSel(uint8_t* x, uint8_t* y, uint8_t* i0)
{
    return checked(::getPIDoutSel(x, y, i0), "getPIDoutSel() failed");
}

int MailboxComm::setDisplayFreq(uint8_t filter)
{
    // Sends whatever rate loadSampFreq holds, so a caller stores SAMP_FREQ first, as
    // setDisplayRate does.
    const int hz = loadSampFreq();
    const int result = checked(::setDisplayFreq(hz, filter), "setDisplayFreq() failed");
    // Timed once the call is back: the records counted as new are then never
    // older than the change. A failed call may have changed the rate all the same.
    QMutexLocker lock(&m_cacheLock);
    // Example: with 1000 Hz known, a successful set of 1000 stamps nothing, and a successful set
    // of 5000 stamps the change and records 5000. A failure stamps the change and leaves the rate
    // unknown (-1).
    if (result < 0)
        noteRateLocked(-1, true);
    else
        noteRateLocked(hz, hz != m_knownRate);
    return result;
}

double MailboxComm::getDisplayFreq(bool* filter, bool* ok)
{
    int hz = 0;
    uint8_t filterByte = 0;
    const int called = checked(::getDisplayFreq(&hz, &filterByte), "getDisplayFreq() failed");
    if (ok)
        *ok = called >= 0;
    if (filter)
        *filter = filterByte != 0;
    if (called >= 0) {
        // Another rate than the one last known: changed behind the link's back,
        // at some time before now.
        QMutexLocker lock(&m_cacheLock);
        // With no known rate (at start, or after a failed set), a read only records the rate; a
        // failed set has already stamped its change. Example: with 1000 Hz known, a read that
        // finds 2000 stamps now and records 2000.
        noteRateLocked(hz, m_knownRate >= 0 && hz != m_knownRate);
    }
    // hz starts at 0 and is returned even after a failure; only ok tells the two apart.
    return hz;
}

int MailboxComm::setDisplayRate(int hz, uint8_t filter)
{
    // The wrapper sends SAMP_FREQ.
    storeSampFreq(hz);
    // This call sends the rate stored just above.
    const int result = setDisplayFreq(filter);
    // Set or refused, the controller says which rate its records are taken at.
    QString unread;
    // The rate is read back whether or not the set succeeded. On a good read, SAMP_FREQ takes the
    // reported rate and the rate counts as known. Otherwise SAMP_FREQ keeps hz and the reason
    // joins both halves; for a refused 2000 Hz with a failed read it says the controller refused
    // 2000 Hz and the rate could not be read back.
    if (!takeDisplayRate(nullptr, unread))
        markDisplayRateUnknown(result < 0 ? tr("the controller refused %1 Hz (setDisplayFreq failed), and %2")
                                                .arg(hz)
                                                .arg(unread)
                                          : tr("%1 Hz was set, but %2").arg(hz).arg(unread));
    return result;
}

bool MailboxComm::readDisplayRate(bool* filter)
{
    QString unread;
    // The reason is dropped, so a failed read here leaves the known flag and the problem text as
    // they were.
    return takeDisplayRate(filter, unread);
}

bool MailboxComm::takeDisplayRate(bool* filter, QString& unread)
{
    bool read = false;
    // A successful read also updates the known rate and the change stamp, even when the value is
    // then rejected as unusable.
    const double reported = getDisplayFreq(filter, &read);
    const std::optional<int> hz = usableRate(reported);
    if (!read || !hz) {
        unread = read ? tr("the controller reported a rate of %1 Hz, which no time axis can use").arg(reported)
                      : tr("its rate could not be read back (getDisplayFreq failed)");
        return false;
    }
    // Only a usable rate reaches SAMP_FREQ, as whole Hz; success also clears any earlier problem
    // text.
    storeSampFreq(*hz);
    QMutexLocker lock(&m_cacheLock);
    m_displayRateKnown = true;
    m_displayRateProblem.clear();
    return true;
}

bool MailboxComm::displayRateKnown() const
{
    QMutexLocker lock(&m_cacheLock);
    return m_displayRateKnown;
}

QString MailboxComm::displayRateProblem() const
{
    QMutexLocker lock(&m_cacheLock);
    return m_displayRateProblem;
}

void MailboxComm::markDisplayRateUnknown(const QString& reason)
{
    // Logged before the lock is taken.
    QLOG_WARN() << "Display rate unknown:" << reason;
    QMutexLocker lock(&m_cacheLock);
    m_displayRateKnown = false;
    m_displayRateProblem = reason;
}

std::optional<int> MailboxComm::usableRate(double reportedHz)
{
    // Written as !(>= 1.0) so that NaN is rejected too. Examples: 0.5 gives none, 1000.0 gives
    // 1000, and 1000.7 is cut to 1000.
    if (!(reportedHz >= 1.0) || reportedHz > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(reportedHz);
}

int MailboxComm::setOutputMux(uint8_t value)
{
    // Logs the byte it tried instead of going through checked.
    const int result = ::setOutputMux(value);
    if (result < 0)
        QLOG_WARN() << "setOutputMux(" << int(value) << ") failed";
    return result;
}

uint8_t MailboxComm::getOutputMux(bool* ok)
{
    uint8_t value = 0;
    // The value starts at 0 and is returned even after a failure; only ok tells the two apart.
    const int result = checked(::getOutputMux(&value), "getOutputMux() failed");
    if (ok)
        *ok = result >= 0;
    return value;
}

int MailboxComm::zentrimSetRange(int range, uint8_t device)
{
    return checked(::zentrimSetRange(range, device), "zentrimSetRange() failed");
}

int MailboxComm::zentrimHVSetVoltage(uint8_t device, float volts)
{
    return checked(::zentrimHVSetVoltage(device, volts), "zentrimHVSetVoltage() failed");
}

int MailboxComm::zentrimHVenable(int on, uint8_t device)
{
    return checked(::zentrimHVenable(on, device), "zentrimHVenable() failed");
}

int MailboxComm::getSystemVersion(QString* hw, QString* sw, QString* pid)
{
    uint32_t timestamp = 0, swWord = 0, pidWord = 0;
    const int result = checked(::getSystemVersion(&timestamp, &swWord, &pidWord), "getSystemVersion() failed");
    const bool read = result >= 0;
    if (hw)
        *hw = read ? QString::number(timestamp) : QString();
    if (sw)
        *sw = read ? formatVersion(swWord) : QString();
    if (pid)
        *pid = read ? formatVersion(pidWord) : QString();
    return result;
}

QString MailboxComm::formatVersion(uint32_t word)
{
    // The bytes are taken least significant first. Example: 0x02000001 gives 1, 0, 0 and 2,
    // printed as "1.0.02", with no dot between the last two bytes.
    const unsigned b0 = word & 0xff, b1 = (word >> 8) & 0xff, b2 = (word >> 16) & 0xff, b3 = word >> 24;
    return QStringLiteral("%1.%2.%3%4").arg(b0).arg(b1).arg(b2).arg(b3);
}

/*
 * Gives the outputs to one tool at a time. take builds a lease and keeps a raw pointer to it while
 * the caller owns the lease. When the lease is destroyed it calls release, which clears that
 * pointer and emits heldChanged(false). If the owner is destroyed first, it detaches the lease so
 * the lease never calls back into it. requestStop reaches the holder only through the stop
 * function stored in the lease.
 */
#include "OutputOwner.h"

#include "Prompts.h"
#include "QsLog.h"

OutputLease::OutputLease(OutputOwner& owner, const QString& tool, std::function<void()> stop,
                         DisplayRateUse rate)
    : m_owner(&owner)
    , m_tool(tool)
    , m_rate(rate)
    , m_stop(std::move(stop))
{
}

OutputLease::~OutputLease()
{
    if (m_owner)
        m_owner->release(this);
}

OutputOwner::OutputOwner(QObject* parent)
    : QObject(parent)
{
}

OutputOwner::~OutputOwner()
{
    // A lease that outlives its owner must not reach back into it.
    if (m_lease)
        m_lease->m_owner = nullptr;
}

std::unique_ptr<OutputLease> OutputOwner::take(const QString& tool, std::function<void()> stop,
                                               DisplayRateUse rate)
{
    // A second take while a lease lives returns null and emits nothing; the outputs come free only
    // when the holder's lease is destroyed.
    if (m_lease)
        return nullptr;
    std::unique_ptr<OutputLease> lease(new OutputLease(*this, tool, std::move(stop), rate));
    m_lease = lease.get();
    emit heldChanged(true);
    return lease;
}

std::unique_ptr<OutputLease> OutputOwner::takeOrExplain(QWidget* parent, const QString& tool,
                                                        std::function<void()> stop, DisplayRateUse rate)
{
    std::unique_ptr<OutputLease> lease = take(tool, std::move(stop), rate);
    if (!lease) {
        QLOG_WARN() << QStringLiteral("%1 refused: the outputs are held by %2").arg(tool, holder());
        Prompts::warning(parent, tool, busyText(holder()));
    }
    return lease;
}

QString OutputOwner::holder() const
{
    return m_lease ? m_lease->m_tool : QString();
}

bool OutputOwner::holderSetsDisplayRate() const
{
    return m_lease && m_lease->setsDisplayRate();
}

bool OutputOwner::requestStop()
{
    if (!m_lease)
        return false;
    // The flag is set before the stop function runs, so a tool that checks stopRequested from
    // inside stop already sees it set.
    m_lease->m_stopRequested = true;
    // Copied: the tool may give the outputs back from inside its stop.
    const std::function<void()> stop = m_lease->m_stop;
    if (stop)
        stop();
    return true;
}

QString OutputOwner::busyText(const QString& holder)
{
    return tr("The outputs are in use by %1.\n\nStop it (or switch manual control off) first.").arg(holder);
}

void OutputOwner::release(OutputLease* lease)
{
    // A pointer that is not the current lease changes nothing, so heldChanged(false) follows at
    // most one release of each lease taken.
    if (m_lease != lease)
        return;
    m_lease = nullptr;
    // The lease keeps no pointer back to the owner, so nothing can reach the owner through it
    // again.
    lease->m_owner = nullptr;
    emit heldChanged(false);
}

QStringList OutputOwner::toolNames()
{
    return {QStringLiteral("Manual Output Control"), QStringLiteral("Frequency Analysis Tool"),
            QStringLiteral("Step Response"), QStringLiteral("Rocking Curve"), QStringLiteral("3D Rocking Curve")};
}

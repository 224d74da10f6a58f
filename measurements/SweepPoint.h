#pragma once
// Whether one frequency of a sweep is measured well enough to be shown: the
// disturbance lines the sweep has seen so far and where they are expected
// next, and the judgement of a record's fit against the lines it could not
// tell from the excitation, against the change of the response across the
// record and against the fit's own errors.
#include <QString>

#include <optional>
#include <vector>

#include "LockInFit.h"

namespace SweepPoint {

// A point is shown as measured when three standard errors stay within these.
constexpr double MAX_ERROR_DB = 0.5;
constexpr double MAX_ERROR_DEGREES = 3.0;
constexpr double ERROR_COVERAGE = 3.0;
// Parts of a record whose responses stand further apart than noise alone
// would put them once in a thousand records show a response that changed ...
constexpr double PARTS_FALSE_ALARM = 1e-3;
// Errors are widened by how far the parts stand apart, but never beyond
// this: a fit whose parts disagree more does not describe the record (unless
// they differ by less than negligibleLineShare() of the response).
constexpr double MAX_WIDENING = 2.0;
// A longer record is taken only where it will place the line at least this
// many of its resolutions from the excitation, a standard deviation of where
// the line may have wandered by then inward.
constexpr double LONGER_RECORD_RESOLUTIONS = 1.0;
// How far a mains-like line's frequency wanders, as a random walk (Hz^2 per
// second), before the sweep has seen it move: about 10 mHz in 10 s.
constexpr double LEAST_WANDER_HZ2_PER_S = 1e-5;

// A line of this share of the response, left in it, moves the point by at most
// a third of the limits above.
double negligibleLineShare();
// The chi-square of `dof` degrees of freedom that noise alone exceeds with a
// chance of PARTS_FALSE_ALARM, when the noise it is measured in is itself
// known with `noiseDof` degrees of freedom (0: exactly).
double partsLimit(int dof, double noiseDof);

// The disturbance lines seen during one sweep: each family's fundamental from
// all its measurements so far, each weighed by its error and by how far the
// line may have wandered since, how fast it has wandered, and the size of each
// line as last seen.
class Lines
{
public:
    // What a record showed whose centre lay at `atS` on the sweep's clock.
    // Families the record was given come back first, in their order.
    void merge(const std::vector<LockInFit::Family>& fitted, size_t given, double atS);
    // The families as expected at `atS`: each error widened by how far the
    // fundamental may have wandered since it was measured.
    std::vector<LockInFit::Family> at(double atS) const;
    // How far a fundamental may wander in `seconds` (one standard deviation):
    // from how fast the lines of this sweep have, never below the least.
    double wanderHz(double seconds) const;
    bool empty() const { return m_tracked.empty(); }

private:
    struct Measured
    {
        double atS;
        double hz;
        double error;
    };
    struct Tracked
    {
        LockInFit::Family family;
        std::vector<Measured> measured;
    };
    std::vector<Tracked> m_tracked;
};

enum class Verdict { Measured, NeedsLongerRecord, Unreliable };

struct Assessment
{
    Verdict verdict = Verdict::Unreliable;
    // For the operator: why the point is not shown as measured, or why it is
    // measured again.
    QString reason;
    // Three standard errors, widened by the change across the record, and
    // what the lines too close to tell apart may add.
    double errorDb = HUGE_VAL;
    double errorDegrees = HUGE_VAL;
};

// The longer record the sweep could still take at this frequency.
struct LongerRecord
{
    double seconds;
    double rateHz;
    // How far a fundamental may have wandered by the record's middle.
    double wanderHz;
};

Assessment assess(const LockInFit::Fit& fit, double excitationHz, const std::optional<LongerRecord>& longer);

}  // namespace SweepPoint

#pragma once
// The model a record is fitted with, for LockInFit alone: a baseline, the
// response to the generator (over the whole record or in parts), and the
// disturbance lines, each family's at one fundamental whose phase may bend;
// least squares for what is linear, Gauss-Newton and a grid for the
// fundamentals, the samples left out as glitches, and the search for lines.
#include <vector>

#include <armadillo>

#include "LockInFit.h"

namespace LockInFit::LineModel {

inline constexpr double PI = 3.141592653589793;
inline constexpr size_t MAX_FITTED_LINES = 10;
// Lines are looked for from this many resolutions above 0 Hz: below, the
// baseline takes the drift.
inline constexpr double LOWEST_LINE_RESOLUTIONS = 4.0;
// ... and up to this share of the sample rate.
inline constexpr double HIGHEST_LINE_SHARE = 0.45;
// A peak smaller than this share of the signal is arithmetic, not a disturbance.
inline constexpr double MIN_RELATIVE_AMPLITUDE = 1e-6;
// Peaks this near the excitation are what the response leaves, never a line;
// this near a fitted line, what its change across the record leaves.
inline constexpr double SEARCH_CLEAR_OF_EXCITATION = 1.0;
inline constexpr double SEARCH_CLEAR_OF_LINES = 1.5;
// A line folded to within this of 0 Hz is the baseline's; to within this of
// half the rate, its sine vanishes.
inline constexpr double EDGE_RESOLUTIONS = 1.5;
// Two lines folded nearer than this are one to the fit: the stronger is kept.
inline constexpr double SAME_LINE_RESOLUTIONS = 0.5;
// A frequency is refined only where its lines stand out of their errors.
inline constexpr double REFINE_SIGNIFICANCE = 5.0;
inline constexpr int REFINE_ITERATIONS = 10;
// Records this long also fit how the lines' frequency changes across them (a
// phase that bends, as a polynomial of this degree), and how the size and
// phase of those near the excitation do.
inline constexpr double CHIRP_FROM_S = 4.0;
inline constexpr int BEND_DEGREE = 5;
// Near: within this many resolutions of a part of the record.
inline constexpr double ENVELOPE_WITHIN_RESOLUTIONS = 4.0;
// A fundamental whose lines could lie further off than this share of a
// resolution is first looked for on a grid.
inline constexpr double TUNE_FROM_RESOLUTIONS = 0.2;
// ... up to this far either side, in steps of a tenth of a resolution at the highest harmonic.
inline constexpr double MAX_TUNE_RESOLUTIONS = 3.0;
// A sample this many robust standard deviations off the fit is a glitch ...
inline constexpr double GLITCH_SIGMAS = 10.0;
// ... unless more than this share of the record is: then it is how the record spreads.
inline constexpr double MOST_GLITCHES = 0.01;
inline constexpr int GLITCH_ROUNDS = 3;
// Parts further apart than this many times their degrees of freedom (in
// chi-square) set off a look for a line beside the excitation, within this many
// resolutions of it; one is kept where it lowers the residual by this much of
// the noise (chi-square of two degrees of freedom).
inline constexpr double NEAR_SEARCH_FROM = 2.0;
inline constexpr double NEAR_SEARCH_RESOLUTIONS = 2.5;
inline constexpr double NEAR_LINE_CHI2 = 50.0;
// Normal equations worse conditioned than this give no usable errors.
inline constexpr double MIN_RCOND = 1e-13;
// A line is fitted when what it could leave in the response exceeds this share.
inline constexpr double RELEVANT_LEAKAGE = 1e-3;

// Baseline: a polynomial in time, of higher degree over longer records, whose
// Baseline: a polynomial in time, of higher degree over longer records, whose
// drift bends more.
inline int baselineDegree(double seconds) { return seconds > 2.0 ? 4 : 2; }

struct Record
{
    const arma::vec& y;
    const arma::vec* a;
    const arma::vec* b;
    double rate;
    double seconds;
    arma::vec t;    // seconds from the record's centre
    arma::vec tau;  // the same, -1 to 1
    arma::vec w;    // 1 for a sample fitted, 0 for one left out
    bool allFitted;  // w is all ones
    arma::mat legendre;  // Legendre polynomials of tau, degree 0 up
    int degree;
    bool excitation;
    double excitationHz;
    double minSeparation;  // resolutions
    int parts;             // the response is checked across

    double resolution() const { return 1.0 / seconds; }
};

// A line the record fits; with `envelope`, its size and phase may change
// linearly across the record.
struct FittedLine
{
    int harmonic;
    bool envelope;

    arma::uword columns() const { return envelope ? 4 : 2; }
};

struct FamilyState
{
    Family family;  // as it came, with the sizes known before
    double hz;
    // The fundamental's phase besides 2 pi hz t, in radians, by Legendre
    // polynomials of degree 2 and up.
    std::vector<double> bend;
    std::vector<FittedLine> fitted;
    bool refineHz = false;
    bool refineBend = false;
    bool found = false;  // first seen in this record

    int highestFitted() const
    {
        int highest = 1;
        for (const FittedLine& l : fitted)
            highest = std::max(highest, l.harmonic);
        return highest;
    }
};

struct Model
{
    std::vector<FamilyState> families;
    int parts = 1;  // of the response; 0 without excitation
    double response = 0.0;  // its size, once a fit has given it

    arma::uword lineColumns() const
    {
        arma::uword n = 0;
        for (const FamilyState& f : families)
            for (const FittedLine& l : f.fitted)
                n += l.columns();
        return n;
    }
};

inline int responseColumns(const Record& r, const Model& m) { return r.excitation ? 2 * m.parts : 0; }
inline arma::uword firstLineColumn(const Record& r, const Model& m)
{
    return arma::uword(r.degree + 1 + responseColumns(r, m));
}


struct Solution
{
    bool ok = false;
    arma::vec beta;
    arma::vec residual;  // of every sample, those left out too
    double rss = 0.0;    // of the samples fitted
};

// e^(i h phi(t)) of each line family f fits: column l belongs to f.fitted[l].
arma::cx_mat waves(const Record& r, const FamilyState& f);
arma::mat design(const Record& r, const Model& m);
// How many of the family's frequency parameters are refined.
arma::uword refinedCount(const FamilyState& f);
// The derivative of the model by each refined fundamental and its bend.
arma::mat frequencyColumns(const Record& r, const Model& m, const arma::vec& beta);
Solution leastSquares(const Record& r, const arma::mat& x);
Solution solve(const Record& r, const Model& m);
// sigma^2 (J'J)^-1 of the full Jacobian [x d]; false when it is too badly conditioned.
bool covarianceOf(const Record& r, const arma::mat& x, const arma::mat& d, double rss, arma::mat& covariance);
// Family `which`'s fundamental on a grid `halfWidth` either side, where its lines stand out most.
void tune(const Record& r, Model& m, size_t which, double halfWidth);
// Gauss-Newton on the fundamentals and bends the record can refine.
void refine(const Record& r, Model& m);
// Near enough to the excitation that a part of the record could take up a line's change.
bool nearExcitation(const Record& r, double alias);
// Which members the record fits; those too close to the excitation go to `unresolved`.
void chooseFitted(const Record& r, Model& m, std::vector<Line>& unresolved);
// Leaves out the samples far off the fit; true when the set changed.
bool leaveOutGlitches(Record& r, const arma::vec& residual);
// Lines in what the fit leaves; true when one was added.
bool searchLines(const Record& r, Model& m, const arma::vec& residual, double scale);
// Families first seen in this record at whole multiples of another join it.
void joinHarmonics(const Record& r, Model& m);
// One line beside the excitation, where the search cannot see; true when one was added.
bool lineBesideExcitation(const Record& r, Model& m, const Fit& result);

}  // namespace LockInFit::LineModel

#include "GlitchMask.h"

#include <algorithm>
#include <cmath>

namespace GlitchMask {

namespace {

double median(std::vector<double>& values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

int mark(const std::vector<double>& x, double sigmas, double least, std::vector<char>& marks)
{
    const int n = int(x.size());
    marks.resize(size_t(n), 0);
    if (n < 2 * HALF_WIDTH + 1)
        return 0;
    // Each sample less the median of the window around it (shrunk at the ends).
    std::vector<double> deviation(static_cast<size_t>(n)), window;
    window.reserve(2 * HALF_WIDTH + 1);
    for (int k = 0; k < n; ++k) {
        const int from = std::max(0, k - HALF_WIDTH), to = std::min(n - 1, k + HALF_WIDTH);
        window.assign(x.begin() + from, x.begin() + to + 1);
        deviation[size_t(k)] = x[size_t(k)] - median(window);
    }
    // The spread: by the median absolute deviation, robust to the glitches
    // themselves; or where most deviations are 0 (a quantised, quiet record),
    // by the rms of all but the largest percent of them.
    std::vector<double> absolute(static_cast<size_t>(n));
    double largest = 0.0;
    for (int k = 0; k < n; ++k) {
        absolute[size_t(k)] = std::fabs(deviation[size_t(k)]);
        largest = std::max(largest, std::fabs(x[size_t(k)]));
    }
    const double mad = median(absolute);
    std::sort(absolute.begin(), absolute.end());
    const size_t kept = std::max<size_t>(1, size_t(0.99 * double(n)));
    double squares = 0.0;
    for (size_t k = 0; k < kept; ++k)
        squares += absolute[k] * absolute[k];
    const double spread = std::max({1.4826 * mad, std::sqrt(squares / double(kept)), 1e-12 * largest});
    if (!(spread > 0.0))
        return 0;
    std::vector<int> found;
    for (int k = 0; k < n; ++k)
        if (!marks[size_t(k)] && std::fabs(deviation[size_t(k)]) > std::max(sigmas * spread, least))
            found.push_back(k);
    // Glitches are rare: so many are the record's own texture (a converter's
    // steps in a quiet record), not glitches.
    if (double(found.size()) > MAX_SHARE * double(n))
        return 0;
    for (int k : found)
        marks[size_t(k)] = 1;
    const int marked = int(found.size());
    return marked;
}

}  // namespace GlitchMask

#pragma once
// Glitches: a sample, or a short run of samples, far off what surrounds it (a
// converter's or a link's fault), that no model of the beam explains. Each
// sample is held against the median of its neighbours, which follows steps,
// edges and slow wander but not a short run; those that lie beyond many times
// the record's own spread (a robust one) are marked.
#include <vector>

namespace GlitchMask {

// Samples on either side a median looks at: runs of up to this many samples stand out.
inline constexpr int HALF_WIDTH = 7;
// More than this share of the record standing out is no glitch but the record itself.
inline constexpr double MAX_SHARE = 0.005;

// Marks (1) in `marks` the samples of x that lie more than `sigmas` robust
// standard deviations, and more than `least`, from the median of their
// neighbourhood; marks already set stay; none when more than MAX_SHARE of the
// samples would be. Returns how many were newly marked.
int mark(const std::vector<double>& x, double sigmas, double least, std::vector<char>& marks);

}  // namespace GlitchMask

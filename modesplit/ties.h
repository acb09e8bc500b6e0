// Rounded data: values recorded to a resolution (a hundredth, a millimetre,
// whole counts) are tied, and runs of equal values look to the test like
// very dense modes, so that its p-value is far too small. The treatment here
// gives such a sample back the spread of the continuous values it was
// rounded from.
//
// The resolution is found from the values: the step q of the lattice that
// their distinct values lie on (the largest q of which every gap between
// adjacent distinct values is a whole multiple, to within q/32, from the
// smallest gap down to a 64th of it). Each finite value then moves to a
// point drawn within its cell [v - q/2, v + q/2] (no further than halfway to
// an adjacent distinct value), from a density that is linear across the cell
// with the slope of the counts of the cells around it, limited so that it
// never rises where the counts fall or falls where they rise (0 at a peak of
// the counts), and taken only as far as it stands out of the counts' noise
// (none within two standard deviations of it): the values' density follows
// the counts from cell to cell, and has no mode that the counts have not. Values
// that lie on no lattice (continuous values with a few repeats) take the
// smallest gap as their cell. The draws come from a generator seeded from
// the values themselves: the same values, in any order, give the same
// answer, on every platform (only +, -, *, / and sqrt enter). Each value
// stays within its cell, so the order of distinct values is kept.
//
// A sample without ties is left as it is, bit for bit. Infinities stay
// where they are. A sample with a single distinct value has no resolution
// to find and is left as it is too.
#ifndef MODESPLIT_MODESPLIT_TIES_H
#define MODESPLIT_MODESPLIT_TIES_H

namespace modesplit {

// How the test at a level (modesplit_test), and the split into modes, treat
// tied values. kSpread (the default of every front end): a sample with ties
// is tested as its values spread over their cells by modesplit_untie, each
// part of a split on its own values; its cuts fall between distinct values
// of the sample. kKeep: the values as they are, with the p-value's
// assumption of continuous values broken by the ties.
enum class Ties { kSpread, kKeep };

// The resolution that modesplit_untie uses for samples[0..N) (any order;
// NaN left out, as the test leaves them out): the lattice's step, or the
// smallest gap between distinct values when they lie on none; 0 when the
// finite values hold no tie, or fewer than two distinct ones. Cost: a sort
// of a copy (N doubles).
double modesplit_resolution(int N, const double* samples);

// untied[i] is samples[i] spread over its cell as above (of a run of equal
// values, the first in the samples' order takes the least spread value).
// Samples without ties, NaN and infinities are copied as they are. Returns
// the resolution, as modesplit_resolution. `untied` may be `samples`.
// modesplit(N, &cut, untied, threshold) then cuts as the tied sample's
// continuous values would be cut; X < cut on the untied values, mapped back,
// gives the sides. Cost: a sort of N values and N indices; allocates room
// for N doubles and N ints. std::bad_alloc when it cannot.
double modesplit_untie(int N, double* untied, const double* samples);

}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_TIES_H

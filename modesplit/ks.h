// Kolmogorov-Smirnov style distance between two ascending samples.
#ifndef MODESPLIT_MODESPLIT_KS_H
#define MODESPLIT_MODESPLIT_KS_H

namespace modesplit {

// One forward pass: for j = 0..N2-1, i advances while samples1[i+1] <= samples2[j]
// (ties advance; i never moves back), and the result is the largest
// |j/N2 - i/N1|. j is 0-based and samples1[0] is never compared, so the value
// is a one-sided variant of the textbook statistic. A NaN distance never
// becomes the result. N2 <= 0 gives 0; samples1 is read only at indices below
// N1 and samples2 only below N2. Cost: O(N1 + N2), no allocation.
double compute_ks(int N1, int N2, const double* samples1, const double* samples2);

}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_KS_H

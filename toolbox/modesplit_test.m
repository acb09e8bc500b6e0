function varargout = modesplit_test(varargin)
%MODESPLIT_TEST  Test a sample at a significance level: is it far from unimodal, and where to cut it.
%   H = MODESPLIT_TEST(X) tests at the 5 % level whether the sample X is
%   significantly far from unimodal: H is true (logical 1) when it is.
%
%   [H, P, CUT, STATS] = MODESPLIT_TEST(X) also returns the p-value P, the
%   point CUT at which to cut X in two (0 when H is false), and STATS, the
%   test's figures.
%
%   [...] = MODESPLIT_TEST(X, Name, Value, ...) sets the options below.
%
%   The test's statistic is the largest THRESHOLD at which MODESPLIT(X,
%   THRESHOLD) cuts X. P is the probability that the statistic of as many
%   independent uniform values is at least as large, and H = (P <= Alpha).
%   CUT is MODESPLIT(X, MODESPLIT_THRESHOLD(N, Alpha)) for the N values
%   tested: that threshold cuts exactly the samples whose P is at most
%   Alpha, so H is true exactly when CUT is a cut.
%
%   Inputs
%     X  a row or a column of real numbers, in any order (X(:) makes one of
%        any array; MODESPLIT itself takes rows only). Double is used as it
%        is; single and the integer classes are converted to double. NaN
%        values are missing values: they are left out and the others tested
%        (STATS.n says how many), wherever they sit, as MODESPLIT leaves
%        them out too; 'NaN', 'raise' refuses them instead. Inf and -Inf are
%        values like any other: they sort to the ends, and a cut next to
%        one may be Inf or NaN.
%
%   Options (names and text values in any case; the last of a name counts)
%     'Alpha'     the significance level, above 0 and below 1 (default 0.05).
%     'Null'      the null distribution of P: 'uniform' (the default), N
%                 independent uniform values; or 'conservative', the largest
%                 tail over the uniform and nine dense flat cores on a flat
%                 plateau (core weights 0.3, 0.5 and 0.7 of the values by
%                 core widths 0.02, 0.1 and 0.2 of the plateau), which holds
%                 each of those shapes to Alpha as well (at every N, within
%                 its Monte Carlo error) and asks for more evidence.
%                 'Simulate' takes 'uniform' only.
%     'MinSize'   the fewest values of the deciding window on each side of
%                 a cut, a whole number of at least 1 (default 4). The table
%                 of p-values is that of MinSize 4: any other needs
%                 'Simulate' (it is refused without).
%     'Simulate'  0 (the default): P from the table. R > 0: P from R
%                 simulated samples of N uniform values, (1 + the count at
%                 or above the statistic) / (1 + R), whose standard error is
%                 about sqrt(P*(1-P)/R); it costs R statistics of N values,
%                 computed on every core. STATS.threshold is then NaN, and
%                 CUT is the statistic's own cut when H is true.
%     'Seed'      the seed of the simulation, a whole number from 0 to
%                 2^64 - 1 (a uint64 for those above 2^53; default 0). The
%                 same seed gives the same P every time, on any number of
%                 cores, and in every front end (C++, Python).
%     'NaN'       'omit' (the default) or 'raise'.
%     'Ties'      'spread' (the default): a sample with tied values
%                 (rounded data) is tested as the continuous values it was
%                 rounded from, its values spread over their rounding cells
%                 as MODESPLIT_UNTIE spreads them (the resolution is found
%                 from the data: STATS.resolution), and a cut that falls
%                 inside a run of equal values moves to its nearer end, so
%                 that X < CUT and X > CUT are the two sides. The same
%                 values give the same answer, in any order. A sample
%                 without ties is tested as it is, to the bit; one of a
%                 single repeated value is not cut (P is NaN). 'keep': the
%                 values as they are, whose ties make P too small, with the
%                 warning below.
%   Names are character rows ('Alpha'); MATLAB's string scalars ("Alpha")
%   are refused.
%
%   Outputs
%     H      a logical 1x1. A result is returned even when no output is
%            asked for (in ans).
%     P      a double 1x1; NaN when no window can cut (fewer than
%            2*MinSize values that are not NaN).
%     CUT    a double 1x1: when H is true, the cut point, halfway between
%            two adjacent values of the sorted X, with at least MinSize
%            values of the deciding window on each side; 0 otherwise (a cut
%            that falls exactly at 0 is 0 too).
%     STATS  a 1x1 struct:
%              statistic  the test's statistic; NaN when no window can cut
%              n          the values tested: numel(X) less its NaN values
%              threshold  MODESPLIT_THRESHOLD(n, Alpha), at which CUT is
%                         MODESPLIT's cut; NaN with 'Simulate'
%              window     the window that gave CUT: k for the k smallest
%                         values, -k for the k largest, n for the whole
%                         sample; 0 with no cut
%              leftCount  the values tested that sort left of CUT, which
%                         settles a cut inside a run of equal values (its
%                         values then go to both sides); 0 with no cut
%              source     'table' or 'simulation': where P came from
%              resolution the width of the cells the ties were spread over
%                         ('Ties', 'spread'); 0 when nothing was spread
%              uncheckedN true when P came from the table at an n above
%                         2^24, where it was not checked (a warning says so)
%
%   What P promises
%     Under the null of N independent uniform values, P <= Alpha with
%     probability at most Alpha, within the table's accuracy (which
%     docs/calibration.md in the sources measures). The uniform is cut
%     most often of the smooth unimodal families that were measured: the
%     normal, Laplace, Student t3, exponential and Beta(2,2) are rejected
%     less often than Alpha. It is not the worst of every unimodal shape: a
%     dense flat core on a flat plateau is rejected more often (a 50/50
%     mixture of U(0,1) and U(0.4,0.6) in 10.5 % of samples at Alpha = 0.05
%     and N = 1000, 12.4 % at N = 1e4): 'conservative' holds its nine
%     core-on-plateau shapes to Alpha as well, within its Monte Carlo
%     error: at its tabulated sizes (N to 127, eight sizes an octave, and
%     each shape's own sizes just below the N where a window of the test
%     ceases to reach into its core) and, taking the larger P of the two
%     sizes around N, between them. Neither null is the least favourable of
%     every unimodal shape (docs/calibration.md gives the rates measured
%     within and outside its battery). P assumes continuous data; under the
%     default 'Ties', 'spread' rounded samples of the smooth families are
%     held to Alpha too (measured at resolutions from 0.01 to 1 standard
%     deviation, N = 30 to 1e5, docs/calibration.md). With 'Ties', 'keep'
%     tied values are rejected far more often, and a sample with more than
%     max(1.25, 0.18*sqrt(N)) values per distinct value, or whose cut parts
%     tied values, gets the warning modesplit_test:ties.
%
%   The table
%     Made by simulation for every N from 8 to 1023 and on a grid of N up
%     to 1e6, between whose sizes log P is interpolated in log N (the
%     conservative null takes the larger P of the two sizes), and at each
%     power of two from 2^20 to 2^24, which stands for the N of its octave
%     (there the conservative null reads each shape at N/2^k, below 1e6).
%     Its resolution is 1/100000 up to N = 65535, 1/50000 to 1e6, 1/20000
%     to 2^22, 1/5000 above and 1/2000 from 2^24: a statistic beyond every simulated one gets that bound,
%     so such a P means "at most about this". Both nulls were checked
%     against fresh samples up to N = 2^24 (16777216); above it the table
%     of 2^24 stands in, unchecked, P is likely a little small, and the
%     warning modesplit_test:size says so (stats.uncheckedN is true);
%     'Simulate' gives P at the sample's own N. docs/calibration.md in the
%     sources says how the table was made and checked.
%
%   Examples
%     modesplit_test([1:8, 20:27])          % returns 1
%     modesplit_test([1:8, NaN, 20:27])     % returns 1
%     modesplit_test(1:16)                  % returns 0
%
%     [h, p, cut, stats] = modesplit_test([1:8, 20:27]');
%     % h = 1, cut = 14, stats.statistic = 1.25, stats.n = 16
%
%     X = [randn(1, 300), 4 + randn(1, 200)];
%     [h, p, cut] = modesplit_test(X, 'Alpha', 0.01);
%     [h, p] = modesplit_test(X, 'MinSize', 10, 'Simulate', 2000, 'Seed', 7);
%
%   Warnings
%     modesplit_test:ties           with 'Ties', 'keep': so many ties that P
%                                   is too small, or a cut of tied values
%     modesplit_test:size           more than 2^24 values: P unchecked, likely
%                                   too small ("The table", above)
%
%   Errors, checked in this order (Octave puts "modesplit_test: " before
%   each message)
%     modesplit_test:inputCount     no X, or an option without its value
%     modesplit_test:outputCount    more than 4 outputs
%     modesplit_test:xNotVector     X is not a row or a column
%     modesplit_test:xTooLong       X has 2^31 elements or more
%     modesplit_test:xNotNumeric    X is not numeric (logical, char, cell...)
%     modesplit_test:xSparse        X is sparse
%     modesplit_test:xComplex       X is complex
%   then each option in the order given:
%     modesplit_test:unknownOption  a name that is none of the seven, or no
%                                   character row
%     modesplit_test:badAlpha       'Alpha' is not a real scalar in (0, 1)
%     modesplit_test:badNull        'Null' names no null (the message lists
%                                   the accepted names)
%     modesplit_test:badMinSize     'MinSize' is not a whole number >= 1
%     modesplit_test:badSimulate    'Simulate' is not a whole number >= 0
%     modesplit_test:badSeed        'Seed' is not a whole number in
%                                   0 .. 2^64 - 1
%     modesplit_test:badNaN         'NaN' is neither 'omit' nor 'raise'
%     modesplit_test:badTies        'Ties' is neither 'spread' nor 'keep'
%   then
%     modesplit_test:notSimulated   'Simulate' is not 0 and 'Null' is not
%                                   'uniform'
%     modesplit_test:needsSimulate  'MinSize' is not 4 and 'Simulate' is 0
%     "Out of memory."              no memory for the work arrays (no
%                                   identifier)
%     modesplit_test:nanInX         X holds NaN and 'NaN' is 'raise'
%     modesplit_test:notCompiled    this file ran instead of a compiled
%                                   module (modesplit_test.mexa64 for
%                                   MATLAB, modesplit_test.mex for Octave)
%
%   See also MODESPLIT_THRESHOLD, MODESPLIT_UNTIE, MODESPLIT, MODESPLIT_COMPILE.

% The compiled module, when present in the same folder, takes precedence over
% this file; MATLAB and Octave read the help text above from here.
module = ['modesplit_test.', mexext()];
error('modesplit_test:notCompiled', ...
      ['modesplit_test: the compiled module %s was not found on the path. Build it ', ...
       '(modesplit_compile in the toolbox folder of the sources, or cmake --build), ', ...
       'then addpath the folder that holds it: that toolbox folder, an installed one ', ...
       'or build/release/toolbox.'], module);

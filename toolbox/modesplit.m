function varargout = modesplit(varargin)
%MODESPLIT  Where to cut a one-dimensional sample that is far from unimodal.
%   C = MODESPLIT(X, THRESHOLD) tests whether the sample X is significantly
%   far from unimodal and, if it is, returns the point C at which to cut it
%   in two, halfway between two adjacent values of the sorted X. C is 0
%   when no cut was found.
%
%   To test at a significance level instead of a threshold, with a p-value,
%   use MODESPLIT_TEST(X) (5 % by default); MODESPLIT_THRESHOLD(N, ALPHA)
%   is the threshold of a level, at which this function gives the same cut.
%
%   Inputs
%     X          a 1-by-N row of real numbers, in any order. X must be a
%                row: a column or a matrix is refused ("Incorrect size of
%                input: X"); pass X(:)' to test all the values of any array
%                as one row. Double is used as it is; single and the integer
%                classes are converted to double. The empty row zeros(1,0)
%                (N = 0) and a single value (N = 1) are accepted and give 0;
%                [] is 0-by-0, not a row, and is refused as a column is.
%                NaN values are missing values: they are left out, and the
%                answer is that of the other values (bit for bit, wherever
%                the NaN sat).
%     THRESHOLD  a real number of any numeric class (not complex); only
%                its first element is used. It is the smallest scaled
%                distance that counts as significant: larger values ask for
%                stronger evidence of two groups. NaN never passes; 0 or
%                less passes every window. One above 0 and below 0.5 that
%                cuts more than half of all samples of N uniform values
%                reads like a significance level (0.05): it warns
%                (modesplit:lowThreshold) and C is the same.
%
%   Output
%     C          a 1-by-1 double: the cut point, with at least 4 values of
%                the deciding window on each side of it, or 0. A result
%                is returned even when no output is asked for (in ans).
%
%   What 0 means
%     No window was significantly far from unimodal at THRESHOLD, or fewer
%     than 8 values of X are not NaN (a cut needs 4 values on each side). A
%     cut that falls exactly at 0 also returns 0: when 0 can lie between two
%     values of X, a 0 result does not tell the two cases apart. Inf and
%     -Inf are values like any other: they sort to the ends, and a cut next
%     to one can be Inf or NaN.
%
%   Choosing THRESHOLD
%     Samples from a unimodal distribution are cut too, the more often the
%     larger N. MODESPLIT_THRESHOLD(N, ALPHA) is the threshold that holds
%     the false-cut rate of uniform samples of N values to ALPHA, the
%     family that needs the most of those measured; MODESPLIT_TEST(X)
%     gives the cut at it with its p-value. Rounded to two places:
%
%       N                  30    100    300   1000   3000    1e4    1e5    1e6
%       uniform, 5 %      0.91   1.06   1.15   1.23   1.28   1.35   1.41   1.46
%       uniform, 1 %      1.06   1.20   1.27   1.38   1.44   1.50   1.57   1.62
%       conservative, 5 % 0.91   1.06   1.33   1.38   1.47   1.50   1.57   1.55
%
%     Between two N, take MODESPLIT_THRESHOLD at your own. The estimates of
%     a grid of thresholds on the six families of docs/calibration.md
%     (10000 samples a cell, before the table of p-values) are a little
%     lower in places (1.21 at N = 1000, 5 %), within their error; the
%     values above are the ones to use. For near-normal data 0.89
%     (5 %) and 1.07 (1 %) suffice from N = 100 to 1e5. At THRESHOLD 1.0,
%     2.5 % of normal and 37 % of uniform samples of 1000 values are cut.
%     docs/calibration.md in the sources has the tables, the power on
%     two-group mixtures beside the dip test's, and how they were measured.
%
%   Ties and discrete data
%     C is (S(k) + S(k+1))/2 for S = sort(X), and the test's two sides are
%     S(1:k) and S(k+1:end). When no value of X equals C, these are
%     X(X < C) and X(X > C). When C equals a value of X, S(k) = S(k+1) = C:
%     the test split the run of values equal to C, some to each side, and
%     the result does not say how many; X < C and X > C are then only the
%     values sure to be on each side.
%     A run of equal values looks like a very dense mode, so tied data are
%     cut often, and often at one of their values: ones(1,N) is cut at 1 at
%     every THRESHOLD up to sqrt(N)*(N-1)/N (9.9 for N = 100),
%     [ones(1,50) 2*ones(1,50)] at 1 (not 1.5), and round(2*randn(1,N)) is
%     cut in every sample at the thresholds above, for N = 100 to 1e4.
%     MODESPLIT takes the values as they are. MODESPLIT_UNTIE spreads the
%     tied values of X over their rounding cells (the resolution found from
%     the data), reproducibly, so that they are cut as the continuous
%     values they were rounded from; split X by the untied values:
%       Y = modesplit_untie(X);
%       C = modesplit(Y, THRESHOLD); left = X(Y < C); right = X(Y > C);
%     MODESPLIT_TEST and MODESPLIT_MODES do this by default ('Ties',
%     'spread'), and place their cuts between distinct values of X.
%
%   Method
%     X is sorted and windows of the sorted values are tried in turn: 4, 8,
%     16, ... values at the low end and then at the high end, the whole
%     sample last. Each window's spacings get a least-squares fit that falls
%     and then rises; the window passes when sqrt(its size) times the
%     Kolmogorov-Smirnov distance between the window and the sample rebuilt
%     from the fitted spacings reaches THRESHOLD. The first window that
%     passes and holds at least 8 values is cut at the peak of a rising then
%     falling fit of observed over fitted spacings.
%
%   Examples
%     modesplit([1:8, 20:27], 1.0)   % returns 14
%     modesplit([1:8, 20:27], 1.5)   % returns 0
%     modesplit([1:8, 20:27], 0)     % returns 4.5
%     modesplit(zeros(1, 0), 1.0)    % returns 0
%     modesplit([1:8, NaN, 20:27], 1.0)   % returns 14
%
%     Y = [1:8, 20:27]';             % a column, which modesplit refuses
%     modesplit(Y(:)', 1.0)          % returns 14
%
%     X = [randn(1, 300), 8 + randn(1, 200)];
%     c = modesplit(X, 1.0);         % a point in the gap between the groups
%     hist(X, 30); hold on; plot([c c], ylim, 'r');
%
%   Errors, checked in this order (Octave puts "modesplit: " before each
%   message; the first four and "Out of memory." carry no identifier)
%     "Incorrect number of inputs"                  not exactly 2 inputs
%     "Too many outputs."                           more than 1 output
%     "Incorrect number of dimensions in input: X"  X is not 2-D
%     "Incorrect size of input: X"                  X is not a single row
%     modesplit:xTooLong             X has 2^31 elements or more
%     modesplit:xNotNumeric          X is not numeric (logical, char, cell...)
%     modesplit:xSparse              X is sparse
%     modesplit:xComplex             X is complex
%     modesplit:thresholdNotNumeric  THRESHOLD is not numeric
%     modesplit:thresholdSparse      THRESHOLD is sparse
%     modesplit:thresholdComplex     THRESHOLD is complex
%     modesplit:thresholdEmpty       THRESHOLD has no elements
%     "Out of memory."               no memory for the work arrays
%     modesplit:notCompiled          this file ran instead of a compiled
%                                    module: none (modesplit.mexa64 for
%                                    MATLAB, modesplit.mex for Octave) is on
%                                    the path beside it
%
%   See also MODESPLIT_TEST, MODESPLIT_UNTIE, MODESPLIT_THRESHOLD, MODESPLIT_DEMO,
%   MODESPLIT_COMPILE, HIST, SORT.

% The compiled module, when present in the same folder, takes precedence over
% this file; MATLAB and Octave read the help text above from here.
module = ['modesplit.', mexext()];
error('modesplit:notCompiled', ...
      ['modesplit: the compiled module %s was not found on the path. Build it ', ...
       '(modesplit_compile in the toolbox folder of the sources, scripts/demo, or ', ...
       'cmake --build), then addpath the folder that holds it: that toolbox folder, ', ...
       'an installed one or build/release/toolbox.'], module);

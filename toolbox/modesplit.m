function varargout = modesplit(varargin)
%MODESPLIT  Where to cut a one-dimensional sample that is far from unimodal.
%   C = MODESPLIT(X, THRESHOLD) tests whether the sample X is significantly
%   far from unimodal and, if it is, returns the point C at which to cut it
%   in two, halfway between two adjacent values of the sorted X. C is 0
%   when no cut was found.
%
%   Inputs
%     X          a 1-by-N row of real numbers, in any order. Double is used
%                as it is; single and the integer classes are converted to
%                double. N may be 0 or 1 (the answer is then 0).
%     THRESHOLD  a real number; only its first element is used. It is the
%                smallest scaled distance that counts as significant: larger
%                values ask for stronger evidence of two groups. NaN never
%                passes; 0 or less passes every window.
%
%   Output
%     C          a 1-by-1 double: the cut point, with at least 4 values of
%                the deciding window on each side of it, or 0. A result
%                is returned even when no output is asked for (in ans).
%
%   What 0 means
%     No window was significantly far from unimodal at THRESHOLD, or N is
%     below 8 (a cut needs 4 values on each side). A cut that falls exactly
%     at 0 also returns 0: when 0 can lie between two values of X, a 0 result
%     does not tell the two cases apart. NaN and Inf in X are not refused;
%     they can make C NaN.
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
%     modesplit:thresholdEmpty       THRESHOLD has no elements
%     "Out of memory."               no memory for the work arrays
%     modesplit:notCompiled          this file ran instead of a compiled
%                                    module: none (modesplit.mexa64 for
%                                    MATLAB, modesplit.mex for Octave) is on
%                                    the path beside it
%
%   See also MODESPLIT_DEMO, MODESPLIT_COMPILE, HIST, SORT.

% The compiled module, when present in the same folder, takes precedence over
% this file; MATLAB and Octave read the help text above from here.
module = ['modesplit.', mexext()];
error('modesplit:notCompiled', ...
      ['modesplit: the compiled module %s was not found on the path. Build it ', ...
       '(modesplit_compile in the toolbox folder of the sources, scripts/demo, or ', ...
       'cmake --build), then addpath the folder that holds it: that toolbox folder, ', ...
       'an installed one or build/release/toolbox.'], module);

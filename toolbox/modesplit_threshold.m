function varargout = modesplit_threshold(varargin)
%MODESPLIT_THRESHOLD  The threshold of a significance level, for MODESPLIT.
%   T = MODESPLIT_THRESHOLD(N, ALPHA) is the smallest threshold whose
%   false-cut rate on samples of N independent uniform values is at most
%   ALPHA. For every statistic S, the p-value of MODESPLIT_TEST is at most
%   ALPHA exactly when S >= T, so MODESPLIT(X, T) cuts exactly the samples
%   of N values that MODESPLIT_TEST(X, 'Alpha', ALPHA) rejects (with NaN
%   left out, N is the count of the other values).
%
%   T = MODESPLIT_THRESHOLD(N, ALPHA, NULL) names the null distribution, in
%   any case: 'uniform' (the default) or 'conservative', the least
%   favourable of the uniform and nine dense flat cores on a flat plateau
%   (help modesplit_test), whose threshold is never lower.
%   T = MODESPLIT_THRESHOLD(N, ALPHA, 'Null', NULL) is the same, in the
%   name-value form that MODESPLIT_TEST takes.
%
%   Inputs
%     N      a real scalar whole number from 0 to 2^31 - 1, of any numeric
%            class: the number of values.
%     ALPHA  a real scalar above 0 and below 1.
%     NULL   a character row.
%
%   Output
%     T      a double 1x1: the threshold; Inf for N below 8 (no sample that
%            small is cut) and for an ALPHA below the table's resolution
%            (1/100000 up to N = 65535, 1/50000 to 1e6, 1/20000 to 2^22,
%            1/5000 above, 1/2000 from 2^24). The
%            table holds every N from 8 to 1023, a grid of N up to 1e6 and
%            each power of two up to 2^24; between its sizes the p-value is
%            interpolated (the conservative null takes the larger of the
%            two), and above 2^24, unchecked, its largest N stands in (help
%            modesplit_test says what the p-value promises).
%
%   Examples
%     modesplit_threshold(7, 0.05)           % returns Inf
%     modesplit_threshold(1000, 0.05, 'Null', 'conservative')   % about 1.38
%     t = modesplit_threshold(1000, 0.05);   % about 1.2
%     c = modesplit(randn(1, 1000), t);      % 0 in 95 % of such samples
%
%   Errors, checked in this order (Octave puts "modesplit_threshold: "
%   before each message)
%     modesplit_threshold:inputCount   not two to four inputs
%     modesplit_threshold:outputCount  more than 1 output
%     modesplit_threshold:badN         N is not a whole number in 0 .. 2^31 - 1
%     modesplit_threshold:badAlpha     ALPHA is not a real scalar in (0, 1)
%     modesplit_threshold:badOption    of four inputs, the third is not 'Null'
%     modesplit_threshold:badNull      NULL names no null (the message lists
%                                      the accepted names)
%     modesplit_threshold:notCompiled  this file ran instead of a compiled
%                                      module
%
%   See also MODESPLIT_TEST, MODESPLIT.

% The compiled module, when present in the same folder, takes precedence over
% this file; MATLAB and Octave read the help text above from here.
module = ['modesplit_threshold.', mexext()];
error('modesplit_threshold:notCompiled', ...
      ['modesplit_threshold: the compiled module %s was not found on the path. Build it ', ...
       '(modesplit_compile in the toolbox folder of the sources, or cmake --build), ', ...
       'then addpath the folder that holds it: that toolbox folder, an installed one ', ...
       'or build/release/toolbox.'], module);

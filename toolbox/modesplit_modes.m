function varargout = modesplit_modes(varargin)
%MODESPLIT_MODES  Split a sample into all its modes: the test at a level, again on each side of every cut.
%   CUTS = MODESPLIT_MODES(X) tests the sample X at the 5 % level as
%   MODESPLIT_TEST does; where it cuts, it tests each side again as a sample
%   of its own (its own N, the same level and MinSize), and so on until no
%   part cuts. CUTS is the row of the cut points found, ascending (1x0 when
%   X is not significantly far from unimodal).
%
%   [CUTS, LABELS, INFO] = MODESPLIT_MODES(X) also returns the part of each
%   element of X and the figures of the cuts and the parts.
%   The p-values and statistics of INFO cost a test of every part that is
%   cut; without INFO (one or two outputs, and no 'MaxModes', which orders
%   the cuts by P) they are not computed, and a part is cut at the first of
%   its windows that passes the level's threshold: the same cuts, and a
%   sample of thousands of small groups is split in a few tests' time.
%
%   [...] = MODESPLIT_MODES(X, Name, Value, ...) sets the options below.
%
%   Each part's test is exactly MODESPLIT_TEST of its values as a sample of
%   its own: the first test is at Alpha, so on a unimodal sample the chance
%   of any cut is that of one test. A part of fewer than 2*MinSize values
%   is not tested; an empty X (zeros(1, 0)) or one too small to cut gives no
%   cut and one part, not an error.
%
%   Inputs
%     X  a row or a column of real numbers, in any order (X(:) makes one of
%        any array; [] is 0x0, neither, and is refused as MODESPLIT_TEST
%        refuses it). Double is used as it is; single and the integer
%        classes are converted to double. NaN values are missing values:
%        they are left out of every test and get label 0 (INFO.n says how
%        many values were used); 'NaN', 'raise' refuses them instead.
%
%   Options (names and text values in any case; the last of a name counts)
%     'Alpha'     the significance level of every test, above 0 and below 1
%                 (default 0.05).
%     'Null'      the null distribution of each P, as MODESPLIT_TEST takes
%                 it: 'uniform' (the default) or 'conservative'.
%     'MinSize'   the fewest values of the deciding window on each side of
%                 a cut (default 4). The table of p-values is that of
%                 MinSize 4 only, and there is no simulation here: any other
%                 whole number is refused, with the identifier that
%                 MODESPLIT_TEST uses when it would need 'Simulate'.
%     'MaxModes'  the most parts to make, a whole number of at least 1 (no
%                 limit by default); the most significant cut (the least P;
%                 of equal ones, the leftmost) is made first.
%     'NaN'       'omit' (the default) or 'raise'.
%     'Ties'      'spread' (the default): each part with tied values
%                 (rounded data) is tested as MODESPLIT_TEST tests it, as
%                 its own values spread over their rounding cells with its
%                 own resolution (INFO.resolutions), and cut between two of
%                 its distinct values, so that no run of equal values is
%                 parted: rounded samples are split as the continuous values
%                 they were rounded from. A sample without ties is split as
%                 it is, to the bit. 'keep': the values as they are, whose
%                 ties make each P too small (rounded unimodal samples come
%                 out in many parts), with the warning below.
%   Names are character rows ('Alpha'); MATLAB's string scalars ("Alpha")
%   are refused.
%
%   Outputs
%     CUTS    a double 1xK row: the cut points, ascending, each halfway
%             between two adjacent values of the sorted X. A result is
%             returned even when no output is asked for (in ans).
%     LABELS  a double array of X's size: the part of each element of X,
%             1 to K+1 from left to right, and 0 for a NaN. A value below a
%             cut is left of it and one above right of it; of the values
%             equal to a cut point, the first in X's order go left, as many
%             as INFO.sizes puts there.
%     INFO    a 1x1 struct:
%               pvalues     1xK, the P of each cut, beside it in CUTS
%               statistics  1xK, the statistic of the part each cut split
%               sizes       1x(K+1), the values in each part, left to right
%               n           the values used: numel(X) less its NaN values
%               resolution  the cell width the whole sample's ties were
%                           spread over; 0 when nothing was spread
%               resolutions 1x(K+1), that of each part's own test
%
%   Examples
%     modesplit_modes([1:8, 20:27, 40:47])     % returns [14 33.5]
%     modesplit_modes(1:16)                    % returns zeros(1, 0)
%
%     X = [randn(1, 400), 10 + randn(1, 400), 20 + randn(1, 400)];
%     [cuts, labels, info] = modesplit_modes(X);
%     % numel(cuts) = 2; labels(1) = 1, labels(end) = 3
%     cuts = modesplit_modes(X, 'Alpha', 0.01, 'MaxModes', 2);
%
%   Warnings
%     modesplit_modes:ties           with 'Ties', 'keep': a cut parts values
%                                    that hold ties
%
%   Errors, checked in this order (Octave puts "modesplit_modes: " before
%   each message); each is MODESPLIT_TEST's for the same refusal
%     modesplit_modes:inputCount     no X, or an option without its value
%     modesplit_modes:outputCount    more than 3 outputs
%     modesplit_modes:xNotVector     X is not a row or a column
%     modesplit_modes:xTooLong       X has 2^31 elements or more
%     modesplit_modes:xNotNumeric    X is not numeric (logical, char, cell...)
%     modesplit_modes:xSparse        X is sparse
%     modesplit_modes:xComplex       X is complex
%   then each option in the order given:
%     modesplit_modes:unknownOption  a name that is none of the six, or no
%                                    character row
%     modesplit_modes:badAlpha       'Alpha' is not a real scalar in (0, 1)
%     modesplit_modes:badNull        'Null' names no null (the message lists
%                                    the accepted names)
%     modesplit_modes:badMinSize     'MinSize' is not a whole number >= 1
%     modesplit_modes:badMaxModes    'MaxModes' is not a whole number >= 1
%     modesplit_modes:badNaN         'NaN' is neither 'omit' nor 'raise'
%     modesplit_modes:badTies        'Ties' is neither 'spread' nor 'keep'
%   then
%     modesplit_modes:needsSimulate  'MinSize' is not 4
%     "Out of memory."               no memory for the work arrays (no
%                                    identifier)
%     modesplit_modes:nanInX         X holds NaN and 'NaN' is 'raise'
%     modesplit_modes:notCompiled    this file ran instead of a compiled
%                                    module (modesplit_modes.mexa64 for
%                                    MATLAB, modesplit_modes.mex for Octave)
%
%   See also MODESPLIT_TEST, MODESPLIT_UNTIE, MODESPLIT, MODESPLIT_COMPILE.

% The compiled module, when present in the same folder, takes precedence over
% this file; MATLAB and Octave read the help text above from here.
module = ['modesplit_modes.', mexext()];
error('modesplit_modes:notCompiled', ...
      ['modesplit_modes: the compiled module %s was not found on the path. Build it ', ...
       '(modesplit_compile in the toolbox folder of the sources, or cmake --build), ', ...
       'then addpath the folder that holds it: that toolbox folder, an installed one ', ...
       'or build/release/toolbox.'], module);

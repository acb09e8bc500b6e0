function varargout = modesplit_untie(varargin)
%MODESPLIT_UNTIE  Spread the tied values of a rounded sample over their rounding cells.
%   Y = MODESPLIT_UNTIE(X) gives the sample X with its tied values spread
%   as the continuous values it was rounded from would lie, so that
%   MODESPLIT(Y, THRESHOLD) cuts it as those values would be cut. It is the
%   treatment that MODESPLIT_TEST and MODESPLIT_MODES apply by default
%   ('Ties', 'spread'); MODESPLIT itself takes the values as they are.
%
%   [Y, RESOLUTION] = MODESPLIT_UNTIE(X) also returns the resolution found.
%
%   The resolution is found from the values: the step of the lattice their
%   distinct values lie on (0.01 for values rounded to two decimals, 1 for
%   counts), or, for values on no lattice, the smallest gap between two of
%   them. Each value then moves to a point of its cell, the step's width
%   about it (no further than halfway to an adjacent value), drawn from a
%   density that is linear across the cell and follows the counts of the
%   cells beside it. The draws are seeded from the values themselves: the
%   same values, in any order, give the same Y, in every front end (C++,
%   Python) and on every platform. The order of distinct values is kept.
%
%   Inputs
%     X  a row or a column of real numbers (double, single or an integer
%        class, converted to double).
%
%   Outputs
%     Y           a double array of X's size. X without ties (or with a
%                 single distinct value) is returned as it is, bit for bit;
%                 NaN and Inf stay where they are. Of a run of equal values
%                 the first in X's order takes the least spread value.
%     RESOLUTION  the cell width used; 0 when nothing was spread.
%
%   A cut C of Y parts X as X(Y < C) and X(Y > C). MODESPLIT_TEST and
%   MODESPLIT_MODES go further: they move a cut that falls inside a run of
%   equal values to its nearer end, so that their parts are X < CUT and
%   X > CUT.
%
%   Examples
%     X = round(10 * randn(1, 1000)) / 10;   % rounded to 0.1
%     [Y, q] = modesplit_untie(X);           % q = 0.1
%     C = modesplit(Y, modesplit_threshold(1000, 0.05));
%     left = X(Y < C);  right = X(Y > C);
%
%   Errors (Octave puts "modesplit_untie: " before each message)
%     modesplit_untie:inputCount   not one input
%     modesplit_untie:outputCount  more than 2 outputs
%     modesplit_untie:xNotVector   X is not a row or a column
%     modesplit_untie:xTooLong     X has 2^31 elements or more
%     modesplit_untie:xNotNumeric  X is not numeric
%     modesplit_untie:xSparse      X is sparse
%     modesplit_untie:xComplex     X is complex
%     "Out of memory."             no memory for the work arrays
%     modesplit_untie:notCompiled  this file ran instead of a compiled module
%
%   See also MODESPLIT_TEST, MODESPLIT_MODES, MODESPLIT.

% The compiled module, when present in the same folder, takes precedence over
% this file; MATLAB and Octave read the help text above from here.
module = ['modesplit_untie.', mexext()];
error('modesplit_untie:notCompiled', ...
      ['modesplit_untie: the compiled module %s was not found on the path. Build it ', ...
       '(modesplit_compile in the toolbox folder of the sources, or cmake --build), ', ...
       'then addpath the folder that holds it: that toolbox folder, an installed one ', ...
       'or build/release/toolbox.'], module);

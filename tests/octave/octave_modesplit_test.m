## modesplit.mex in GNU Octave: the worked example, the argument errors and
## the refusals with their identifiers, and the classes that X and the
## threshold may have. Run by ctest through Octave's test() with the
## toolbox folder of the build on the path.

## Octave puts the function's name before a MEX error's message; nothing
## else may differ from the module's own message.
%!function check_error (call, identifier, message)
%!  raised = false;
%!  try
%!    call ();
%!  catch err
%!    raised = true;
%!    if (! strcmp (err.identifier, identifier))
%!      error ("identifier '%s', expected '%s'", err.identifier, identifier);
%!    endif
%!    if (! any (strcmp (err.message, {message, ["modesplit: " message]})))
%!      error ("message '%s', expected '%s'", err.message, message);
%!    endif
%!  end_try_catch
%!  if (! raised)
%!    error ("no error, expected '%s'", message);
%!  endif
%!endfunction

%!function two_outputs (varargin)
%!  [a, b] = modesplit (varargin{:});
%!endfunction

## The worked example: threshold, cut point; the order of X does not matter.
%!test
%! x = [1:8, 20:27];
%! table = [1.5, 0; 1.25, 14; 1.0, 14; 0, 4.5; -1, 4.5; NaN, 0; Inf, 0];
%! for k = 1:rows (table)
%!   for order = {1:16, 16:-1:1, [9:16, 1:8]}
%!     c = modesplit (x(order{1}), table(k, 1));
%!     assert (class (c), "double");
%!     assert (size (c), [1, 1]);
%!     assert (isreal (c));
%!     assert (c, table(k, 2));
%!   endfor
%! endfor

## Asked for no output, a call still returns its result (in ans).
%!test
%! modesplit ([1:8, 20:27], 1.0);
%! assert (ans, 14);

%!test
%! assert (modesplit (zeros (1, 0), -1), 0);
%! assert (modesplit (5, -1), 0);
%! assert (modesplit ([1 1 1 1 2 2 2 2], 1.0), 1.5);

## The example sample of the toolbox folder, one value a line, read as a
## user reads it: load gives a column, which the transpose makes the row.
%!test
%! file = fullfile (fileparts (which ("modesplit_demo")), "examples", "two_groups.txt");
%! X = load (file)';
%! assert (size (X), [1, 500]);
%! assert (modesplit (X, 1.0), 13.64095, 1e-12);

## Only the threshold's first element counts, whatever its class.
%!test
%! x = [1:8, 20:27];
%! assert (modesplit (x, [1.0, 100, 100]), 14);
%! assert (modesplit (x, [1.5; 0; 0]), 0);
%! assert (modesplit (x, int8 ([1, 0])), 14);
%! assert (modesplit (x, uint8 (2)), 0);
%! assert (modesplit (x, single (1.25)), 14);
%! assert (modesplit (x, int64 (-1)), 4.5);

## The four argument errors, in the order in which they are checked.
%!test
%! x = [1:8, 20:27];
%! check_error (@() modesplit (), "", "Incorrect number of inputs");
%! check_error (@() modesplit (x), "", "Incorrect number of inputs");
%! check_error (@() modesplit (x, 1, 1), "", "Incorrect number of inputs");
%! check_error (@() two_outputs (x), "", "Incorrect number of inputs");
%! check_error (@() two_outputs (x, 1), "", "Too many outputs.");
%! check_error (@() two_outputs (ones (1, 3, 2), 1), "", "Too many outputs.");
%! check_error (@() modesplit (ones (1, 3, 2), 1), "",
%!              "Incorrect number of dimensions in input: X");
%! check_error (@() modesplit (ones (1, 3, 2), []), "",
%!              "Incorrect number of dimensions in input: X");
%! check_error (@() modesplit (x', 1), "", "Incorrect size of input: X");
%! check_error (@() modesplit ([], 1), "", "Incorrect size of input: X");
%! check_error (@() modesplit (reshape (x, 2, 8), 1), "", "Incorrect size of input: X");
%! check_error (@() modesplit ("abc"', 1), "", "Incorrect size of input: X");

## What X and the threshold must be, each refusal with its identifier.
%!test
%! x = [1:8, 20:27];
%! not_numeric = {"modesplit:xNotNumeric", "Input X must be numeric."};
%! check_error (@() modesplit (true (1, 8), 1), not_numeric{:});
%! check_error (@() modesplit ("abcdefgh", 1), not_numeric{:});
%! check_error (@() modesplit ({1, 2}, 1), not_numeric{:});
%! check_error (@() modesplit (struct ("a", 1), 1), not_numeric{:});
%! check_error (@() modesplit (@sin, 1), not_numeric{:});
%! check_error (@() modesplit (sparse (x), 1), "modesplit:xSparse",
%!              "Input X must be full, not sparse.");
%! check_error (@() modesplit (x * 1i, 1), "modesplit:xComplex",
%!              "Input X must be real, not complex.");
%! check_error (@() modesplit (single (x) + 1i, 1), "modesplit:xComplex",
%!              "Input X must be real, not complex.");
%! check_error (@() modesplit ("a", []), not_numeric{:});
%! t_not_numeric = {"modesplit:thresholdNotNumeric", "Input threshold must be numeric."};
%! check_error (@() modesplit (x, "a"), t_not_numeric{:});
%! check_error (@() modesplit (x, true), t_not_numeric{:});
%! check_error (@() modesplit (x, {1}), t_not_numeric{:});
%! check_error (@() modesplit (x, sparse (1)), "modesplit:thresholdSparse",
%!              "Input threshold must be full, not sparse.");
%! t_complex = {"modesplit:thresholdComplex", "Input threshold must be real, not complex."};
%! check_error (@() modesplit (x, complex (1.0, 5)), t_complex{:});
%! check_error (@() modesplit (x, complex (1.0, 0)), t_complex{:});
%! check_error (@() modesplit (x, single (1i)), t_complex{:});
%! t_empty = {"modesplit:thresholdEmpty", "Input threshold must have at least one element."};
%! check_error (@() modesplit (x, []), t_empty{:});
%! check_error (@() modesplit (x, zeros (1, 0, "int8")), t_empty{:});
%! check_error (@() modesplit (x, zeros (3, 0, 2)), t_empty{:});

## Single and integer X are read as the doubles they hold.
%!test
%! samples = {[1:8, 20:27], [3 3 3 4 4 9 9 9 10 10 10 11 1 2 12 12 0 7]};
%! classes = {"single", "int8", "uint8", "int16", "uint16", "int32", "uint32", ...
%!            "int64", "uint64"};
%! for s = samples
%!   for t = [1.0, 0]
%!     expected = modesplit (s{1}, t);
%!     for c = classes
%!       assert (modesplit (cast (s{1}, c{1}), t), expected, 0);
%!     endfor
%!   endfor
%! endfor
%! ## 64-bit integers beyond 2^53 are rounded to the nearest double once.
%! big = int64 (2)^60 + int64 ([0:7, 1000:1007]);
%! assert (modesplit (big, 0.5), modesplit (double (big), 0.5), 0);
%! ## An Octave range is a double row like any other.
%! assert (modesplit (1:16, 0), modesplit ([1:16], 0), 0);
%! ## Single precision values are widened exactly, not re-rounded.
%! y = single ([0.1, 0.2, 0.3, 0.4, 2.1, 2.2, 2.3, 2.4]);
%! assert (modesplit (y, 0), modesplit (double (y), 0), 0);

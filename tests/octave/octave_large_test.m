## A sample too long for the library's int count: with Octave's 64-bit sizes
## X can have 2^31 elements, and the module refuses it instead of cutting a
## truncated sample. Needs 2 GiB, so ctest runs it only when asked for the
## Long configuration (ctest -C Long).

%!test
%! x = zeros (1, 2^31, "int8");
%! try
%!   modesplit (x, 1);
%!   error ("no error for a sample of 2^31 values");
%! catch err
%!   assert (err.identifier, "modesplit:xTooLong");
%!   assert (any (strcmp (err.message, {"Input X must have fewer than 2^31 elements.", ...
%!                                      "modesplit: Input X must have fewer than 2^31 elements."})));
%! end_try_catch

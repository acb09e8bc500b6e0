## mdaread.mex and mdawrite.mex in GNU Octave: round trips in every encoding
## and in odd shapes, the library's own bytes and elements for the same array
## (from mda_reference, which runs Mda::write and Mda::read), the header
## forms that only other writers produce, and every refusal with its
## identifier. Run by ctest through Octave's test() with the toolbox folder
## of the build on the path; MDA_REFERENCE and MDA_TEST_DATA come from ctest.

%!function check_error (call, identifier, within)
%!  raised = false;
%!  try
%!    call ();
%!  catch err
%!    raised = true;
%!    if (! strcmp (err.identifier, identifier))
%!      error ("identifier '%s' ('%s'), expected '%s'", err.identifier, err.message,
%!             identifier);
%!    endif
%!    if (isempty (strfind (err.message, within)))
%!      error ("message '%s' does not contain '%s'", err.message, within);
%!    endif
%!  end_try_catch
%!  if (! raised)
%!    error ("no error, expected '%s'", identifier);
%!  endif
%!endfunction

%!function three_outputs (path)
%!  [a, b, c] = mdaread (path);
%!endfunction

%!function one_output (varargin)
%!  x = mdawrite (varargin{:});
%!endfunction

%!function bytes = bytes_of (path)
%!  fid = fopen (path, "r");
%!  bytes = fread (fid, Inf, "uint8=>uint8");
%!  fclose (fid);
%!endfunction

## A file of int32 header words followed by elements of an fwrite precision.
%!function path = raw_file (words, elements, precision)
%!  path = [tempname() ".mda"];
%!  fid = fopen (path, "w");
%!  fwrite (fid, words, "int32");
%!  fwrite (fid, elements, precision);
%!  fclose (fid);
%!endfunction

## What the library makes of A in DTYPE: the bytes Mda::write gives and the
## doubles Mda::read then gives.
%!function [bytes, back] = library_file (A, dtype)
%!  base = tempname ();
%!  fid = fopen ([base ".in"], "w");
%!  fwrite (fid, [ndims(A), size(A)], "int32");
%!  fwrite (fid, double (A(:)), "double");
%!  fclose (fid);
%!  [status, text] = system (sprintf ("'%s' %s '%s.in' '%s.mda' '%s.back'",
%!                                    getenv ("MDA_REFERENCE"), dtype, base, base, base));
%!  assert (status, 0, text);
%!  bytes = bytes_of ([base ".mda"]);
%!  fid = fopen ([base ".back"], "r");
%!  back = fread (fid, Inf, "double");
%!  fclose (fid);
%!  delete ([base ".in"], [base ".mda"], [base ".back"]);
%!endfunction

## Values that every encoding treats differently: fractions, both signs,
## values beyond 8, 16 and 32 bits and beyond single's range, NaN, the
## infinities and -0.
%!function v = awkward (n)
%!  base = [0.1, -1.9, 70000.7, 3.99, -32769, 65535, 256, -0, 1e10, -2147483649, ...
%!          NaN, Inf, -Inf, 1e40, -5.5, 2147483647, 16777217, -128, 255.5, 1e-50];
%!  v = base(mod (0:n-1, numel (base)) + 1) + floor ((0:n-1) / numel (base));
%!endfunction

## Round trips: values each encoding holds exactly, in every shape; the
## array comes back as doubles of the same size, with the file's type name.
%!test
%! shapes = {[1 1], [1 9], [9 1], [2 3 4], [2 1 1 3], [3 2 1 1 2 1 2], ...
%!           [2, ones(1, 47), 3], [ones(1, 49), 2]};
%! exact = struct ("complex", @(k) double (single (k) / 7), ...
%!                 "byte", @(k) mod (k * 37, 256), ...
%!                 "float32", @(k) double (single (k) / 3 - 1e5), ...
%!                 "int16", @(k) mod (k * 541, 65536) - 32768, ...
%!                 "int32", @(k) k * 100003 - 2^30, ...
%!                 "uint16", @(k) mod (k * 541, 65536));
%! path = [tempname() ".mda"];
%! for dtype = fieldnames (exact)'
%!   for s = shapes
%!     A = reshape (exact.(dtype{1}) (0:prod (s{1}) - 1), s{1});
%!     mdawrite (A, path, dtype{1});
%!     [B, t] = mdaread (path);
%!     assert (class (B), "double");
%!     assert (size (B), size (A));
%!     assert (isequal (B, A), "%s %s", dtype{1}, mat2str (s{1}));
%!     assert (t, dtype{1});
%!   endfor
%! endfor
%! delete (path);

## The default data type of each class, and the class's values written as
## doubles; doubles are narrowed to float32 by default.
%!test
%! path = [tempname() ".mda"];
%! cases = {single([0.5 -2; 3 1e30]), "float32"; int16([-32768 5; 7 32767]), "int16";
%!          int32([intmin("int32") 1; 2 intmax("int32")]), "int32";
%!          uint16([0 1; 2 65535]), "uint16"; uint8([0 1; 128 255]), "byte";
%!          logical([1 0; 0 1]), "byte"};
%! for k = 1:rows (cases)
%!   mdawrite (cases{k, 1}, path);
%!   [B, t] = mdaread (path);
%!   assert (t, cases{k, 2});
%!   assert (B, double (cases{k, 1}));
%! endfor
%! mdawrite ([0.1 1; 2 3], path);
%! [B, t] = mdaread (path);
%! assert (t, "float32");
%! assert (B, double (single ([0.1 1; 2 3])));
%! ## Classes without a default take any DTYPE.
%! mdawrite (int8 ([-128 127]), path, "int16");
%! assert (mdaread (path), [-128 127]);
%! mdawrite (uint64 (2)^40, path, "float32");
%! assert (mdaread (path), 2^40);
%! delete (path);

## mdaread's result is made by Octave's builtin zeros and then written: a
## zeros of the user's is never called (this one would hand out an array it
## keeps, which the read would then overwrite), and no zeros made afterwards
## holds anything but zeros.
%!test
%! folder = tempname ();
%! mkdir (folder);
%! fid = fopen (fullfile (folder, "zeros.m"), "w");
%! fprintf (fid, "function z = zeros (varargin)\n  global user_zeros_calls\n");
%! fprintf (fid, "  user_zeros_calls += 1;\n  persistent kept\n");
%! fprintf (fid, "  kept = 7 * ones (varargin{:});\n  z = kept;\nendfunction\n");
%! fclose (fid);
%! path = [tempname() ".mda"];
%! A = reshape (1:24, 2, 3, 4);
%! mdawrite (A, path, "int16");
%! global user_zeros_calls
%! user_zeros_calls = 0;
%! state = warning ("off", "Octave:shadowed-function");
%! addpath (folder);
%! unwind_protect
%!   B = mdaread (path);
%!   assert (user_zeros_calls, 0);
%!   assert (B, A);
%!   assert (zeros (2, 3, 4), 7 * ones (2, 3, 4));
%!   assert (user_zeros_calls, 1);
%! unwind_protect_cleanup
%!   rmpath (folder);
%!   warning (state);
%!   clear -global user_zeros_calls
%!   delete (fullfile (folder, "zeros.m"), path);
%!   rmdir (folder);
%! end_unwind_protect
%! C = mdaread (fullfile (getenv ("MDA_TEST_DATA"), "int16_2x3.mda"));
%! assert (zeros (2, 3), [0 0 0; 0 0 0]);
%! assert (zeros (1, 1), 0);

## Should the builtin zeros be out of reach (a builtin of the user's), what
## comes back is not taken unless it is the double array asked for: an array
## of another class or size, or a sparse one, gives way to one that mdaread
## makes itself.
%!test
%! folder = tempname ();
%! mkdir (folder);
%! fid = fopen (fullfile (folder, "builtin.m"), "w");
%! fprintf (fid, "function z = builtin (varargin)\n  global user_builtin_answer\n");
%! fprintf (fid, "  z = user_builtin_answer;\nendfunction\n");
%! fclose (fid);
%! path = [tempname() ".mda"];
%! global user_builtin_answer
%! state = warning ("off", "Octave:shadowed-function");
%! addpath (folder);
%! unwind_protect
%!   cases = {reshape(1:24, 2, 3, 4), {"text", zeros(2, 4, 3), zeros(24, 1), ...
%!                                     zeros(2, 3, 4, "single"), int16(zeros(2, 3, 4))};
%!            reshape(1:24, 4, 6), {sparse(4, 6), zeros(6, 4)}};
%!   for k = 1:rows (cases)
%!     A = cases{k, 1};
%!     mdawrite (A, path, "int16");
%!     for answer = cases{k, 2}
%!       user_builtin_answer = answer{1};
%!       assert (mdaread (path), A);
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   rmpath (folder);
%!   warning (state);
%!   clear -global user_builtin_answer
%!   delete (fullfile (folder, "builtin.m"), path);
%!   rmdir (folder);
%! end_unwind_protect

## The library's bytes for the same array, and the library's elements for
## the same file, in all six encodings, bit for bit.
%!test
%! path = [tempname() ".mda"];
%! for dtype = {"complex", "byte", "float32", "int16", "int32", "uint16"}
%!   for s = {[4 5], [1 1], [1 20], [3 1 2]}
%!     A = reshape (awkward (prod (s{1})), s{1});
%!     [bytes, back] = library_file (A, dtype{1});
%!     mdawrite (A, path, dtype{1});
%!     assert (isequal (bytes_of (path), bytes), "%s %s", dtype{1}, mat2str (s{1}));
%!     B = mdaread (path);
%!     assert (typecast (B(:), "uint64"), typecast (back, "uint64"));
%!   endfor
%! endfor
%! ## single and logical arrive as the doubles they hold.
%! S = single (reshape (awkward (12), 3, 4));
%! mdawrite (S, path);
%! assert (bytes_of (path), library_file (double (S), "float32"));
%! L = logical (mod (1:10, 3));
%! mdawrite (L, path);
%! assert (bytes_of (path), library_file (double (L), "byte"));
%! delete (path);

## The header forms that only other writers produce: the untyped header
## (complex elements), N = 1, a size of 0, trailing sizes of 1.
%!test
%! data = getenv ("MDA_TEST_DATA");
%! [A, t] = mdaread (fullfile (data, "complex_untyped.mda"));
%! assert (A, [3; 4]);
%! assert (t, "complex");
%! assert (mdaread (fullfile (data, "int16_2x3.mda")), [1 300 -5; -2 4 6]);
%! assert (size (mdaread (fullfile (data, "uint16_n1.mda"))), [7 1]);
%! assert (size (mdaread (fullfile (data, "int32_sizes_3_0.mda"))), [3 1]);
%! assert (size (mdaread (fullfile (data, "byte_2x2x2.mda"))), [2 2 2]);
%! trailing = raw_file ([-4 2 5 2 3 1 1 1], [1 2 3 4 5 6], "int16");
%! [A, t] = mdaread (trailing);
%! assert (A, [1 3 5; 2 4 6]);
%! assert (t, "int16");
%! delete (trailing);

## Every refusal of mdaread, with its identifier and the path in its message.
%!test
%! data = getenv ("MDA_TEST_DATA");
%! good = fullfile (data, "int16_2x3.mda");
%! check_error (@() mdaread (), "mdaread:inputCount", "one input");
%! check_error (@() mdaread (good, good), "mdaread:inputCount", "one input");
%! check_error (@() three_outputs (good), "mdaread:outputCount", "at most two");
%! check_error (@() mdaread (1), "mdaread:pathNotText", "PATH");
%! check_error (@() mdaread ({good}), "mdaread:pathNotText", "PATH");
%! check_error (@() mdaread ([good; good]), "mdaread:pathNotText", "PATH");
%! missing = [tempname() ".mda"];
%! check_error (@() mdaread (missing), "mdaread:cannotOpen", [missing "'"]);
%! check_error (@() mdaread (missing), "mdaread:cannotOpen", "No such file or directory");
%! files = {"empty.mda", "mdaread:badHeader"; "dims_51.mda", "mdaread:badHeader";
%!          "unknown_type.mda", "mdaread:unknownType";
%!          "int16_2x3_cut28.mda", "mdaread:truncated"};
%! for k = 1:rows (files)
%!   path = fullfile (data, files{k, 1});
%!   check_error (@() mdaread (path), files{k, 2}, ["'" path "'"]);
%! endfor
%! ## '' is an empty path, which no file has.
%! check_error (@() mdaread (""), "mdaread:cannotOpen", "File ''");
%! ## What comes before char(0) names a good file, which must not be read.
%! check_error (@() mdaread ([good char(0) "x"]), "mdaread:nulInPath", "char(0)");
%! ## Neither waited on nor read: a directory, and a FIFO that holds a whole
%! ## file from a writer that keeps it open.
%! check_error (@() mdaread (data), "mdaread:notRegularFile",
%!              ["'" data "' is not a regular file (a directory)"]);
%! fifo = [tempname() ".mda"];
%! assert (mkfifo (fifo, 600), 0);  # the digits of an octal mode
%! writer = fopen (fifo, "r+");
%! fwrite (writer, bytes_of (good));
%! fflush (writer);
%! check_error (@() mdaread (fifo), "mdaread:notRegularFile", "(a FIFO)");
%! fclose (writer);
%! delete (fifo);
%! ## Refused from the header alone: 2^32 elements would be 32 GiB.
%! huge = raw_file ([-3 4 2 65536 65536], [], "float32");
%! check_error (@() mdaread (huge), "mdaread:tooLarge", ["'" huge "'"]);
%! delete (huge);
%! ## A refused read assigns nothing.
%! A = 5;
%! try
%!   A = mdaread (fullfile (data, "int16_2x3_cut28.mda"));
%! end_try_catch
%! assert (A, 5);

## Every refusal of mdawrite, with its identifier; none creates the file.
%!test
%! path = [tempname() ".mda"];
%! A = magic (4);
%! check_error (@() mdawrite (A), "mdawrite:inputCount", "two or three");
%! check_error (@() mdawrite (A, path, "int16", 1), "mdawrite:inputCount", "two or three");
%! check_error (@() one_output (A, path), "mdawrite:outputCount", "no output");
%! for bad = {"text", {1}, struct("a", 1), @sin}
%!   check_error (@() mdawrite (bad{1}, path), "mdawrite:notNumeric", "numeric or logical");
%! endfor
%! check_error (@() mdawrite (sparse (A), path), "mdawrite:sparse", "sparse");
%! check_error (@() mdawrite (sparse (true), path), "mdawrite:sparse", "sparse");
%! check_error (@() mdawrite (A + 1i, path), "mdawrite:complex", "complex");
%! check_error (@() mdawrite (complex (int16 (A), int16 (1)), path, "int16"), "mdawrite:complex", "complex");
%! check_error (@() mdawrite (zeros ([ones(1, 50), 2]), path), "mdawrite:tooManyDimensions",
%!              "50");
%! check_error (@() mdawrite ([], path), "mdawrite:empty", "at least one element");
%! check_error (@() mdawrite (zeros (2, 0, 3), path), "mdawrite:empty", "at least one element");
%! check_error (@() mdawrite (false (2^27 + 1, 1), path), "mdawrite:tooLarge", "2^27");
%! check_error (@() mdawrite (A, 5), "mdawrite:pathNotText", "PATH");
%! check_error (@() mdawrite (A, [path; path]), "mdawrite:pathNotText", "PATH");
%! check_error (@() mdawrite (A, path, 3), "mdawrite:dtypeNotText", "DTYPE");
%! check_error (@() mdawrite (A, path, ["int16"; "int32"]), "mdawrite:dtypeNotText", "DTYPE");
%! for name = {"float64", "FLOAT32", "", "int8"}
%!   check_error (@() mdawrite (A, path, name{1}), "mdawrite:unknownType", "'float32'");
%! endfor
%! for c = {"int8", "uint32", "int64", "uint64"}
%!   check_error (@() mdawrite (cast (A, c{1}), path), "mdawrite:noDefaultType", "DTYPE");
%! endfor
%! ## What comes before char(0) is PATH and a good name.
%! check_error (@() mdawrite (A, [path char(0) ".txt"]), "mdawrite:nulInPath", "char(0)");
%! check_error (@() mdawrite (A, path, ["int16" char(0) "junk"]), "mdawrite:unknownType",
%!              "'float32'");
%! assert (exist (path, "file"), 0);

## A write replaces the file whole: a symbolic link stays a link and the
## file it names gets the array, with its permission bits; nothing else is
## left in the folder.
%!test
%! folder = tempname ();
%! mkdir (folder);
%! target = fullfile (folder, "a.mda");
%! link = fullfile (folder, "link.mda");
%! mdawrite (1, target, "byte");
%! assert (system (sprintf ("chmod 640 '%s'", target)), 0);
%! assert (symlink ("a.mda", link), 0);
%! mdawrite (magic (3), link, "int16");
%! assert (S_ISLNK (lstat (link).mode));
%! assert (mdaread (target), magic (3));
%! assert (bitand (stat (target).mode, 511), 416);
%! names = {dir(folder).name};
%! assert (sort (names(! ismember (names, {".", ".."}))), {"a.mda", "link.mda"});
%! delete (link, target);
%! rmdir (folder);

## A failed open, write or close names the path and the system's reason.
%!test
%! check_error (@() mdawrite (rand (300), "/dev/full"), "mdawrite:writeFailed",
%!              "'/dev/full'");
%! check_error (@() mdawrite (1, "/dev/full"), "mdawrite:writeFailed",
%!              "No space left on device");
%! nowhere = fullfile (tempname (), "a.mda");
%! check_error (@() mdawrite (1, nowhere), "mdawrite:writeFailed", ["'" nowhere "'"]);
%! ## A FIFO that no process reads is refused at once, not waited on.
%! fifo = [tempname() ".mda"];
%! assert (mkfifo (fifo, 600), 0);
%! check_error (@() mdawrite (1, fifo), "mdawrite:notRegularFile",
%!              ["'" fifo "' is not a regular file (a FIFO with no reader)"]);
%! delete (fifo);

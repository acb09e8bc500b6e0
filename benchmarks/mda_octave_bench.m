## mdaread and mdawrite against Octave's own fread and fwrite, in one Octave
## process, on the same 10^7 elements in float32 and in int16.
##
##   octave-cli --norc --quiet --no-history --eval \
##     "addpath(make_absolute_filename('build/release/toolbox'), \
##      make_absolute_filename('build/release/bench-mex')); run('benchmarks/mda_octave_bench.m')"
##
## Reading: mdaread(file) against fread(f, Inf, '<type>=>double') past the
## header of a second file with the same bytes, both giving 10^7 doubles.
## Each file is read once before timing, so both are read from the page
## cache. Writing: mdawrite(A, file, dtype) against fopen, fwrite(f, A,
## dtype), fclose, each contender overwriting a file of its own, so both
## write into the page cache after freeing the same pages. The contenders
## alternate, the first of each pair changing every round, and each result is
## released before the next call. Every output is checked against the other
## contender's. Printed: the median time of each, its spread (fastest and
## slowest round) and the ratio of the medians (below 1: the module is
## faster).
##
## With build/release/bench-mex on the path, a first race measures what
## returning 10^7 doubles from a MEX function costs in Octave, for each way
## of making the array that mex_result_floor(n, way) knows (see
## benchmarks/mex_result_floor.cpp), against fread of float32; and the reads
## race mex_result_floor(n, "mdaread") too, the array made as mdaread makes
## it and filled, without a file: mdaread's own cost is its time above it.

n = 1e7;
rounds = 15;
folder = tempname ();
mkdir (folder);

rand ("seed", 42);
randn ("seed", 42);
cases = struct ("dtype", {"float32", "int16"}, ...
                "values", {double(single(randn (n, 1) * 1000)), ...
                           round((rand (n, 1) - 0.5) * 65535)});

function times = race (rounds, contenders)
  ## Seconds of each contender (a column each) in every round; the order in
  ## which they run turns by one every round.
  k = numel (contenders);
  times = zeros (rounds, k);
  for r = 1:rounds
    for j = circshift (1:k, [0, r])
      times(r, j) = contenders{j} ();
    endfor
  endfor
endfunction

function report (what, module, octave)
  printf ("%-28s %8.1f ms [%6.1f .. %6.1f]   %8.1f ms [%6.1f .. %6.1f]   %5.2f\n", what,
          1000 * median (module), 1000 * min (module), 1000 * max (module),
          1000 * median (octave), 1000 * min (octave), 1000 * max (octave),
          median (module) / median (octave));
endfunction

function t = timed_floor (n, way)
  tic ();
  x = mex_result_floor (n, way);
  t = toc ();
  clear x;
endfunction

function t = timed_mdaread (path)
  tic ();
  x = mdaread (path);
  t = toc ();
  clear x;
endfunction

function t = timed_fread (path, header_bytes, precision)
  tic ();
  f = fopen (path, "r");
  fseek (f, header_bytes, SEEK_SET);
  x = fread (f, Inf, precision);
  fclose (f);
  t = toc ();
  clear x;
endfunction

function t = timed_mdawrite (A, path, dtype)
  tic ();
  mdawrite (A, path, dtype);
  t = toc ();
endfunction

function t = timed_fwrite (A, path, dtype)
  tic ();
  f = fopen (path, "w");
  fwrite (f, A, dtype);
  fclose (f);
  t = toc ();
endfunction

## A typed header of an n-by-1 array: type, bytes per element, N = 2, sizes.
header_bytes = 4 * 5;

have_floor = exist ("mex_result_floor") == 3;
if (! have_floor)
  printf ("(mex_result_floor not on the path: no floor under the reads)\n");
endif
printf ("%d elements, %d rounds: median [fastest .. slowest]\n", n, rounds);

if (have_floor)
  ## What each way of making the result costs, returned, against fread of
  ## the same number of float32 values.
  ways = {"zeroed", "uninit", "setpr", "setdoubles", "interpreter", "none"};
  expected = 0.5 * (0:n-1)';
  fread_file = fullfile (folder, "floor_fread.mda");
  mdawrite (expected, fread_file, "float32");
  f = fopen (fread_file, "r");
  fseek (f, header_bytes, SEEK_SET);
  b = fread (f, Inf, "float32=>double");
  fclose (f);
  for w = ways
    x = mex_result_floor (n, w{1});
    if (! strcmp (w{1}, "none") && ! (isequal (x, expected, b) && isa (x, "double")))
      error ("mex_result_floor (n, '%s') is not the array", w{1});
    endif
  endfor
  clear x b;
  contenders = {@() timed_fread(fread_file, header_bytes, "float32=>double")};
  for w = ways
    contenders{end + 1} = @() timed_floor (n, w{1});
  endfor
  times = race (rounds, contenders);
  printf ("%-28s %-34s %-34s %s\n", "returning 10^7 doubles", "way", "fread float32", "ratio");
  for k = 1:numel (ways)
    report (["  " ways{k}], times(:, k + 1), times(:, 1));
  endfor
  delete (fread_file);
  printf ("\n");
endif

printf ("%-28s %-34s %-34s %s\n", "", "module", "Octave", "ratio");
for c = cases
  mda_file = fullfile (folder, ["read_" c.dtype ".mda"]);
  fread_file = fullfile (folder, ["read_" c.dtype "_fread.mda"]);
  mdawrite (c.values, mda_file, c.dtype);
  mdawrite (c.values, fread_file, c.dtype);
  precision = [c.dtype "=>double"];

  ## Into the page cache, and the two readers agree.
  a = mdaread (mda_file);
  f = fopen (fread_file, "r");
  fseek (f, header_bytes, SEEK_SET);
  b = fread (f, Inf, precision);
  fclose (f);
  if (! isequal (a, b, c.values))
    error ("the readers disagree on %s", c.dtype);
  endif
  clear a b;

  readers = {@() timed_mdaread(mda_file), @() timed_fread(fread_file, header_bytes, precision)};
  if (have_floor)
    readers{end + 1} = @() timed_floor (n, "mdaread");
  endif
  times = race (rounds, readers);
  report (["read " c.dtype], times(:, 1), times(:, 2));
  if (have_floor)
    printf ("%-28s %8.1f ms [%6.1f .. %6.1f]   (mdaread above it: %.1f ms)\n",
            "  of which returning 10^7", 1000 * median (times(:, 3)), 1000 * min (times(:, 3)),
            1000 * max (times(:, 3)), 1000 * (median (times(:, 1)) - median (times(:, 3))));
  endif

  module_file = fullfile (folder, ["write_" c.dtype ".mda"]);
  octave_file = fullfile (folder, ["write_" c.dtype ".raw"]);
  times = race (rounds, {@() timed_mdawrite(c.values, module_file, c.dtype),
                         @() timed_fwrite(c.values, octave_file, c.dtype)});
  report (["write " c.dtype], times(:, 1), times(:, 2));
  f = fopen (module_file, "r");
  fseek (f, header_bytes, SEEK_SET);
  written = fread (f, Inf, "uint8=>uint8");
  fclose (f);
  f = fopen (octave_file, "r");
  if (! isequal (written, fread (f, Inf, "uint8=>uint8")))
    error ("the writers disagree on %s", c.dtype);
  endif
  fclose (f);
  delete (mda_file, fread_file, module_file, octave_file);
endfor
rmdir (folder);

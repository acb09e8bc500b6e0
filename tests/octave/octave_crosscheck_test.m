## modesplit.mex against the native library and against mexrun with
## modesplit.mexa64: on seeded samples of mixed kinds, and on a sample of
## 10^6 values, every cut point has the same bits. ctest passes the programs
## in the environment: MODESPLIT_REFERENCE (writes the samples with the
## library's cut points), MODESPLIT_MEXRUN and MODESPLIT_MEXA64.

%!function cases = read_cases (file)
%!  ## Records of modesplit_reference: int32 kind, int32 N, double threshold,
%!  ## double cut point, N doubles.
%!  fid = fopen (file, "r");
%!  assert (fid >= 0, "cannot open %s", file);
%!  cases = struct ("kind", {}, "threshold", {}, "cut", {}, "x", {});
%!  while (true)
%!    head = fread (fid, 2, "int32");
%!    if (numel (head) < 2)
%!      break;
%!    endif
%!    pair = fread (fid, 2, "double");
%!    x = fread (fid, head(2), "double")';
%!    cases(end+1) = struct ("kind", head(1), "threshold", pair(1), "cut", pair(2), ...
%!                           "x", reshape (x, 1, head(2)));
%!  endwhile
%!  fclose (fid);
%!endfunction

## What mexrun prints with --hex for each (sample file, threshold) pair, in a
## single shell call; a failed call prints ERROR in its place.
%!function hex = mexrun_cuts (mexrun, module, files, thresholds)
%!  list = [tempname() ".list"];
%!  fid = fopen (list, "w");
%!  for k = 1:numel (files)
%!    fprintf (fid, "%s %.17g\n", files{k}, thresholds(k));
%!  endfor
%!  fclose (fid);
%!  command = sprintf (["while read f t; do '%s' --hex '%s' \"$f\" \"$t\" ", ...
%!                      "|| echo ERROR; done < '%s'"], mexrun, module, list);
%!  [status, out] = system (command);
%!  delete (list);
%!  assert (status, 0);
%!  hex = strsplit (strtrim (out), "\n");
%!endfunction

%!function file = write_sample (x)
%!  file = [tempname() ".txt"];
%!  fid = fopen (file, "w");
%!  fprintf (fid, "%.17g\n", x);
%!  fclose (fid);
%!endfunction

%!shared cases, mexrun, mexa64, seed_line
%! mexrun = getenv ("MODESPLIT_MEXRUN");
%! mexa64 = getenv ("MODESPLIT_MEXA64");
%! file = [tempname() ".bin"];
%! [status, seed_line] = system (sprintf ("'%s' '%s'", getenv ("MODESPLIT_REFERENCE"), file));
%! assert (status, 0, seed_line);
%! cases = read_cases (file);
%! delete (file);

%!test
%! assert (numel (cases) > 100);
%! for k = 1:numel (cases)
%!   c = cases(k);
%!   got = modesplit (c.x, c.threshold);
%!   if (typecast (got, "uint64") != typecast (c.cut, "uint64"))
%!     error ("%s: case %d (kind %d, N %d, threshold %.17g): %.17g, library %.17g",
%!            strtrim (seed_line), k, c.kind, numel (c.x), c.threshold, got, c.cut);
%!   endif
%! endfor

%!test
%! files = arrayfun (@(c) write_sample (c.x), cases, "UniformOutput", false);
%! unwind_protect
%!   hex = mexrun_cuts (mexrun, mexa64, files, [cases.threshold]);
%! unwind_protect_cleanup
%!   cellfun (@delete, files);
%! end_unwind_protect
%! assert (numel (hex), numel (cases));
%! for k = 1:numel (cases)
%!   if (! strcmpi (hex{k}, num2hex (cases(k).cut)))
%!     error ("%s: case %d (kind %d, N %d): mexrun %s, library %s", strtrim (seed_line), k,
%!            cases(k).kind, numel (cases(k).x), hex{k}, num2hex (cases(k).cut));
%!   endif
%! endfor

## 10^6 values in two groups: a cut between them, the same through Octave and
## through mexrun.
%!test
%! rand ("state", 12);
%! randn ("state", 12);
%! x = [randn(1, 600000), 6 + randn(1, 400000)];
%! x = x(randperm (numel (x)));
%! c = modesplit (x, 1.0);
%! assert (c > 1 && c < 5, "cut point %.17g", c);
%! file = write_sample (x);
%! unwind_protect
%!   hex = mexrun_cuts (mexrun, mexa64, {file}, 1.0);
%! unwind_protect_cleanup
%!   delete (file);
%! end_unwind_protect
%! assert (hex{1}, num2hex (c));

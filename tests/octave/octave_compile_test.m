## toolbox/modesplit_compile.m run in Octave on a copy of the sources, in a
## folder whose path has spaces, called from another folder: the module it
## builds gives the cut points of the CMake-built modesplit.mex bit for bit,
## and its refusals carry their identifiers and leave the session as it was.
## It builds every module of the CMake build. ctest passes
## MODESPLIT_SOURCE_DIR and MODESPLIT_OCTAVE_MODULES (the CMake-built
## modules, comma-separated) in the environment.

## A copy of the given folders of the source tree, in a new folder; returns
## the copy's root and the new folder, to remove afterwards.
%!function [tree, scratch] = copy_sources (folders)
%!  scratch = tempname ();
%!  tree = fullfile (scratch, "a source tree");
%!  mkdir (tree);
%!  for f = folders
%!    [ok, msg] = copyfile (fullfile (getenv ("MODESPLIT_SOURCE_DIR"), f{1}), fullfile (tree, f{1}));
%!    assert (ok, msg);
%!  endfor
%!  ## Only what the compile builds may be found there.
%!  for module = dir (fullfile (tree, "toolbox", ["*." mexext()]))'
%!    delete (fullfile (tree, "toolbox", module.name));
%!  endfor
%!endfunction

%!function remove_folder (folder)
%!  confirm_recursive_rmdir (false, "local");
%!  if (exist (folder, "dir"))
%!    rmdir (folder, "s");
%!  endif
%!endfunction

## Seeded samples of every size from 1 to 20, around each power of two up to
## 2^13 (where the window list changes) and on to 10^4: two groups, one
## group, heavy ties, NaN, +-Inf, signed zeros, huge and tiny magnitudes.
%!function cases = sample_cases ()
%!  rand ("state", 8);
%!  randn ("state", 8);
%!  p = 2 .^ (3:13);
%!  sizes = unique ([1:20, p - 1, p, p + 1, round(logspace (log10 (21), 4, 24))]);
%!  kinds = {@(n) [randn(1, ceil (n / 2)), 5 + randn(1, floor (n / 2))],
%!           @(n) rand (1, n),
%!           @(n) round (3 * randn (1, n)),
%!           @(n) round ([2 * randn(1, ceil (0.6 * n)), 12 + 2 * randn(1, floor (0.4 * n))]),
%!           @(n) sprinkle ([randn(1, ceil (n / 2)), 6 + randn(1, floor (n / 2))], NaN, 0.05),
%!           @(n) sprinkle (sprinkle ([randn(1, ceil (n / 2)), 6 + randn(1, floor (n / 2))],
%!                                    Inf, 0.03), -Inf, 0.03),
%!           @(n) sprinkle (sprinkle (round (4 * rand (1, n)), NaN, 0.1), Inf, 0.1),
%!           @(n) repmat (2.5, 1, n),
%!           @(n) sprinkle ([zeros(1, floor (n / 2)), ones(1, ceil (n / 2))], -0, 0.3),
%!           @(n) 1e300 * [randn(1, ceil (n / 2)), 4 + randn(1, floor (n / 2))],
%!           @(n) 1e-300 * [randn(1, ceil (n / 2)), 4 + randn(1, floor (n / 2))]};
%!  cases = struct ("kind", {}, "x", {});
%!  for n = sizes
%!    for k = 1:numel (kinds)
%!      x = kinds{k}(n);
%!      cases(end+1) = struct ("kind", k, "x", x(randperm (n)));
%!    endfor
%!  endfor
%!endfunction

## x with about a fraction f of its values, chosen at random, set to v.
%!function x = sprinkle (x, v, f)
%!  x(rand (size (x)) < f) = v;
%!endfunction

## Adjacent thresholds t(1) < t(2) between which the CMake-built module's
## answer for x changes, found by bisection over the bit patterns of the
## non-negative doubles, which order them as numbers; empty when the answers
## at 0 and Inf agree. There a window's statistic equals the threshold to
## the last bit, so a statistic one bit off gives a different answer.
%!function t = boundary_pair (x)
%!  t = [];
%!  low = typecast (0, "uint64");
%!  high = typecast (Inf, "uint64");
%!  at_low = modesplit_cmake (x, 0);
%!  if (isequaln (at_low, modesplit_cmake (x, Inf)))
%!    return;
%!  endif
%!  while (high - low > 1)
%!    middle = low + idivide (high - low, uint64 (2));
%!    if (isequaln (modesplit_cmake (x, typecast (middle, "double")), at_low))
%!      low = middle;
%!    else
%!      high = middle;
%!    endif
%!  endwhile
%!  t = typecast ([low, high], "double");
%!endfunction

%!test
%! [tree, scratch] = copy_sources ({"toolbox", "gateway", "modesplit", "isotonic", "mexhost", "mda", ...
%!                                   "examples"});
%! elsewhere = fullfile (scratch, "another folder");
%! reference = fullfile (scratch, "reference");
%! mkdir (elsewhere);
%! mkdir (reference);
%! ## The CMake-built modules, each as <name>_cmake, in the same session.
%! cmake_built = strsplit (getenv ("MODESPLIT_OCTAVE_MODULES"), ",");
%! [~, names] = cellfun (@fileparts, cmake_built, "UniformOutput", false);
%! for k = 1:numel (names)
%!   copyfile (cmake_built{k}, fullfile (reference, [names{k} "_cmake." mexext()]));
%! endfor
%! start = pwd ();
%! saved_path = path ();
%! saved_flags = getenv ("CXXFLAGS");
%! unwind_protect
%!   cd (elsewhere);
%!   addpath (fullfile (tree, "toolbox"), reference);
%!   printed = evalc ("files = modesplit_compile ();");
%!   module = fullfile (tree, "toolbox", ["modesplit." mexext()]);
%!   assert (sort (files), sort (strcat (fullfile (tree, "toolbox", filesep ()), names, ...
%!                                       ["." mexext()])));
%!   for f = files
%!     assert (isfile (f{1}), f{1});
%!   endfor
%!   assert (! isempty (strfind (printed, module)), printed);
%!   assert (pwd (), elsewhere);
%!   assert (getenv ("CXXFLAGS"), saved_flags);
%!   assert (numel (dir (elsewhere)), 2, "files left in the current folder");
%!   assert (which ("modesplit"), module);
%!   cases = sample_cases ();
%!   thresholds = [0, 0.5, 1.0, 1.5, NaN];
%!   for c = cases
%!     for t = [thresholds, boundary_pair(c.x)]
%!       for x = {c.x, single(c.x)}
%!         got = modesplit (x{1}, t);
%!         expected = modesplit_cmake (x{1}, t);
%!         if (typecast (got, "uint64") != typecast (expected, "uint64"))
%!           error ("kind %d, N %d, %s, threshold %.17g: %.17g, CMake-built %.17g",
%!                  c.kind, numel (c.x), class (x{1}), t, got, expected);
%!         endif
%!       endfor
%!     endfor
%!   endfor
%!   ## The demo runs in the folder it built, on the example sample copied
%!   ## beside the modules.
%!   sample = fullfile (tree, "toolbox", "examples", "two_groups.txt");
%!   assert (isfile (sample));
%!   saved_display = getenv ("DISPLAY");
%!   unsetenv ("DISPLAY");
%!   printed = evalc ("c = modesplit_demo ();");
%!   setenv ("DISPLAY", saved_display);
%!   assert (c, modesplit (load (sample)', 1.0));
%!   assert (c != 0, printed);
%!   ## The Mda modules it built read back what they write, in every type.
%!   for name = {"mdaread", "mdawrite"}
%!     assert (which (name{1}), fullfile (tree, "toolbox", [name{1} "." mexext()]));
%!   endfor
%!   file = fullfile (scratch, "magic.mda");
%!   for dtype = {"complex", "byte", "float32", "int16", "int32", "uint16"}
%!     mdawrite (magic (4), file, dtype{1});
%!     [A, type] = mdaread (file);
%!     assert (A, magic (4));
%!     assert (type, dtype{1});
%!   endfor
%! unwind_protect_cleanup
%!   cd (start);
%!   path (saved_path);
%!   clear (names{:}, strcat (names, "_cmake"){:});
%!   remove_folder (scratch);
%! end_unwind_protect

## The refusals: no sources beside the toolbox folder (as in a release
## archive), a source that does not compile, an unknown option. Each leaves
## no module, and the current folder and the compiler flags as they were.
%!test
%! cases = {{"toolbox"}, "", {}, "modesplit_compile:noSources";
%!          {"toolbox", "gateway", "modesplit", "isotonic", "mexhost", "mda", "examples"}, ...
%!           "isotonic/isotonic.cpp", ...
%!           {}, "modesplit_compile:mexFailed";
%!          {"toolbox"}, "", {"fast"}, "modesplit_compile:badOption"};
%! start = pwd ();
%! saved_path = path ();
%! saved_flags = getenv ("CXXFLAGS");
%! setenv ("CXXFLAGS", "-O1");
%! unwind_protect
%!   for k = 1:rows (cases)
%!     [folders, broken, options, identifier] = cases{k, :};
%!     [tree, scratch] = copy_sources (folders);
%!     unwind_protect
%!       if (! isempty (broken))
%!         fid = fopen (fullfile (tree, broken), "w");
%!         fputs (fid, "#error this source does not compile\n");
%!         fclose (fid);
%!       endif
%!       addpath (fullfile (tree, "toolbox"));
%!       try
%!         evalc ("modesplit_compile (options{:});");
%!         error ("case %d: no error, expected %s", k, identifier);
%!       catch err
%!         assert (err.identifier, identifier, err.message);
%!       end_try_catch
%!       assert (pwd (), start);
%!       assert (getenv ("CXXFLAGS"), "-O1");
%!       assert (isempty (dir (fullfile (tree, "toolbox", ["*." mexext()]))));
%!     unwind_protect_cleanup
%!       path (saved_path);
%!       remove_folder (scratch);
%!     end_unwind_protect
%!   endfor
%! unwind_protect_cleanup
%!   if (isempty (saved_flags))
%!     unsetenv ("CXXFLAGS");
%!   else
%!     setenv ("CXXFLAGS", saved_flags);
%!   endif
%!   cd (start);
%! end_unwind_protect

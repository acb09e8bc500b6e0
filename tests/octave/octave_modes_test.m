## modesplit_modes.mex in GNU Octave: the labels against the cut points and
## sizes in X's own shape, the first cut's figures against modesplit_test's,
## samples without a cut, NaN left out or refused, classes and cases of the
## options, and the errors and examples that the help text lists. Run by
## ctest through Octave's test() with the toolbox folder of the build on the
## path.

%!function check_error (call, identifier)
%!  try
%!    call ();
%!  catch err
%!    if (! strcmp (err.identifier, identifier))
%!      error ("identifier '%s' (%s), expected '%s'", err.identifier, err.message, identifier);
%!    endif
%!    return;
%!  end_try_catch
%!  error ("no error, expected '%s'", identifier);
%!endfunction

%!function four_outputs (varargin)
%!  [a, b, c, d] = modesplit_modes (varargin{:});
%!endfunction

## The labels follow the cut points and the sizes, in X's shape; NaN get 0;
## MaxModes bounds the parts; the first cut's p-value and statistic are
## those of modesplit_test on the whole sample.
%!test
%! randn ("state", 22);
%! rand ("state", 22);
%! samples = {[randn(1, 300), 8 + randn(1, 200), 16 + randn(1, 250)], randn(1, 1000), ...
%!            [rand(1, 200), 5 + rand(1, 200)]', round(2 * [randn(1, 200), 6 + randn(1, 200), 12 + randn(1, 200)]), ...
%!            [randn(1, 100), NaN, 9 + randn(1, 100), NaN, NaN]', [randn(1, 60), Inf, -Inf]};
%! several = 0;
%! for k = 1:numel (samples)
%!   x = samples{k};
%!   for max_modes = {{}, {"MaxModes", 1}, {"MaxModes", 2}}
%!     [cuts, labels, info] = modesplit_modes (x, max_modes{1}{:});
%!     K = numel (cuts);
%!     assert (size (cuts), [1, K]);
%!     assert (all (diff (cuts) >= 0));
%!     assert (size (labels), size (x));
%!     assert (class (labels), "double");
%!     assert (all (labels(isnan (x)) == 0));
%!     assert (all (labels(! isnan (x)) >= 1 & labels(! isnan (x)) <= K + 1));
%!     assert (info.n, nnz (! isnan (x)));
%!     assert (size (info.pvalues), [1, K]);
%!     assert (size (info.statistics), [1, K]);
%!     assert (size (info.sizes), [1, K + 1]);
%!     assert (sum (info.sizes), info.n);
%!     assert (accumarray (labels(labels > 0)(:), 1, [K + 1, 1])', info.sizes);
%!     assert (size (info.resolutions), [1, K + 1]);
%!     [~, q] = modesplit_untie (x(! isnan (x)));
%!     assert (info.resolution, q);
%!     for j = 1:K
%!       assert (all (labels(x < cuts(j)) <= j));
%!       assert (all (labels(x > cuts(j)) >= j + 1));
%!     endfor
%!     assert (all (info.pvalues <= 0.05));
%!     if (! isempty (max_modes{1}))
%!       assert (K + 1 <= max_modes{1}{2});
%!     endif
%!     [h, p, ~, stats] = modesplit_test (x);
%!     assert (K > 0, h && ! isequal (max_modes{1}, {"MaxModes", 1}));
%!     if (K > 0 && isequal (max_modes{1}, {"MaxModes", 2}))
%!       assert (info.pvalues, p);
%!       assert (info.statistics, stats.statistic);
%!     endif
%!     several += K >= 2;
%!   endfor
%! endfor
%! assert (several >= 2);

## Samples without a cut: no cut and one part, not an error.
%!test
%! rows = {zeros(1, 0), zeros(0, 1), 3, [1 2 3 4 50 60 70], [NaN; NaN], 1:16};
%! for k = 1:numel (rows)
%!   x = rows{k};
%!   [cuts, labels, info] = modesplit_modes (x);
%!   assert (size (cuts), [1, 0]);
%!   assert (size (labels), size (x));
%!   assert (labels(:)', double (! isnan (x(:)')));
%!   assert (info.sizes, nnz (! isnan (x)));
%!   assert (size (info.pvalues), [1, 0]);
%! endfor
%! ## [] is 0x0, neither a row nor a column, as modesplit_test refuses it.
%! check_error (@() modesplit_modes ([]), "modesplit_modes:xNotVector");

## Classes and cases: X of any numeric class gives the answer of its values
## as doubles; option names and text values in any case; the last counts.
%!test
%! randn ("state", 23);
%! x = round (100 * [randn(1, 150), 10 + randn(1, 150), 20 + randn(1, 150)]);
%! [cuts, labels, info] = modesplit_modes (x, "Alpha", 0.25);
%! assert (numel (cuts) >= 2);
%! for c = {@int16, @int32, @single, @int64}
%!   [c2, l2, i2] = modesplit_modes (c{1}(x), "ALPHA", single (0.25), "maxModes", uint8 (100),
%!                                   "nan", "OMIT", "minsize", int8 (4), "null", "Uniform");
%!   assert (c2, cuts);
%!   assert (l2, labels);
%!   assert (i2, info);
%! endfor
%! assert (modesplit_modes (x, "Alpha", 0.01, "Alpha", 0.25), cuts);
%! ## Asked for no output, a call still returns the cuts (in ans).
%! modesplit_modes (x, "Alpha", 0.25);
%! assert (ans, cuts);
%! ## NaN omitted is the sample without them; refused with 'raise'.
%! y = [NaN, x(1:200), NaN, x(201:end)];
%! [c3, l3, i3] = modesplit_modes (y, "Alpha", 0.25);
%! assert (c3, cuts);
%! assert (l3(! isnan (y)), labels);
%! assert (i3.sizes, info.sizes);

## Every error that the help text lists is raised with its identifier, and
## the list is that of the raised ones.
%!test
%! x = [1:8, 20:27, 40:47];
%! calls = {
%!   @() modesplit_modes(),                                "modesplit_modes:inputCount"
%!   @() modesplit_modes(x, "Alpha"),                      "modesplit_modes:inputCount"
%!   @() four_outputs(x),                                  "modesplit_modes:outputCount"
%!   @() modesplit_modes(ones(2, 3)),                      "modesplit_modes:xNotVector"
%!   @() modesplit_modes(true(1, 3)),                      "modesplit_modes:xNotNumeric"
%!   @() modesplit_modes(sparse(x)),                       "modesplit_modes:xSparse"
%!   @() modesplit_modes(x + 1i),                          "modesplit_modes:xComplex"
%!   @() modesplit_modes(x, "Simulate", 10),               "modesplit_modes:unknownOption"
%!   @() modesplit_modes(x, "Alpha", 1),                   "modesplit_modes:badAlpha"
%!   @() modesplit_modes(x, "Null", "normal"),             "modesplit_modes:badNull"
%!   @() modesplit_modes(x, "MinSize", 0),                 "modesplit_modes:badMinSize"
%!   @() modesplit_modes(x, "MaxModes", 0),                "modesplit_modes:badMaxModes"
%!   @() modesplit_modes(x, "MaxModes", Inf),              "modesplit_modes:badMaxModes"
%!   @() modesplit_modes(x, "NaN", "propagate"),           "modesplit_modes:badNaN"
%!   @() modesplit_modes(x, "Ties", "jitter"),             "modesplit_modes:badTies"
%!   @() modesplit_modes(x, "MinSize", 3),                 "modesplit_modes:needsSimulate"
%!   @() modesplit_modes([x, NaN], "NaN", "raise"),        "modesplit_modes:nanInX"
%! };
%! for k = 1:rows (calls)
%!   check_error (calls{k, :});
%! endfor
%! ## The same refusals of modesplit_test carry the same identifiers after the colon.
%! for k = 1:rows (calls)
%!   id = calls{k, 2};
%!   if (! any (strcmp (id, {"modesplit_modes:badMaxModes", "modesplit_modes:outputCount"})))
%!     text = get_help_text ("modesplit_test");
%!     assert (! isempty (strfind (text, strrep (id, "modesplit_modes:", "modesplit_test:"))), id);
%!   endif
%! endfor
%! untestable = {"modesplit_modes:xTooLong", "Out of memory.", "modesplit_modes:notCompiled"};
%! text = get_help_text ("modesplit_modes");
%! errors = regexp (text, '^\s*Errors(.*)See also', "tokens", "once", "lineanchors"){1};
%! tokens = regexp (errors, '^\s*("[^"]+"|\w+:\w+)', "tokens", "lineanchors");
%! listed = strrep (cellfun (@(t) t{1}, tokens, "UniformOutput", false), '"', "");
%! assert (sort (setdiff (listed, untestable)), sort (unique (calls(:, 2)')));
%! try
%!   modesplit_modes (x, "Null", "normal");
%! catch err
%!   assert (! isempty (strfind (err.message, "'uniform' or 'conservative'")), err.message);
%! end_try_catch

## The examples of the help text that state their value give it.
%!test
%! text = get_help_text ("modesplit_modes");
%! examples = regexp (text, '^\s*(modesplit_modes\([^\n]*\))\s*% returns (.+?)\s*$', "tokens",
%!                    "lineanchors");
%! assert (numel (examples) >= 2);
%! for k = 1:numel (examples)
%!   got = eval (examples{k}{1});
%!   assert (isequal (got, eval (examples{k}{2})), "%s gives %s, the help says %s",
%!           examples{k}{1}, mat2str (got), examples{k}{2});
%! endfor

## Rounded values: spread, a unimodal sample is one part and two rounded
## groups two; kept, it falls into many, and the split is warned of.
%!test
%! randn ("state", 26);
%! x = round (2 * randn (1, 2000)) / 2;
%! lastwarn ("");
%! assert (size (modesplit_modes (x)), [1, 0]);
%! [~, id] = lastwarn ();
%! assert (id, "");
%! assert (numel (modesplit_modes (round (2 * [randn(1, 600), 6 + randn(1, 400)]))), 1);
%! cuts = modesplit_modes (x, "Ties", "keep");
%! [~, id] = lastwarn ();
%! assert (numel (cuts) > 2);
%! assert (id, "modesplit_modes:ties");

## Without INFO the p-values are not computed and each part is cut at its
## first passing window: the same cuts and labels as with INFO, for many
## small groups peeled off one at a time and for a few large ones.
%!test
%! randn ("state", 31);
%! groups = reshape ((0:199)' * 1000 + randn (200, 8), 1, []);
%! for x = {groups, groups(randperm (numel (groups))), [randn(1, 500), 9 + randn(1, 400)]}
%!   [cuts, labels, info] = modesplit_modes (x{1});
%!   [fast_cuts, fast_labels] = modesplit_modes (x{1});
%!   assert (fast_cuts, cuts);
%!   assert (fast_labels, labels);
%!   assert (numel (info.pvalues), numel (cuts));
%! endfor
%! assert (numel (modesplit_modes (groups)) > 150);

## modesplit_test.mex and modesplit_threshold.mex in GNU Octave: the worked
## example, the rule that h is true exactly when cut is modesplit's cut at
## the level's threshold, NaN left out or refused, the simulation's seed, and
## the errors and examples that the help texts list. Run by ctest through
## Octave's test() with the toolbox folder of the build on the path.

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

%!function five_outputs (varargin)
%!  [a, b, c, d, e] = modesplit_test (varargin{:});
%!endfunction

%!function two_outputs (varargin)
%!  [a, b] = modesplit_threshold (varargin{:});
%!endfunction

## Every field of the test's answer, for comparisons that must hold to the
## bit (NaN equal to NaN).
%!function answer = test_answer (varargin)
%!  [h, p, cut, stats] = modesplit_test (varargin{:});
%!  answer = {h, p, cut, stats};
%!endfunction

## The worked example: a row or a column, NaN anywhere in it.
%!test
%! x = [1:8, 20:27];
%! t = modesplit_threshold (16, 0.05);
%! for y = {x, x', [NaN, x], [x(1:5), NaN, x(6:end), NaN]', int16(x), single(x)}
%!   [h, p, cut, stats] = modesplit_test (y{1});
%!   assert (class (h), "logical");
%!   assert (h, true);
%!   assert (p <= 0.05);
%!   assert (cut, 14);
%!   assert (stats, struct ("statistic", 1.25, "n", 16, "threshold", t, "window", 16,
%!                          "leftCount", 8, "source", "table", "resolution", 0,
%!                          "uncheckedN", false));
%! endfor
%! assert (modesplit (x, t), 14);
%! ## Asked for no output, a call still returns h (in ans).
%! modesplit_test (x);
%! assert (ans, true);

## h is true exactly when modesplit at the threshold cuts, and that cut is
## the one returned; NaN values change nothing but n.
%!test
%! randn ("state", 21);
%! rand ("state", 21);
%! samples = {[randn(1, 300), 3 + randn(1, 200)], randn(1, 1000), rand(1, 777), ...
%!            round(2 * randn(1, 400)), [zeros(1, 20), ones(1, 30)], 1:7, ...
%!            [randn(1, 60), Inf, -Inf], exp(randn(1, 2000))};
%! for k = 1:numel (samples)
%!   x = samples{k};
%!   for alpha = [0.2, 0.05, 0.01, 1e-4]
%!     [h, p, cut, stats] = modesplit_test (x, "Alpha", alpha, "Ties", "keep");
%!     assert (stats.n, numel (x));
%!     assert (stats.threshold, modesplit_threshold (numel (x), alpha));
%!     assert (h, p <= alpha);
%!     assert (h, stats.window != 0);
%!     assert (h, stats.statistic >= stats.threshold);
%!     assert (typecast (cut, "uint64"), typecast (modesplit (x, stats.threshold), "uint64"));
%!     with_nan = [NaN, x(end:-1:1), NaN];
%!     assert (isequaln (test_answer (with_nan, "alpha", alpha),
%!                       test_answer (x(end:-1:1), "alpha", alpha)));
%!     ## The default spreads ties: the test of modesplit_untie's values,
%!     ## its cut moved off the sample's values; untied samples as they are.
%!     spread = test_answer (x, "Alpha", alpha);
%!     [y, q] = modesplit_untie (x);
%!     assert (spread{4}.resolution, q);
%!     if (q == 0)
%!       assert (isequaln (spread, test_answer (x, "Alpha", alpha, "Ties", "keep")));
%!     else
%!       untied = test_answer (y, "Alpha", alpha, "Ties", "keep");
%!       assert ({spread{1}, spread{2}, spread{4}.statistic, spread{4}.window},
%!               {untied{1}, untied{2}, untied{4}.statistic, untied{4}.window});
%!       assert (! any (x == spread{3}) || ! spread{1});
%!     endif
%!   endfor
%! endfor

## 'NaN', 'raise' refuses what 'omit' leaves out; too few values left to cut.
%!test
%! x = [1:8, 20:27];
%! assert (isequaln (test_answer (x, "NaN", "raise"), test_answer (x)));
%! assert (isequaln (test_answer ([x, NaN], "nan", "OMIT"), test_answer (x)));
%! check_error (@() modesplit_test ([x, NaN], "NaN", "raise"), "modesplit_test:nanInX");
%! [h, p, cut, stats] = modesplit_test ([NaN, 1, 2, NaN]);
%! assert ({h, p, cut, stats.n, stats.statistic, stats.threshold}, {false, NaN, 0, 2, NaN, Inf});
%! [h, p] = modesplit_test (zeros (1, 0));
%! assert ({h, p}, {false, NaN});

## A simulation is fixed by its seed: (1 + the count at or above) / (1 + R).
%!test
%! randn ("state", 5);
%! x = [randn(1, 60), 2.5 + randn(1, 40)];
%! [h, p, cut, stats] = modesplit_test (x, "Simulate", 300, "Seed", 3);
%! assert (stats.source, "simulation");
%! assert (stats.threshold, NaN);
%! assert (isequaln (test_answer (x, "Simulate", 300, "Seed", 3),
%!                   test_answer (x, "simulate", 300, "SEED", uint8 (3))));
%! assert (isequaln (test_answer (x, "Simulate", 300),
%!                   test_answer (x, "Simulate", 300, "Seed", 0)));
%! at_least = p * 301 - 1;
%! assert (at_least, round (at_least));
%! assert (h, stats.window != 0);
%! big = test_answer (x, "Simulate", 300, "Seed", intmax ("uint64"));
%! assert (big{4}.source, "simulation");
%! assert (! isequaln (big, test_answer (x, "Simulate", 300, "Seed", 3)));
%! [~, ~, ~, stats] = modesplit_test (x, "MinSize", 6, "Simulate", 50);
%! assert (stats.source, "simulation");
%! ## The last of a name counts.
%! assert (isequaln (test_answer (x, "Alpha", 0.5, "Alpha", 0.01), test_answer (x, "Alpha", 0.01)));

## Each error of the help texts, raised by a call that breaks its rule
## alone; the help texts list exactly these (and the ones no test can reach).
%!test
%! x = [1:8, 20:27];
%! calls = {
%!   @() modesplit_test(),                                 "modesplit_test:inputCount"
%!   @() modesplit_test(x, "Alpha"),                       "modesplit_test:inputCount"
%!   @() five_outputs(x),                                  "modesplit_test:outputCount"
%!   @() modesplit_test(ones(4)),                         "modesplit_test:xNotVector"
%!   @() modesplit_test(ones(1, 2, 2)),                   "modesplit_test:xNotVector"
%!   @() modesplit_test([]),                               "modesplit_test:xNotVector"
%!   @() modesplit_test(true(1, 8)),                      "modesplit_test:xNotNumeric"
%!   @() modesplit_test(sparse(x)),                       "modesplit_test:xSparse"
%!   @() modesplit_test(x * 1i),                           "modesplit_test:xComplex"
%!   @() modesplit_test(x, "Level", 0.05),                 "modesplit_test:unknownOption"
%!   @() modesplit_test(x, 5, 0.05),                       "modesplit_test:unknownOption"
%!   @() modesplit_test(x, "Alpha", 1),                    "modesplit_test:badAlpha"
%!   @() modesplit_test(x, "Alpha", [0.1, 0.2]),           "modesplit_test:badAlpha"
%!   @() modesplit_test(x, "Null", "normal"),              "modesplit_test:badNull"
%!   @() modesplit_test(x, "Null", ["uniform", char(0)]),        "modesplit_test:badNull"
%!   @() modesplit_test(x, "MinSize", 0),                  "modesplit_test:badMinSize"
%!   @() modesplit_test(x, "Simulate", 1.5),               "modesplit_test:badSimulate"
%!   @() modesplit_test(x, "Seed", -1),                    "modesplit_test:badSeed"
%!   @() modesplit_test(x, "Seed", 2^64),                  "modesplit_test:badSeed"
%!   @() modesplit_test(x, "NaN", "propagate"),            "modesplit_test:badNaN"
%!   @() modesplit_test(x, "Ties", "jitter"),              "modesplit_test:badTies"
%!   @() modesplit_test(x, "Simulate", 9, "Null", "conservative"), "modesplit_test:notSimulated"
%!   @() modesplit_test(x, "MinSize", 3),                  "modesplit_test:needsSimulate"
%!   @() modesplit_test([x, NaN], "NaN", "raise"),         "modesplit_test:nanInX"
%!   @() modesplit_threshold(16),                          "modesplit_threshold:inputCount"
%!   @() two_outputs(16, 0.05),                            "modesplit_threshold:outputCount"
%!   @() modesplit_threshold(-1, 0.05),                    "modesplit_threshold:badN"
%!   @() modesplit_threshold(16.5, 0.05),                  "modesplit_threshold:badN"
%!   @() modesplit_threshold(16, 0),                       "modesplit_threshold:badAlpha"
%!   @() modesplit_threshold(16, 0.05, "normal"),          "modesplit_threshold:badNull"
%!   @() modesplit_threshold(16, 0.05, "Alpha", "uniform"), "modesplit_threshold:badOption"
%! };
%! for k = 1:rows (calls)
%!   check_error (calls{k, :});
%! endfor
%! untestable = {"modesplit_test:xTooLong", "Out of memory.", "modesplit_test:notCompiled", ...
%!               "modesplit_threshold:notCompiled"};
%! listed = {};
%! for name = {"modesplit_test", "modesplit_threshold"}
%!   text = get_help_text (name{1});
%!   errors = regexp (text, '^\s*Errors(.*)See also', "tokens", "once", "lineanchors"){1};
%!   tokens = regexp (errors, '^\s*("[^"]+"|\w+:\w+)', "tokens", "lineanchors");
%!   listed = [listed, cellfun(@(t) t{1}, tokens, "UniformOutput", false)];
%! endfor
%! listed = strrep (listed, '"', "");
%! assert (sort (setdiff (listed, untestable)), sort (unique (calls(:, 2)')));
%! ## The accepted names are in the messages.
%! try
%!   modesplit_test (x, "Null", "normal");
%! catch err
%!   assert (! isempty (strfind (err.message, "'uniform'")), err.message);
%! end_try_catch

## The examples of the help texts that state their value give it.
%!test
%! for name = {"modesplit_test", "modesplit_threshold"}
%!   text = get_help_text (name{1});
%!   examples = regexp (text, ['^\s*(' name{1} '\([^\n]*\))\s*% returns (\S+)\s*$'], "tokens",
%!                      "lineanchors");
%!   assert (! isempty (examples), name{1});
%!   for k = 1:numel (examples)
%!     got = eval (examples{k}{1});
%!     assert (isequal (got, str2double (examples{k}{2})), "%s gives %.17g, the help says %s",
%!             examples{k}{1}, got, examples{k}{2});
%!   endfor
%! endfor

## The threshold of any numeric class of N and alpha, and of the null named
## in any case, is the same.
%!test
%! for n = [0, 7, 8, 16, 100, 1023, 1024, 5000, 1e6, 2e6]
%!   t = modesplit_threshold (n, 0.05);
%!   assert (modesplit_threshold (int32 (n), 0.05, "Uniform"), t);
%!   assert (modesplit_threshold (n, 0.05, "uniform"), t);
%!   assert (modesplit_threshold (n, 0.05, "conservative") >= t);
%!   ## The name-value form that modesplit_test takes.
%!   assert (modesplit_threshold (n, 0.05, "Null", "conservative"),
%!           modesplit_threshold (n, 0.05, "conservative"));
%!   assert (modesplit_threshold (n, 0.05, "null", "Uniform"), t);
%! endfor
%! ## The conservative null's cut is modesplit's at its own threshold.
%! x = [1:8, 20:27];
%! [h, p, cut, stats] = modesplit_test (x, "Null", "conservative");
%! assert (stats.threshold, modesplit_threshold (16, 0.05, "conservative"));
%! assert (cut, modesplit (x, stats.threshold));
%! assert (h, p <= 0.05);
%! assert (modesplit_threshold (7, 0.5), Inf);
%! assert (modesplit_threshold (16, 0.05) <= 1.25);

%!test
%! ## Many ties kept warn; a warning made an error leaves the module
%! ## cleanly; spread ties do not warn.
%! x = round (3 * randn (1, 300));
%! lastwarn ("");
%! [h, p] = modesplit_test (x, "Ties", "keep");
%! [~, id] = lastwarn ();
%! assert (id, "modesplit_test:ties");
%! warning ("error", "modesplit_test:ties", "local");
%! check_error (@() modesplit_test (x, "Ties", "Keep"), "modesplit_test:ties");
%! modesplit_test (x);
%! modesplit_test (randn (1, 300));

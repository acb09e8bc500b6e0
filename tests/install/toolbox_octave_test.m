% The installed toolbox folder as a user meets it in Octave: after addpath,
% the compiled module answers the call, each example of the help text gives
% the value it states, the errors it lists are those the module raises, and
% the demo writes its picture with and without a cut.
%
%   octave-cli --no-history toolbox_octave_test.m <installed toolbox folder> <picture file>
1;  % a script file, not a function file

function two_outputs()
  [a, b] = modesplit(1:8, 1);
end

args = argv();
toolbox = args{1};
picture = args{2};
addpath(toolbox);
assert(strcmp(which('modesplit'), fullfile(toolbox, 'modesplit.mex')), ...
       'modesplit resolves to %s, not to the compiled module', which('modesplit'));

% help <folder> shows Contents.m: the version that VERSION.txt names (both
% come from the project's one version) and every function of the folder,
% with the first line of its own help text.
summary = evalc('help(toolbox)');
version = regexp(fileread(fullfile(toolbox, 'VERSION.txt')), '^modesplit (\S+) ', 'tokens', 'once');
assert(~isempty(regexp(summary, ['^\s*Version ', regexptranslate('escape', version{1}), '$'], ...
                       'once', 'lineanchors')), 'help of the folder: %s', summary);
functions = dir(fullfile(toolbox, '*.m'));
functions = setdiff({functions.name}, {'Contents.m'});
for k = 1:numel(functions)
  [~, name] = fileparts(functions{k});
  first_line = strtrim(strtok(get_help_text(name), char(10)));
  first_line = regexprep(first_line, ['^', upper(name), '\s+'], '');
  assert(~isempty(regexp(summary, ['^\s*', name, '\s+- ', regexptranslate('escape', first_line), '$'], ...
                         'once', 'lineanchors')), ...
         'help of the folder does not list %s as "%s": %s', name, first_line, summary);
end

% Lines of the form "modesplit(...)   % returns <value>", after the
% assignments of the Examples section that they use ("Y = ...;").
text = get_help_text('modesplit');
examples_section = regexp(text, '^\s*Examples$(.*?)^\s*Errors', 'tokens', 'once', 'lineanchors');
assert(~isempty(examples_section), 'the help text has no Examples section before its Errors');
assignments = regexp(examples_section{1}, '^\s*(\w+ = [^\n%]*;)', 'tokens', 'lineanchors');
for k = 1:numel(assignments)
  eval(assignments{k}{1});
end
examples = regexp(text, '^\s*(modesplit\([^\n]*\))\s*% returns (\S+)\s*$', 'tokens', 'lineanchors');
assert(~isempty(examples), 'the help text has no example with a stated value');
for k = 1:numel(examples)
  got = eval(examples{k}{1});
  assert(isequal(got, str2double(examples{k}{2})), '%s gives %.17g, the help text says %s', ...
         examples{k}{1}, got, examples{k}{2});
end

% The errors that the help text lists are the ones the module raises: each
% row is a call and the error it must raise, a message for those without an
% identifier. Two listed errors need conditions no test can afford (2^31
% elements, exhausted memory) and one needs the module absent.
calls = {
  {@() modesplit(1:8),                     'Incorrect number of inputs'}
  {@() two_outputs(),                      'Too many outputs.'}
  {@() modesplit(ones(1, 8, 2), 1),        'Incorrect number of dimensions in input: X'}
  {@() modesplit((1:8)', 1),               'Incorrect size of input: X'}
  {@() modesplit(true(1, 8), 1),           'modesplit:xNotNumeric'}
  {@() modesplit(sparse(1:8), 1),          'modesplit:xSparse'}
  {@() modesplit((1:8) * 1i, 1),           'modesplit:xComplex'}
  {@() modesplit(1:8, 'a'),                'modesplit:thresholdNotNumeric'}
  {@() modesplit(1:8, sparse(1)),          'modesplit:thresholdSparse'}
  {@() modesplit(1:8, 1 + 2i),             'modesplit:thresholdComplex'}
  {@() modesplit(1:8, []),                 'modesplit:thresholdEmpty'}
};
untestable = {'modesplit:xTooLong', 'Out of memory.', 'modesplit:notCompiled'};
listed = [regexp(text, '^\s*"([^"]+)"', 'tokens', 'lineanchors'), ...
          regexp(text, '^\s*(modesplit:\w+)', 'tokens', 'lineanchors')];
listed = cellfun(@(t) t{1}, listed, 'UniformOutput', false);
expected = cellfun(@(c) c{2}, calls, 'UniformOutput', false)';
assert(isequal(sort(setdiff(listed, untestable)), sort(expected)), ...
       'the help text lists: %s', strjoin(listed, ' | '));
for k = 1:numel(calls)
  raised = '';
  try
    calls{k}{1}();
  catch err
    raised = err.identifier;
    if isempty(raised)
      raised = regexprep(err.message, '^modesplit: ', '');
    end
  end
  assert(strcmp(raised, calls{k}{2}), 'row %d raised "%s", not "%s"', k, raised, calls{k}{2});
end

% Called without an output, as a user types it, the demo returns nothing:
% no "ans = " after the lines it prints.
printed = evalc('modesplit_demo('''', 1.0, picture)');
assert(~isempty(strfind(printed, 'cut point: ')), 'the demo printed: %s', printed);
assert(isempty(strfind(printed, 'ans')), 'the demo without an output printed: %s', printed);

% The demo's default sample is the installed examples/two_groups.txt, which
% has a clear cut at threshold 1; no sample is that far from unimodal at 1e9.
thresholds = [1.0, 1e9];
expect_cut = [true, false];
for k = 1:numel(thresholds)
  if exist(picture, 'file')
    delete(picture);
  end
  c = modesplit_demo('', thresholds(k), picture);
  assert((c ~= 0) == expect_cut(k), 'threshold %g: cut point %.17g', thresholds(k), c);
  fid = fopen(picture, 'r');
  assert(fid >= 0, 'threshold %g: no picture written to %s', thresholds(k), picture);
  signature = fread(fid, 8, 'uint8')';
  fclose(fid);
  assert(isequal(signature, [137 80 78 71 13 10 26 10]), ...
         'threshold %g: %s is not a PNG image', thresholds(k), picture);
end

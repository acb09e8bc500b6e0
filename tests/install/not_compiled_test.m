% With modesplit.m alone on the path (no compiled module beside it), every
% call raises modesplit:notCompiled naming the module to build, whatever its
% arguments, and help modesplit still reads the help text.
%
%   octave-cli not_compiled_test.m <folder holding modesplit.m>
1;  % a script file, not a function file

args = argv();
folder = args{1};
addpath(folder);
assert(strcmp(which('modesplit'), fullfile(folder, 'modesplit.m')), ...
       'modesplit resolves to %s, not to the .m file', which('modesplit'));

calls = {{}, {1:20, 1.0}, {1, 2, 3}};
for k = 1:numel(calls)
  for outputs = 0:1
    raised = '';
    try
      if outputs == 0
        modesplit(calls{k}{:});
      else
        c = modesplit(calls{k}{:});
      end
    catch err
      raised = err.identifier;
      assert(~isempty(strfind(err.message, 'modesplit.mex')), ...
             'the message does not name the module: %s', err.message);
    end
    assert(strcmp(raised, 'modesplit:notCompiled'), ...
           'call %d with %d outputs raised "%s"', k, outputs, raised);
  end
end

text = get_help_text('modesplit');
assert(~isempty(regexp(text, '^\s*MODESPLIT\s', 'once')), ...
       'help modesplit does not start with its summary line:\n%s', text);

% With the .m files alone on the path (no compiled module beside them), every
% call of each function raises <name>:notCompiled naming the module to build,
% whatever its arguments, and help <name> still reads the help text.
%
%   octave-cli --no-history not_compiled_test.m <folder holding the .m files> <name>...
1;  % a script file, not a function file

args = argv();
folder = args{1};
names = args(2:end);
assert(~isempty(names), 'no function names given');
addpath(folder);

calls = {{}, {1:20, 1.0}, {1, 2, 3}};
for n = 1:numel(names)
  name = names{n};
  assert(strcmp(which(name), fullfile(folder, [name '.m'])), ...
         '%s resolves to %s, not to the .m file', name, which(name));
  for k = 1:numel(calls)
    for outputs = 0:1
      raised = '';
      try
        if outputs == 0
          feval(name, calls{k}{:});
        else
          c = feval(name, calls{k}{:});
        end
      catch err
        raised = err.identifier;
        assert(~isempty(strfind(err.message, [name '.mex'])), ...
               'the message does not name the module: %s', err.message);
      end
      assert(strcmp(raised, [name ':notCompiled']), ...
             '%s: call %d with %d outputs raised "%s"', name, k, outputs, raised);
    end
  end

  text = get_help_text(name);
  assert(~isempty(regexp(text, ['^\s*' upper(name) '\s'], 'once')), ...
         'help %s does not start with its summary line:\n%s', name, text);
end

function varargout = modesplit_compile(varargin)
%MODESPLIT_COMPILE  Compile the toolbox's modules from the sources with this host's mex.
%   MODESPLIT_COMPILE builds the modules modesplit, modesplit_test,
%   modesplit_modes, modesplit_threshold, modesplit_untie, mdaread and
%   mdawrite, as
%   .mexa64 files (in MATLAB) or .mex files (in GNU Octave), from the C++
%   sources of the source tree that holds this file, writes them into this
%   folder, beside their .m files, and prints what it built. It copies the
%   example sample into examples/ here too, where MODESPLIT_DEMO reads it,
%   so that this folder holds what an installed toolbox folder holds. It
%   finds the sources from its own location, so it may be called from any
%   current folder; the tree may be anywhere, spaces in its path included.
%   Afterwards, addpath this folder and call modesplit or modesplit_demo.
%
%   MODESPLIT_COMPILE('verbose') also shows the compiler's commands.
%
%   FILES = MODESPLIT_COMPILE(...) also returns the full names of the built
%   modules, in a cell array.
%
%   What it needs
%     - This folder as the toolbox folder of a copy of the sources: the
%       folders gateway, modesplit, isotonic, mda, mexhost and examples
%       beside it. (A
%       release archive holds the compiled modules already, without sources.)
%     - Linux on x86-64, the platform the modules are made for.
%     - A C++17 compiler that the host's mex is configured with. MATLAB: a
%       g++ that MATLAB supports (GCC 7 or newer for C++17), chosen with
%       "mex -setup C++". A compiler newer than MATLAB supports can give a
%       module that needs a newer C++ runtime than MATLAB's own and fails to
%       load ("GLIBCXX_... not found"): use the supported one, or the
%       release archive, whose module carries its own runtime. Octave: the
%       compiler of Octave's mkoctfile and Octave's development files
%       (Debian and Ubuntu: package liboctave-dev).
%     No CMake: the CMake build of the source tree makes the same modules.
%
%   How it compiles
%     C++17, -O3 -DNDEBUG, -ffp-contract=off and -fno-fast-math, after the
%     flags the host's mex is configured with. The cut points are defined
%     operation by operation: a fused multiply-add or fast-math would change
%     the last bit of some of them, and these flags keep them bit for bit
%     those of the CMake build. MATLAB: mex -compatibleArrayDims, the
%     32-bit-dimension interface that the module is written for. Octave:
%     its own mex interface (MODESPLIT_MEX_HOST_OCTAVE), symbols other than
%     mexFunction hidden.
%
%   Errors
%     modesplit_compile:badOption  an argument other than 'verbose'
%     modesplit_compile:noSources  a source file of a module, or the
%                                  example sample, is missing from the tree
%                                  above this folder
%     modesplit_compile:mexFailed  mex failed; the compiler's messages are
%                                  printed above the error
%
%   See also MODESPLIT, MEX.

% The modules, each with its sources relative to the source root (the
% folder above this one), those of its gateway and of the libraries it
% uses: the modules of the CMake build (gateway/CMakeLists.txt). Every
% module also gets the sources in every_module. Sources include headers as
% "<folder>/<header>.h", from the root.
mda_library = {'mda/mda.cpp', 'mda/mda_file.cpp', 'mda/mda_file_system.cpp', 'mda/mda_slices.cpp'};
modesplit_library = {'modesplit/modesplit.cpp', 'modesplit/sort.cpp', 'modesplit/ks.cpp', ...
                     'isotonic/isotonic.cpp'};
level_library = [modesplit_library, {'modesplit/significance.cpp', ...
                 'modesplit/null_simulation.cpp', 'modesplit/level_test_detail.cpp', ...
                 'modesplit/ties.cpp'}];
modules = {
  'modesplit',           [{'gateway/modesplit_gateway.cpp'}, level_library]
  'modesplit_test',      [{'gateway/modesplit_test_gateway.cpp'}, level_library]
  'modesplit_modes',     [{'gateway/modesplit_modes_gateway.cpp'}, level_library, ...
                          {'modesplit/modes.cpp'}]
  'modesplit_threshold', [{'gateway/modesplit_threshold_gateway.cpp'}, level_library]
  'modesplit_untie',     [{'gateway/modesplit_untie_gateway.cpp'}, level_library]
  'mdaread',             [{'gateway/mdaread_gateway.cpp'}, mda_library]
  'mdawrite',            [{'gateway/mdawrite_gateway.cpp'}, mda_library]
};
every_module = {'gateway/glibc_floor.cpp'};
% Copied into this folder's examples/ once the modules are built, as the
% CMake build lays out its toolbox folder (toolbox/CMakeLists.txt).
examples = {'examples/two_groups.txt'};

% The flags the results depend on, those of the CMake Release build.
language_flags = '-std=c++17 -ffp-contract=off -fno-fast-math';
optimisation_flags = '-O3 -DNDEBUG';

verbose = false;
for k = 1:numel(varargin)
  if ischar(varargin{k}) && strcmpi(varargin{k}, 'verbose')
    verbose = true;
  else
    error('modesplit_compile:badOption', ...
          'modesplit_compile: unknown option (the only option is ''verbose'').');
  end
end

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
in_tree = @(files) cellfun(@(s) fullfile(root, s), files, 'UniformOutput', false);
for m = 1:size(modules, 1)
  modules{m, 2} = in_tree([modules{m, 2}, every_module]);
end
examples = in_tree(examples);
needed = [modules(:, 2)', {examples}];
needed = [needed{:}];
for s = 1:numel(needed)
  if exist(needed{s}, 'file') ~= 2
    error('modesplit_compile:noSources', ...
          ['modesplit_compile: %s not found: this folder (%s) is not the toolbox ', ...
           'folder of a source tree. An installed or unpacked toolbox folder holds ', ...
           'its compiled modules already; to compile them, run modesplit_compile ', ...
           'from the toolbox folder of the sources.'], needed{s}, here);
  end
end

on_octave = exist('OCTAVE_VERSION', 'builtin') > 0;
common = {['-I' root]};
if verbose
  common{end + 1} = '-v';
end
if on_octave
  host = ['Octave ' OCTAVE_VERSION() ' with ' strtrim(mkoctfile('-p', 'CXX'))];
  % Octave's mex reads the compiler flags from the environment, and quotes
  % the file names it is given except the output's: that one is a plain
  % name, in the current folder.
  saved_flags = getenv('CXXFLAGS');
  restore_flags = onCleanup(@() restore_environment('CXXFLAGS', saved_flags));
  setenv('CXXFLAGS', strjoin({strtrim(mkoctfile('-p', 'CXXFLAGS')), language_flags, ...
                              optimisation_flags, '-fvisibility=hidden'}, ' '));
  common{end + 1} = '-DMODESPLIT_MEX_HOST_OCTAVE';
else
  host = ['MATLAB ' version('-release')];
  try
    compiler = mex.getCompilerConfigurations('C++', 'Selected');
    host = sprintf('%s with %s %s', host, compiler(1).Name, compiler(1).Version);
  catch
    % Only the message lacks the compiler; mex reports one that is missing.
  end
  common = [common, {'-compatibleArrayDims', ['CXXFLAGS=$CXXFLAGS ' language_flags], ...
                     ['CXXOPTIMFLAGS=' optimisation_flags]}];
end
saved_folder = pwd();
restore_folder = onCleanup(@() cd(saved_folder));
cd(here);

built = cell(1, size(modules, 1));
for m = 1:size(modules, 1)
  name = modules{m, 1};
  file = fullfile(here, [name '.' mexext()]);
  sources = modules{m, 2};
  if on_octave
    output = {'-o', [name '.' mexext()]};
  else
    output = {'-outdir', here, '-output', name};
  end
  % A module loaded from an earlier build would stay in use.
  clear(name);
  try
    mex(common{:}, output{:}, sources{:});
  catch failure
    error('modesplit_compile:mexFailed', 'modesplit_compile: mex could not build %s: %s', ...
          file, failure.message);
  end
  built{m} = file;
  fprintf('modesplit_compile: built %s for %s (%s %s)\n', file, host, language_flags, ...
          optimisation_flags);
end
examples_folder = fullfile(here, 'examples');
if exist(examples_folder, 'dir') ~= 7
  mkdir(examples_folder);
end
for s = 1:numel(examples)
  copyfile(examples{s}, examples_folder);
end
rehash();
if nargout > 0
  varargout{1} = built;
end
end

function restore_environment(variable, value)
if isempty(value)
  unsetenv(variable);
else
  setenv(variable, value);
end
end

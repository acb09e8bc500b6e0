function varargout = mdaread(varargin)
%MDAREAD  Read an Mda file into a double array.
%   A = MDAREAD(PATH) reads the Mda file PATH and returns its elements as a
%   double array of the sizes its header gives, as MATLAB shows them:
%   trailing sizes of 1 dropped, at least two dimensions (a file of one
%   dimension of size N gives an N-by-1 column; a size of 0 in the header
%   counts as 1, as the Mda library reads it).
%
%   [A, DTYPE] = MDAREAD(PATH) also returns the file's data type name:
%
%     DTYPE      one element in the file      read as
%     'complex'  float32 real, float32 imag   the real part only: the
%                                             imaginary part is dropped
%     'byte'     uint8                        0 .. 255
%     'float32'  single precision             the single value, exactly
%     'int16'    int16                        -32768 .. 32767
%     'int32'    int32                        -2^31 .. 2^31-1
%     'uint16'   uint16                       0 .. 65535
%
%   Every value of every type is a double exactly, so reading loses nothing
%   but the imaginary parts of a complex file. Files with the untyped header
%   (no type code: complex elements) are read too. Nothing is printed.
%   Only a regular file is read: a FIFO or a device is refused without
%   waiting on it, and a file shorter than its header says is refused from
%   its size, before any memory is taken for its elements.
%
%   The elements are decoded straight into A; no second copy of them is
%   made. In Octave, A is made by the builtin zeros before it is filled (a
%   zeros function of your own is not called): Octave returns such an array
%   as it is, but copies any array that a MEX function makes itself.
%
%   Example
%     mdawrite(magic(4), 'm.mda', 'int16');
%     [A, dtype] = mdaread('m.mda')   % A is magic(4), dtype is 'int16'
%
%   Errors (Octave puts "mdaread: " before each message). A file that is
%   not read completely raises one of the mdaread:<reason> errors below,
%   whose message names PATH, and returns nothing.
%     mdaread:inputCount   not exactly one input
%     mdaread:outputCount  more than two outputs
%     mdaread:pathNotText  PATH is not a character row
%     mdaread:nulInPath    PATH holds char(0), which no file name does
%     mdaread:cannotOpen   the file cannot be opened (the system's reason
%                          follows)
%     mdaread:notRegularFile  PATH is a directory, a FIFO or a device (the
%                          message says which)
%     mdaread:badHeader    the header's dimension count is not 1 to 50 (an
%                          empty file has 0)
%     mdaread:unknownType  the header's data type code is none of the six
%     mdaread:tooLarge     the header's sizes multiply to more than 2^27
%                          elements; refused before any memory is taken
%     mdaread:truncated    the file ends before its last element (known
%                          from its size before anything is read)
%     mdaread:changed      the file changed while it was read (its header is
%                          read once before the result is made, and again
%                          with the elements)
%     (the host's own)     no memory for the result
%     mdaread:notCompiled  this file ran instead of a compiled module
%
%   See also MDAWRITE, MODESPLIT_COMPILE, FREAD.

% The compiled module, when present in the same folder, takes precedence over
% this file; MATLAB and Octave read the help text above from here.
module = ['mdaread.', mexext()];
error('mdaread:notCompiled', ...
      ['mdaread: the compiled module %s was not found on the path. Build it ', ...
       '(modesplit_compile in the toolbox folder of the sources, or cmake --build), ', ...
       'then addpath the folder that holds it: that toolbox folder, an installed one ', ...
       'or build/release/toolbox.'], module);

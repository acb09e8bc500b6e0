function varargout = mdawrite(varargin)
%MDAWRITE  Write an array as an Mda file.
%   MDAWRITE(A, PATH) writes the real numeric or logical array A as the Mda
%   file PATH, in the data type that A's class gives:
%
%     class of A         DTYPE written
%     double, single     'float32'  (doubles are narrowed to single
%                                    precision: 0.1 reads back as
%                                    0.100000001490116)
%     int16              'int16'
%     int32              'int32'
%     uint16             'uint16'
%     uint8, logical     'byte'
%     int8, uint32,      none: give DTYPE
%     int64, uint64
%
%   MDAWRITE(A, PATH, DTYPE) writes A in the data type named DTYPE, one of
%   'complex', 'byte', 'float32', 'int16', 'int32' or 'uint16' (see MDAREAD),
%   whatever A's class. The bytes are those the Mda library writes for the
%   same array: each element, as a double, is narrowed to the nearest single
%   ('float32', and the real part of 'complex', whose imaginary part is 0), or
%   truncated toward zero to an int32 whose low 16 or 8 bits are kept ('int16',
%   'uint16', 'byte': values wrap, they do not saturate; NaN and values beyond
%   the int32 range give -2^31, whose low bits are 0). Trailing sizes of 1
%   are not written.
%
%   The file is written whole or not at all: the bytes go to a new file in
%   the same folder, which takes the place of PATH once it is complete, so
%   that a reader of PATH sees the old file or the new one, never part of
%   each, and a failed write leaves the old file as it was. The new file
%   keeps the old one's permission bits, and a symbolic link at PATH stays:
%   the file it names is replaced. Of writers that replace one file at the
%   same time, the last to finish wins, each file whole. The folder must
%   allow a new file in it. A device such as /dev/null, or a pipe with a
%   reader, is written in place; a FIFO with no reader, or a socket, is
%   refused at once.
%
%   A may have up to 50 dimensions and 2^27 elements (134217728). An empty A
%   is refused: the Mda format cannot hold a size of 0. A is converted to
%   doubles a block at a time, never copied whole. Nothing is printed.
%
%   Example
%     mdawrite(uint16([1 2; 3 65535]), 'u.mda');   % DTYPE 'uint16'
%     mdawrite(rand(3, 4, 5), 'r.mda');            % DTYPE 'float32'
%     mdawrite([-1.9 300], 'b.mda', 'byte');       % bytes 255 and 44
%
%   Errors, checked in this order (Octave puts "mdawrite: " before each
%   message)
%     mdawrite:inputCount         not two or three inputs
%     mdawrite:outputCount        an output asked for
%     mdawrite:notNumeric         A is not numeric or logical (char, cell...)
%     mdawrite:sparse             A is sparse
%     mdawrite:complex            A is complex
%     mdawrite:tooManyDimensions  A has more than 50 dimensions
%     mdawrite:empty              A has no elements
%     mdawrite:tooLarge           A has more than 2^27 elements
%     mdawrite:pathNotText        PATH is not a character row
%     mdawrite:nulInPath          PATH holds char(0), which no file name does
%     mdawrite:dtypeNotText       DTYPE is not a character row
%     mdawrite:unknownType        DTYPE is none of the six names (they are
%                                 lower case, and hold no char(0))
%     mdawrite:noDefaultType      A's class has no default and DTYPE is missing
%     mdawrite:writeFailed        the file could not be opened, written or
%                                 closed (a full device, PATH a directory);
%                                 the message names PATH and the system's
%                                 reason, and the old file is as it was
%     mdawrite:notRegularFile     PATH is a FIFO with no reader, or a socket
%     mdawrite:notCompiled        this file ran instead of a compiled module
%
%   See also MDAREAD, MODESPLIT_COMPILE, FWRITE.

% The compiled module, when present in the same folder, takes precedence over
% this file; MATLAB and Octave read the help text above from here.
module = ['mdawrite.', mexext()];
error('mdawrite:notCompiled', ...
      ['mdawrite: the compiled module %s was not found on the path. Build it ', ...
       '(modesplit_compile in the toolbox folder of the sources, or cmake --build), ', ...
       'then addpath the folder that holds it: that toolbox folder, an installed one ', ...
       'or build/release/toolbox.'], module);

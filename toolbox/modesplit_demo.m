function varargout = modesplit_demo(samplefile, threshold, pngfile)
%MODESPLIT_DEMO  Cut a sample with MODESPLIT and mark the cut on a histogram.
%   MODESPLIT_DEMO() cuts the example two-group sample of the toolbox
%   (examples/two_groups.txt) at threshold 1.0, prints the cut point and
%   shows a histogram of the sample with the cut marked. C = MODESPLIT_DEMO()
%   also returns the cut point; without an output nothing is returned, so
%   no "ans = " follows what the demo prints.
%
%   C = MODESPLIT_DEMO(SAMPLEFILE, THRESHOLD, PNGFILE) reads the sample from
%   SAMPLEFILE (whitespace-separated numbers), cuts it at THRESHOLD and
%   writes the histogram to PNGFILE as a PNG image instead of showing it.
%   An empty SAMPLEFILE or THRESHOLD keeps the default. Without a display
%   (Octave or MATLAB started from a plain terminal) only the PNG file can
%   hold the picture; in Octave, the gnuplot toolkit draws it off screen.
%
%   C is the result of MODESPLIT(X, THRESHOLD): the cut point, or 0.
%
%   Example
%     modesplit_demo('', 1.0, 'modesplit-demo.png')
%
%   See also MODESPLIT.

if nargin < 1 || isempty(samplefile)
  samplefile = fullfile(fileparts(mfilename('fullpath')), 'examples', 'two_groups.txt');
end
if nargin < 2 || isempty(threshold)
  threshold = 1.0;
end
if nargin < 3
  pngfile = '';
end

fid = fopen(samplefile, 'r');
if fid < 0
  error('modesplit:demoInput', 'modesplit_demo: cannot open the sample file %s', samplefile);
end
x = fscanf(fid, '%f').';
fclose(fid);

c = modesplit(x, threshold);
if nargout > 0
  varargout{1} = c;
end
fprintf('N = %d, threshold = %g\n', numel(x), threshold);
if c == 0
  fprintf('no cut: the sample is not significantly far from unimodal (result 0)\n');
else
  fprintf('cut point: %.10g\n', c);
end

if isempty(pngfile) && isempty(getenv('DISPLAY'))
  fprintf('no display: give a PNG file name as third argument to get the picture\n');
  return;
end
draw_histogram(x, c, threshold, samplefile, pngfile);
if ~isempty(pngfile) && c ~= 0
  fprintf('histogram with the cut marked: %s\n', pngfile);
elseif ~isempty(pngfile)
  fprintf('histogram: %s\n', pngfile);
end
end

function draw_histogram(x, c, threshold, samplefile, pngfile)
% About sqrt(N) bins shows both groups' shapes for a few hundred values
% without breaking them into noise; the bounds keep tiny and huge samples
% readable.
nbins = min(max(ceil(sqrt(numel(x))), 10), 80);
lo = min(x);
hi = max(x);
width = (hi - lo) / nbins;
if ~(width > 0)
  width = 1;  % all values equal (or none): one bar of unit width
end
% Bin edges aligned on the cut, so that no bar straddles it and the two
% groups show as two colours on either side of the line.
anchor = lo;
if c ~= 0
  anchor = c;
end
edges = anchor + width * (floor((lo - anchor) / width):ceil((hi - anchor) / width) + 1);
counts = histc(x, edges);
counts = counts(1:end - 1);
centres = edges(1:end - 1) + width / 2;
% With no cut every bar belongs to the one sample.
left = centres < c & c ~= 0;

% The gnuplot toolkit, the one that draws without a display in Octave, warns
% that it is not the preferred one; the warning says nothing about the plot.
if exist('OCTAVE_VERSION', 'builtin')
  saved_warning = warning('off', 'Octave:gnuplot-graphics');
  restore_warning = onCleanup(@() warning(saved_warning));
end
visible = 'on';
if ~isempty(pngfile)
  visible = 'off';
end
fig = figure('visible', visible, 'paperunits', 'inches', 'paperposition', [0 0 8 4.5]);
hold on;
top = max([counts, 1]) * 1.1;
handles = [];
labels = {};
if any(left)
  handles(end + 1) = bar(centres(left), counts(left), 1, 'facecolor', [0.26 0.52 0.80]);
  labels{end + 1} = sprintf('below the cut: %d values', sum(x < c));
end
if c == 0
  handles(end + 1) = bar(centres, counts, 1, 'facecolor', [0.55 0.55 0.55]);
  labels{end + 1} = sprintf('no cut: %d values', numel(x));
elseif any(~left)
  handles(end + 1) = bar(centres(~left), counts(~left), 1, 'facecolor', [0.93 0.55 0.20]);
  labels{end + 1} = sprintf('above the cut: %d values', sum(x >= c));
end
if c ~= 0
  handles(end + 1) = plot([c c], [0 top], '-', 'color', [0.75 0 0], 'linewidth', 4);
  labels{end + 1} = sprintf('cut point %.7g', c);
end
[~, name, ext] = fileparts(samplefile);
title(sprintf('modesplit(X, %g) = %.7g   (X: %s%s, N = %d)', threshold, c, name, ext, numel(x)), ...
      'interpreter', 'none');
xlabel('value');
ylabel('count per bin');
ylim([0 top]);
legend(handles, labels, 'location', 'northeast');
hold off;
if ~isempty(pngfile)
  print(fig, '-dpng', '-r100', pngfile);
  close(fig);
end
end

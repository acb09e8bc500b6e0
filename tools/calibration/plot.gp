# docs/calibration.png from the tables of a modesplit_calibrate run:
#   gnuplot -e "dir='RUN_DIR'; out='docs/calibration.png'" tools/calibration/plot.gp
# RUN_DIR is the --out directory of the run (it reads false_cut.tsv and
# power.tsv there).
if (!exists("dir")) dir = "."
if (!exists("out")) out = "calibration.png"

set terminal pngcairo size 1500,1380 font "sans,10"
set output out
set datafile separator "\t"

families = "normal uniform Laplace Student_t3 exponential Beta(2,2)"
family(i) = subsys(word(families, i))
subsys(s) = (s eq "Student_t3") ? "Student t3" : s
sizes = "30 100 300 1000 3000 10000 100000"
label(n) = (n eq "10000") ? "10^4" : (n eq "100000") ? "10^5" : n

# Rows of false_cut.tsv for one family and N: threshold and rate.
rows(f, n) = sprintf("< awk -F'\t' '$1 == \"%s\" && $2 == %s {print $3 \"\t\" $6}' '%s/false_cut.tsv'", f, n, dir)

set multiplot layout 3,3 title "modesplit: false-cut rate of unimodal samples against the threshold, and power on two-group mixtures" font "sans,13"

set logscale y
set yrange [0.0005:1]
set xrange [0.5:3]
set grid
set xlabel "threshold"
set ylabel "false-cut rate"
set format y "%g"
set key top right font "sans,9"
do for [k=1:7] {
  n = word(sizes, k)
  set title "unimodal, N = ".label(n)
  plot for [i=1:6] rows(family(i), n) using 1:2 with lines lw 2 title family(i), \
       0.05 with lines dt 2 lc "black" title "5 %", \
       0.01 with lines dt 3 lc "black" title "1 %"
}

unset logscale y
set yrange [0:1.02]
set xrange [1.5:6.5]
set xtics (2, 3, 4, 6)
set xlabel "separation of the means (SD)"
set ylabel "power at the 5 % level"
power(n, share, col) = sprintf("< awk -F'\t' '$1 == %s && $3 == %s && $4 == 0.05 {print $2 \"\t\" $%d}' '%s/power.tsv'", n, share, col, dir)
do for [s=1:2] {
  share = (s == 1) ? "0.5" : "0.8"
  set title (s == 1) ? "mixture 50/50" : "mixture 80/20"
  # Where the curves leave room: low right for 50/50, high left for 80/20.
  if (s == 1) { set key bottom right font "sans,9" } else { set key top left font "sans,9" }
  plot for [n in "100 1000 10000"] power(n, share, 8) using 1:2 with linespoints lw 2 pt 7 lc (n eq "100" ? 1 : n eq "1000" ? 2 : 3) title "modesplit, N = ".label(n), \
       for [n in "100 1000 10000"] power(n, share, 12) using 1:2 with linespoints lw 2 dt 2 pt 6 lc (n eq "100" ? 1 : n eq "1000" ? 2 : 3) title "dip test, N = ".label(n)
}
unset multiplot

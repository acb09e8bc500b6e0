## Octave's row of the front ends' table (seeded_table.py), with the
## toolbox on the path:
##   octave-cli --eval "addpath(TOOLBOX); seeded_table(CASES)"
function seeded_table (cases)
  nulls = {"uniform", "conservative"};
  ties = {"spread", "keep"};
  warning ("off", "all");
  fid = fopen (cases, "r", "ieee-le");
  k = 0;
  while (true)
    n = fread (fid, 1, "int32");
    if (isempty (n))
      break;
    endif
    k += 1;
    threshold = fread (fid, 1, "double");
    alpha = fread (fid, 1, "double");
    null = nulls{fread(fid, 1, "int32") + 1};
    treatment = ties{fread(fid, 1, "int32") + 1};
    x = fread (fid, n, "double")';
    if (n == 0)
      x = zeros (1, 0);
    endif
    cut = modesplit (x, threshold);
    [~, p, tcut, stats] = modesplit_test (x, "Alpha", alpha, "Null", null, "Ties", treatment);
    [cuts, labels] = modesplit_modes (x, "Alpha", alpha, "Null", null, "Ties", treatment);
    printf ("%d", k);
    printf (" %s", cellstr (num2hex ([cut, stats.statistic, p, tcut, stats.threshold, stats.resolution]')){:});
    printf (" |");
    printf (" %s", cellstr (num2hex (cuts(:))){:});
    printf (" |");
    printf (" %d", labels);
    printf ("\n");
  endwhile
  fclose (fid);
endfunction

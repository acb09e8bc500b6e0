// Reads whitespace-separated numbers from a file (or standard input) and
// prints where the modesplit test would cut them, using the C++ library.
//
//   modesplit_example [FILE] [THRESHOLD]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "modesplit/modesplit.h"

int main(int argc, char** argv) {
  std::vector<double> x;
  double v;
  if (argc > 1 && std::string(argv[1]) != "-") {
    std::ifstream in(argv[1]);
    if (!in) {
      std::cerr << "modesplit_example: cannot open " << argv[1] << "\n";
      return 1;
    }
    while (in >> v)
      x.push_back(v);
  } else {
    while (std::cin >> v)
      x.push_back(v);
  }
  const double threshold = argc > 2 ? std::atof(argv[2]) : 1.0;
  double cut = 0;
  const int found = modesplit::modesplit(static_cast<int>(x.size()), &cut, x.data(), threshold);
  std::printf("N = %zu, threshold = %g\n", x.size(), threshold);
  if (found)
    std::printf("cut point: %.17g\n", cut);
  else
    std::printf("no cut: the sample is not significantly far from unimodal (result 0)\n");
  return 0;
}

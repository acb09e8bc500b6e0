// Mda file throughput against raw stdio in 64 KiB blocks, and planes and
// transpose against a plain copy, all at 10^7 elements in one run. Files live
// in the temporary directory and are read back from the page cache; file
// rates are taken over wall-clock time, since writing back to the page cache
// is partly done by the kernel outside the process's CPU time.
//
//   bench_mda --benchmark_filter=Read     # for instance
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mda/mda.h"

namespace {

using modesplit::Mda;

// Registers benchmarks that time writing, reading, copying, transposing and slicing arrays of
// kElements values. Each function builds its input before the timed loop, repeats one operation
// inside it, and checks most results after it, so neither setup nor checking counts. The file
// benchmarks take a path from bench_path and remove their file when done. make_array fills arrays
// for the file tests, and counting fills those for the in-memory ones. Item rates count the
// elements produced, which makes rates comparable between benchmarks.
constexpr int kElements = 10'000'000;
// The raw baseline's request size.
constexpr size_t kRawBlockBytes = 64 * 1024;

// The process id keeps two runs at the same time from overwriting each other's files, and the name
// does the same for benchmarks within one run.
std::string bench_path(const char* name) {
  return (std::filesystem::temp_directory_path() /
          ("bench_mda_" + std::to_string(getpid()) + "_" + name))
      .string();
}

// Values that every encoding holds exactly, so that a read can be checked.
Mda make_array(int type) {
  Mda a;
  a.setDataType(type);
  a.allocate(kElements, 1, 1, 1, 1, 1);
  double* d = a.dataPtr();
  for (int i = 0; i < kElements; ++i) {
    // The values run from -15000 to 14999, inside the int16 range and exact in float32. The last
    // element, i = 9999999, gives 9999 - 15000 = -5001.
    d[i] = static_cast<double>(i % 30000 - 15000);
  }
  return a;
}

// Bytes taken by the elements alone: 40,000,000 for float and 20,000,000 for short. An Mda file is
// 20 bytes longer, which the byte rates leave out.
template <class T>
size_t file_bytes() {
  return static_cast<size_t>(kElements) * sizeof(T);
}

// --- Writing -------------------------------------------------------------------

template <class T>
void BM_RawFwrite(benchmark::State& state) {
  std::vector<T> values(kElements);
  for (int i = 0; i < kElements; ++i) {
    // The remainder is at most 29999, so it fits a short as well as a float.
    values[static_cast<size_t>(i)] = static_cast<T>(i % 30000);
  }
  const std::string path = bench_path("raw_write");
  const char* bytes = reinterpret_cast<const char*>(values.data());
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // For float this makes 611 requests: 610 full blocks, then a last one that std::min cuts to
    // 23,040 bytes so that it stays inside the vector.
    for (size_t done = 0; done < file_bytes<T>(); done += kRawBlockBytes) {
      std::fwrite(bytes + done, 1, std::min(kRawBlockBytes, file_bytes<T>() - done), f);
    }
    // Closing belongs in the timed part because it flushes what stdio still buffers; a failure of
    // that last write shows up only here.
    if (std::fclose(f) != 0) state.SkipWithError("fclose failed");
  }
  if (std::filesystem::file_size(path) != file_bytes<T>()) state.SkipWithError("short file");
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes<T>()));
  state.SetItemsProcessed(state.iterations() * kElements);
}

template <class T, int kType>
void BM_MdaWrite(benchmark::State& state) {
  const Mda a = make_array(kType);
  const std::string path = bench_path("mda_write");
  for (auto _ : state) {
    if (a.write(path.c_str()) != 1) state.SkipWithError("write failed");
  }
  // The file must hold the elements plus 20 bytes, so 40,000,020 bytes for float.
  if (std::filesystem::file_size(path) != 20 + file_bytes<T>()) state.SkipWithError("short file");
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes<T>()));
  state.SetItemsProcessed(state.iterations() * kElements);
}

// --- Reading -------------------------------------------------------------------

template <class T>
void BM_RawFread(benchmark::State& state) {
  const std::string path = bench_path("raw_read");
  // The element size picks the encoding, 2 bytes for int16 and otherwise float32. The file written
  // is 20 bytes longer than the loop below asks for, so the last request is also met in full. The
  // bytes are only transferred, not interpreted as elements.
  make_array(sizeof(T) == 2 ? modesplit::MDA_TYPE_INT16 : modesplit::MDA_TYPE_FLOAT32)
      .write(path.c_str());
  std::vector<T> values(kElements);
  char* bytes = reinterpret_cast<char*>(values.data());
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    for (size_t done = 0; done < file_bytes<T>(); done += kRawBlockBytes) {
      std::fread(bytes + done, 1, std::min(kRawBlockBytes, file_bytes<T>() - done), f);
    }
    std::fclose(f);
    benchmark::DoNotOptimize(values.data());
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes<T>()));
  state.SetItemsProcessed(state.iterations() * kElements);
}

template <int kType>
void BM_MdaRead(benchmark::State& state) {
  const std::string path = bench_path("mda_read");
  const Mda source = make_array(kType);
  source.write(path.c_str());
  // One array takes all the reads, unlike in BM_MdaReadIntoNewArray, which constructs one per
  // iteration.
  Mda a;
  for (auto _ : state) {
    if (a.read(path.c_str()) != 1) state.SkipWithError("read failed");
  }
  std::remove(path.c_str());
  // Comparing the count and the last element with the source catches a read that stopped early or
  // decoded wrongly at the end.
  if (a.totalSize() != kElements || a.value1(kElements - 1) != source.value1(kElements - 1)) {
    state.SkipWithError("wrong elements");
  }
  // The rate counts bytes in the file, not the 8 bytes that each element takes as a double in
  // memory.
  const size_t element_bytes = kType == modesplit::MDA_TYPE_INT16 ? 2 : 4;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kElements *
                          static_cast<int64_t>(element_bytes));
  state.SetItemsProcessed(state.iterations() * kElements);
}

// A first read into a new array: its 10^7-element buffer comes from fresh
// pages, which costs more than the file's bytes.
void BM_MdaReadIntoNewArray(benchmark::State& state) {
  const std::string path = bench_path("mda_read_new");
  make_array(modesplit::MDA_TYPE_FLOAT32).write(path.c_str());
  for (auto _ : state) {
    Mda a;
    if (a.read(path.c_str()) != 1) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(a.dataPtr());
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes<float>()));
  state.SetItemsProcessed(state.iterations() * kElements);
}

// The memory floor of any read: storing 10^7 doubles into a warm buffer.
void BM_FillDoubles(benchmark::State& state) {
  std::vector<double> values(kElements);
  double v = 0;
  for (auto _ : state) {
    // The fill value grows by one per iteration, so the check after the loop can tell the last
    // fill from earlier ones.
    std::fill(values.begin(), values.end(), v += 1.0);
    benchmark::DoNotOptimize(values.data());
  }
  if (values[kElements - 1] != v) state.SkipWithError("not filled");
  state.SetItemsProcessed(state.iterations() * kElements);
}

// --- Planes and transpose --------------------------------------------------------

Mda counting(int s1, int s2, int s3) {
  Mda a;
  a.allocate(s1, s2, s3, 1, 1, 1);
  double* d = a.dataPtr();
  for (int i = 0; i < a.totalSize(); ++i) {
    // Each element equals its own storage index, so a misplaced element can be recognised by its
    // value.
    d[i] = i;
  }
  return a;
}

// The baseline: a new buffer holding a copy of 10^7 elements.
void BM_PlainCopy(benchmark::State& state) {
  // The dimensions must multiply to kElements, since the copy below reads exactly that many
  // elements from d.
  Mda a = counting(2000, 5000, 1);
  const double* d = a.dataPtr();
  for (auto _ : state) {
    std::vector<double> copy(d, d + kElements);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_Transpose(benchmark::State& state) {
  const Mda a = counting(2000, 5000, 1);
  for (auto _ : state) {
    // The result is created and destroyed within the iteration, so the time includes its buffer,
    // as in BM_PlainCopy.
    Mda t = a.transpose();
    benchmark::DoNotOptimize(t.dataPtr());
  }
  const Mda t = a.transpose();
  if (t.value(4999, 1999, 0, 0) != a.value(1999, 4999, 0, 0)) state.SkipWithError("wrong");
  state.SetItemsProcessed(state.iterations() * kElements);
}

// Each plane holds 10^7 elements: XY and XZ are copies of contiguous runs,
// YZ gathers every second element.
void BM_Slice(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  // The dimension of size 2 is the one the slice fixes, so the source holds 20,000,000 elements
  // and each plane half of them.
  const Mda a = which == 0   ? counting(2000, 5000, 2)
                : which == 1 ? counting(2000, 2, 5000)
                             : counting(2, 2000, 5000);
  // Index 1 selects the second of the two planes, whose last element is also the last of the whole
  // array, 19,999,999. The check after the loop relies on this.
  const int idx[] = {1};
  // The timed loop and the final check share this call, so what is checked is what was timed.
  const auto plane = [&] {
    return which == 0   ? a.getDataXY(1, idx)
           : which == 1 ? a.getDataXZ(1, idx)
                        : a.getDataYZ(1, idx);
  };
  for (auto _ : state) {
    Mda p = plane();
    benchmark::DoNotOptimize(p.dataPtr());
  }
  const Mda p = plane();
  if (p.totalSize() != kElements || p.value1(kElements - 1) != a.value1(a.totalSize() - 1)) {
    state.SkipWithError("wrong plane");
  }
  state.SetLabel(which == 0 ? "XY" : which == 1 ? "XZ" : "YZ");
  state.SetItemsProcessed(state.iterations() * kElements);
}

BENCHMARK(BM_RawFwrite<float>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdaWrite<float, modesplit::MDA_TYPE_FLOAT32>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawFwrite<short>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdaWrite<short, modesplit::MDA_TYPE_INT16>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawFread<float>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdaRead<modesplit::MDA_TYPE_FLOAT32>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFread<short>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdaRead<modesplit::MDA_TYPE_INT16>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdaReadIntoNewArray)->Unit(benchmark::kMillisecond)->UseRealTime();
// From here on the work is in memory within the process, so the default CPU time serves and
// UseRealTime is left out.
BENCHMARK(BM_FillDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transpose)->Unit(benchmark::kMillisecond);
// DenseRange includes both ends, giving 0, 1 and 2 for XY, XZ and YZ.
BENCHMARK(BM_Slice)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();

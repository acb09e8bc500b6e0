// Helpers shared by the Mda tests: arrays from shapes and values, files as
// bytes, temporary paths and folders, and captured standard output.
#ifndef MODESPLIT_TESTS_SUPPORT_MDA_ARRAYS_H
#define MODESPLIT_TESTS_SUPPORT_MDA_ARRAYS_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "mda/mda.h"
#include "support/bit_exact.h"

namespace modesplit {
namespace test_support {

using Bytes = std::vector<unsigned char>;

// The first dimCount() sizes.
inline std::vector<int> shape_of(const Mda& a) {
  std::vector<int> shape;
  for (int k = 0; k < a.dimCount(); ++k) {
    shape.push_back(a.size(k));
  }
  return shape;
}

inline std::vector<double> elements_of(const Mda& a) {
  std::vector<double> values;
  for (int i = 0; i < a.totalSize(); ++i) {
    values.push_back(a.value1(i));
  }
  return values;
}

// An array of the given type and shape holding `values` in storage order.
inline Mda make_array(int type, std::vector<int> shape, const std::vector<double>& values) {
  Mda a;
  a.setDataType(type);
  a.allocate(static_cast<int>(shape.size()), shape.data());
  EXPECT_EQ(static_cast<size_t>(a.totalSize()), values.size());
  a.setValues(values.data());
  return a;
}

// 0, 1, 2, ... in storage order.
inline Mda make_counting(int type, std::vector<int> shape, double first = 0) {
  Mda a;
  a.setDataType(type);
  a.allocate(static_cast<int>(shape.size()), shape.data());
  for (int i = 0; i < a.totalSize(); ++i) {
    a.setValue1(first + i, i);
  }
  return a;
}

// Little-endian bytes built field by field.
class ByteWriter {
 public:
  ByteWriter& i32(int32_t v) { return put(v); }
  ByteWriter& i16(int16_t v) { return put(v); }
  ByteWriter& u16(uint16_t v) { return put(v); }
  ByteWriter& u8(uint8_t v) { return put(v); }
  ByteWriter& f32(float v) { return put(v); }
  ByteWriter& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Bytes bytes() const { return bytes_; }

 private:
  template <class T>
  ByteWriter& put(T v) {
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    bytes_.insert(bytes_.end(), b, b + sizeof v);
    return *this;
  }
  Bytes bytes_;
};

// A path in the test temporary directory, distinct per test and process, so
// that tests may run in parallel.
inline std::string temp_path(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string file = std::string("mda_") + info->test_suite_name() + "_" + info->name() + "_" +
                     std::to_string(getpid()) + "_" + name;
  for (char& c : file) {
    if (c == '/') c = '_';
  }
  return ::testing::TempDir() + file;
}

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// The names in a folder, sorted: to see that a writer leaves nothing of its
// own behind.
inline std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An empty folder at temp_path(name), made afresh; its path ends in '/'.
inline std::string fresh_folder(const std::string& name) {
  const std::string folder = temp_path(name);
  EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
  EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
  return folder + "/";
}

// What `f` prints to standard output.
template <class F>
std::string output_of(F&& f) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  std::forward<F>(f)();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_MDA_ARRAYS_H

#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// A file name in the test temporary directory that belongs to the running test alone, so that tests
// run in parallel (or by two builds at once) never share a file.
inline std::string TempPathForCurrentTest(const std::string& extension) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "_" + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return ::testing::TempDir() + name + "_" + std::to_string(getpid()) + extension;
}

// Temporary files left beside path by a write that went wrong: those named "." + its name + "." and
// ending in ".tmp", as the safe write path names them.
inline int LeftoverTemporaryFiles(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string prefix = "." + file.filename().string() + ".";
  int leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) ++leftovers;
  }
  return leftovers;
}

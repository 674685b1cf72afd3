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

// Files left beside path by a write that went wrong: those named path + ".partial" and a suffix.
inline int LeftoverPartialFiles(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string prefix = file.filename().string() + ".partial";
  int leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++leftovers;
  }
  return leftovers;
}

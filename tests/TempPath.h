#pragma once

#include <unistd.h>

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

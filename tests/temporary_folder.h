#pragma once
// A fresh folder of its own for one test's files.
#include <filesystem>
#include <random>
#include <string>

inline std::filesystem::path makeTemporaryFolder(const std::string& prefix) {
  std::random_device random;
  std::filesystem::path folder;
  do
    folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
  while (!std::filesystem::create_directory(folder));
  return folder;
}

#pragma once
// Shared by the tablebase tests: a temporary directory of table files, and
// tables loaded from it with a block cache of a chosen size.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tablebases/block_cache.h"
#include "tablebases/registry.h"
#include "tablebases/table_files.h"

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end.
struct TableDirectory {
  fs::path path;
  TableDirectory() {
    std::random_device random;
    do path = fs::temp_directory_path() / ("vesk-tables-" + std::to_string(random()));
    while (!fs::create_directory(path));
  }
  ~TableDirectory() { fs::remove_all(path); }
  TableDirectory(const TableDirectory&) = delete;
  TableDirectory& operator=(const TableDirectory&) = delete;

  fs::path operator/(const std::string& name) const { return path / name; }

  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream file(path / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A sparse file of `size` zero bytes (what `truncate -s` makes), with the
  // given bytes stored at their offsets.
  void writeSparse(const std::string& name, uint64_t size,
                   const std::vector<std::pair<uint64_t, int8_t>>& stored = {}) const {
    { std::ofstream create(path / name, std::ios::binary); }
    fs::resize_file(path / name, size);
    for (auto [offset, byte] : stored) store(name, offset, byte);
  }
  // Overwrites one byte of a file in place.
  void store(const std::string& name, uint64_t offset, int8_t byte) const {
    std::fstream file(path / name, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(std::streamoff(offset));
    file.put(char(byte));
  }
};

// The tables of a path list, loaded with a block cache of `slots` blocks
// (the engine's own initTablebases gives it egtbCacheMB instead), and
// forgotten at the end.
struct LoadedTables {
  std::vector<uint8_t> cacheMemory;
  int maxPieces = -1;

  LoadedTables(const std::string& pathList, int slots) {
    maxPieces = loadTablebases(pathList.c_str());
    cacheMemory.assign(size_t(slots) * CACHE_SLOT_SIZE, 0);
    setTableCache(cacheMemory.data(), cacheMemory.size());
  }
  ~LoadedTables() {
    setTableCache(nullptr, 0);
    releaseTableFiles();
  }
  LoadedTables(const LoadedTables&) = delete;
  LoadedTables& operator=(const LoadedTables&) = delete;
};

// Table files: which file of a table side is registered, the largest table
// found, and the files the engine refuses at start-up, with their messages
// and exit code. Files of the right length are sparse (as `truncate -s`
// makes them), so even five-man tables cost no disk space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tablebase_files.h"
#include "tests/tablebase_men.h"
#include "tests/tb_encoder.h"

namespace {

uint32_t entriesOf(const char* name, int side) { return tableRegistry[tableIdOf(name)].expectedEntries[side]; }

// A compressed file holding `entries` bytes.
std::vector<uint8_t> compressedFile(uint32_t entries, const TbEncodeOptions& options = {}) {
  std::vector<uint8_t> data(entries);
  for (uint32_t i = 0; i < entries; i++) data[i] = uint8_t(i % 251);
  return encodeTableFile(data, options).file;
}

// The registered file of a side, without its directory; "" when none.
std::string registeredFile(const char* name, int side) {
  const char* path = tableRegistry[tableIdOf(name)].fileName[side];
  return path ? fs::path(path).filename().string() : "";
}

TEST(TableFiles, TheFirstSpellingFoundIsRegistered) {
  const uint32_t white = entriesOf("kqk", 0), black = entriesOf("kqk", 1);
  const struct {
    std::vector<std::string> files;   // ".emd" files are compressed
    const char* white;
    const char* black;
  } cases[] = {
      {{"kqk.nbw", "kqk.nbw.emd", "kqk.nbb"}, "kqk.nbw", "kqk.nbb"},
      {{"kqk.nbw.emd", "kqk_nbw.emd", "kqk-nbb.emd"}, "kqk.nbw.emd", ""},
      {{"kqk_nbw.emd", "kqknbw.emd", "kqknbb.emd"}, "kqk_nbw.emd", "kqknbb.emd"},
      {{"kqknbw.emd", "kqk_nbb.emd"}, "kqknbw.emd", "kqk_nbb.emd"},
      {{"KQK.NBW", "kqk.nbw.EMD", "kqk.nbb.emd.emd"}, "", ""},   // names are taken as they are
  };
  for (const auto& c : cases) {
    TableDirectory directory;
    for (const std::string& file : c.files) {
      const uint32_t entries = file.find("nbb") != std::string::npos ? black : white;
      if (file.size() > 4 && file.compare(file.size() - 4, 4, ".emd") == 0)
        directory.write(file, compressedFile(entries));
      else
        directory.writeSparse(file, entries);
    }
    LoadedTables tables(directory.path.string(), 4);
    EXPECT_EQ(registeredFile("kqk", 0), c.white) << c.files[0];
    EXPECT_EQ(registeredFile("kqk", 1), c.black) << c.files[0];
    const bool compressed = std::string(c.white).find(".emd") != std::string::npos;
    EXPECT_EQ(tableRegistry[tableIdOf("kqk")].fileInfo[0] != nullptr, compressed) << c.files[0];
  }
}

TEST(TableFiles, LargestTableFoundAndTheFirstDirectoryWins) {
  TableDirectory first, second;
  first.writeSparse("kpk.nbw", entriesOf("kpk", 0));
  second.writeSparse("kpk.nbw", entriesOf("kpk", 0));
  second.writeSparse("kpk.nbb", entriesOf("kpk", 1));
  second.writeSparse("kbnkp.nbw", entriesOf("kbnkp", 0));
  second.writeSparse("kbnkp.nbb", entriesOf("kbnkp", 1));
  {
    LoadedTables tables(first.path.string(), 4);
    EXPECT_EQ(tables.maxPieces, 3);
    EXPECT_TRUE(isTableRegistered(tableIdOf("kpk"), 0));
    EXPECT_FALSE(isTableRegistered(tableIdOf("kpk"), 1));
  }
  {
    LoadedTables tables(first.path.string() + ";" + second.path.string(), 4);
    EXPECT_EQ(tables.maxPieces, 5);
    EXPECT_EQ(fs::path(tableRegistry[tableIdOf("kpk")].fileName[0]).parent_path(), first.path);
    EXPECT_EQ(fs::path(tableRegistry[tableIdOf("kpk")].fileName[1]).parent_path(), second.path);
  }
  {
    // A new load forgets the tables of the last one.
    LoadedTables tables((first.path / "none").string(), 4);
    EXPECT_EQ(tables.maxPieces, 0);
    EXPECT_FALSE(isTableRegistered(tableIdOf("kpk"), 0));
    EXPECT_FALSE(isTableRegistered(tableIdOf("kbnkp"), 1));
  }
}

}  // namespace

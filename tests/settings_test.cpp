// Settings: the hash size rule, the configuration-file line format, and the file itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "frontend/input.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "tablebases/registry.h"

namespace {

// Megabytes of the transposition table a mask describes (8-byte slots).
long long megabytesOf(uint32_t mask) { return (static_cast<long long>(mask) + 4) * 8 / (1024 * 1024); }

// The mask describes a table of exactly the megabytes asked for, clamped to
// 8..1024 and rounded down to a power of two.
TEST(HashSize, MegabytesAreClampedThenRoundedDownToPowerOfTwo) {
  struct Case {
    long long requested;
    long long megabytes;
  } cases[] = {
      {LLONG_MIN, 8}, {-5, 8}, {0, 8}, {1, 8}, {4, 8}, {8, 8}, {15, 8}, {16, 16}, {100, 64}, {1000, 512},
      {1023, 512}, {1024, 1024}, {4000, 1024}, {5000, 1024},
      {4194304, 1024},      // 4194304 x 1024 x 1024 wraps a 32-bit word to 0
      {2147483647, 1024}, {LLONG_MAX, 1024},
  };
  for (const Case& c : cases)
    EXPECT_EQ((uint64_t(hashMaskForMegabytes(c.requested)) + 4) * 8, uint64_t(c.megabytes) << 20) << c.requested;
  EXPECT_EQ(hashMaskForMegabytes(64), DEFAULT_TRANS_MASK);
}

TEST(ConfigLine, NumbersAreReadAndClamped) {
  struct Case {
    const char* line;
    std::function<long long()> setting;
    long long expected;
  } cases[] = {
      {"TT_SIZE 100", [] { return megabytesOf(transMask); }, 64},
      {"TT_SIZE 2\n", [] { return megabytesOf(transMask); }, 8},
      {"TT_SIZE 5000", [] { return megabytesOf(transMask); }, 1024},
      {"TT_SIZE 99999999999999999999999", [] { return megabytesOf(transMask); }, 1024},
      {"TT_SIZE -300", [] { return megabytesOf(transMask); }, 8},
      {"TT_SIZE abc", [] { return megabytesOf(transMask); }, 8},
      {"TT_SIZE 300MB", [] { return megabytesOf(transMask); }, 256},
      {"tt_size 512", [] { return megabytesOf(transMask); }, 512},
      {"Tt_Size 512", [] { return megabytesOf(transMask); }, 512},
      {"TT_SIZE = 256", [] { return megabytesOf(transMask); }, 256},
      {"TT_SIZE\t256\r\n", [] { return megabytesOf(transMask); }, 256},
      {"TT_SIZE\t=\t256", [] { return megabytesOf(transMask); }, 256},
      {" \t TT_SIZE   256", [] { return megabytesOf(transMask); }, 256},
      {"TT_SIZE=256", [] { return megabytesOf(transMask); }, 64},    // no key: "=" does not end it
      {"TT_SIZE  = 256", [] { return megabytesOf(transMask); }, 8},  // two blanks: an empty value
      {"TT_SIZE", [] { return megabytesOf(transMask); }, 64},
      {"TT_SIZE \n", [] { return megabytesOf(transMask); }, 64},
      {"TT_SIZES 256", [] { return megabytesOf(transMask); }, 64},
      {"MAX_THREADS 40", [] { return maxThreads; }, 16},
      {"MAX_THREADS 8", [] { return maxThreads; }, 8},
      {"MAX_THREADS 0", [] { return maxThreads; }, 1},
      {"MAX_THREADS -99999999999", [] { return maxThreads; }, 1},
      {"EGTB_CACHE_SIZE 8", [] { return egtbCacheMB; }, 32},
      {"EGTB_CACHE_SIZE 64", [] { return egtbCacheMB; }, 64},
      {"EGTB_CACHE_SIZE 4000000000", [] { return egtbCacheMB; }, 128},
      {"PRUNING_LEVEL -5000", [] { return pruningLevel; }, -5000},
      {"PRUNING_LEVEL 99999999999", [] { return pruningLevel; }, INT_MAX},
      {"DRAW_CONTEMPT_SCORE -25", [] { return drawContemptScore; }, -25},
      {"MIN_EGTB_DEPTH 7", [] { return minEgtbDepth; }, 7},
      {"MATERIAL_IMPORTANCE 150", [] { return materialImportance; }, 150},
      {"MINOR_VS_PAWNS_SCORE 10", [] { return minorVsPawnsScore; }, 10},
      {"ROOK_VS_PAWNS_SCORE 11", [] { return rookVsPawnsScore; }, 11},
      {"ROOK_VS_MINOR_SCORE 12", [] { return rookVsMinorScore; }, 12},
      {"TWO_MINORS_VS_ROOK_SCORE 13", [] { return twoMinorsVsRookScore; }, 13},
      {"THREE_MINORS_VS_QUEEN_SCORE 14", [] { return threeMinorsVsQueenScore; }, 14},
      {"TWO_ROOKS_VS_QUEEN_SCORE 15", [] { return twoRooksVsQueenScore; }, 15},
      {"SAVE_ANALYSIS_MIN_DEPTH 9", [] { return analysisMinDepth; }, 9},
  };
  for (const Case& c : cases) {
    setDefaultSettings();
    applyConfigLine(c.line);
    EXPECT_EQ(c.setting(), c.expected) << c.line;
  }
}

TEST(ConfigLine, FlagsAreSetOnlyByTheValueOne) {
  struct Case {
    const char* line;
    uint32_t flag;
    bool set;
  } cases[] = {
      {"PONDER 1", FLAG_PONDER, true},
      {"ponder 1\r\n", FLAG_PONDER, true},
      {"PONDER = 1", FLAG_PONDER, true},
      {"PONDER 0", FLAG_PONDER, false},
      {"PONDER 2", FLAG_PONDER, false},
      {"PONDER yes", FLAG_PONDER, false},
      {"PONDER=1", FLAG_PONDER, false},
      {"LEARN 1", FLAG_LEARN, true},
      {"RESIGN 1", FLAG_RESIGN, true},
      {"PRESERVE_HASH 1", FLAG_PRESERVE_HASH, true},
  };
  for (const Case& c : cases) {
    setDefaultSettings();
    applyConfigLine(c.line);
    EXPECT_EQ((engineFlags & c.flag) != 0, c.set) << c.line;
    EXPECT_EQ(engineFlags & ~c.flag, FLAG_XBOARD | FLAG_POST) << c.line;
  }
  // A key never clears a flag it did not set.
  setDefaultSettings();
  applyConfigLine("PONDER 1");
  applyConfigLine("PONDER 0");
  EXPECT_TRUE(engineFlags & FLAG_PONDER);
}

TEST(ConfigLine, TextValuesRunToTheLineEnd) {
  struct Case {
    const char* line;
    const char* setting;
    const char* expected;
  } cases[] = {
      {"BOOK_PATH my.bin\n", bookPath, "my.bin"},
      {"book_path = books/my book.bin\r\n", bookPath, "books/my book.bin"},
      {"BOOK_PATH    \n", bookPath, "VeskBook.bin"},
      {"BOOK_PATH  = my.bin", bookPath, "VeskBook.bin"},
      {"EGTB_PATH /tb/3;/tb/4,/tb/5\n", egtbPath, "/tb/3;/tb/4,/tb/5"},
      {"EGTB_PATH\t/tables", egtbPath, "/tables"},
      {"SAVE_ANALYSIS_FILE analysis.txt\n", analysisFilePath, "analysis.txt"},
      {"SAVE_ANALYSIS_FILE   \n", analysisFilePath, ""},
  };
  for (const Case& c : cases) {
    setDefaultSettings();
    applyConfigLine(c.line);
    EXPECT_STREQ(c.setting, c.expected) << c.line;
  }
}

// The path options keep a value of any length an input line carries, whole:
// a list of tablebase directories, a book or an analysis file deep in
// folders. A value too long for any line is refused with a message, and the
// setting keeps what it held.
TEST(TextSettings, PathOptionsAreKeptWholeOrRefusedWithAMessage) {
  const struct {
    const char* option;
    const char* setting;
  } options[] = {{"NalimovPath", egtbPath}, {"BookPath", bookPath}, {"SaveAnalysisFile", analysisFilePath}};
  // A value of this many characters or one that fills the rest of an input line.
  std::string folders;
  while (folders.size() < size_t(INPUT_BUFFER_SIZE)) folders += "/no/such/folder-" + std::to_string(folders.size()) + ";";
  auto setOption = [](const std::string& arguments) {
    std::string line = arguments;
    char command[] = "setoption";
    testing::internal::CaptureStdout();
    handleUci(command, line.data());
    return testing::internal::GetCapturedStdout();
  };
  for (const auto& o : options) {
    const std::string prefix = std::string("name ") + o.option + " value ";
    const size_t lineRoom = INPUT_BUFFER_SIZE - 1 - std::strlen("setoption ") - prefix.size();
    for (size_t length : {size_t(300), size_t(1000), lineRoom}) {
      setDefaultSettings();
      const std::string value = folders.substr(0, length);
      EXPECT_EQ(setOption(prefix + value), "") << o.option << " " << length;
      EXPECT_EQ(std::string(o.setting), value) << o.option << " " << length;
    }
    setDefaultSettings();
    setOption(prefix + "/tables/kept");
    std::string lowerName = o.option;
    for (char& c : lowerName) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(setOption(prefix + std::string(10000, 'x')), "ERROR (value too long): setoption " + lowerName + "\n")
        << o.option;
    EXPECT_STREQ(o.setting, "/tables/kept") << o.option;
  }
  setDefaultSettings();
  releaseTablebases();
}

// readConfig reads ./vesk.cfg: each test runs in a directory of its own.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMask = transMask;
    previous = std::filesystem::current_path();
    std::random_device random;
    do
      directory = std::filesystem::temp_directory_path() / ("vesk-config-" + std::to_string(random()));
    while (!std::filesystem::create_directory(directory));
    std::filesystem::current_path(directory);
  }
  // The settings a configuration set go back to the defaults, all but the
  // table size, which goes back to the one of the table that may exist.
  void TearDown() override {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
    setDefaultSettings();
    transMask = savedMask;
  }
  void writeConfig(const std::string& text) { std::ofstream(directory / "vesk.cfg", std::ios::binary) << text; }

  std::filesystem::path previous, directory;
  uint32_t savedMask = 0;
};

TEST_F(ConfigFileTest, MissingFileLeavesDefaults) {
  maxThreads = 9;
  engineFlags |= FLAG_UCI | FLAG_PONDER;
  readConfig();
  EXPECT_EQ(maxThreads, 1);
  EXPECT_EQ(engineFlags, FLAG_XBOARD | FLAG_POST);
  EXPECT_EQ(transMask, DEFAULT_TRANS_MASK);
}

TEST_F(ConfigFileTest, EveryLineIsAppliedOverTheDefaults) {
  maxThreads = 9;
  writeConfig("PONDER 1\nUNKNOWN_KEY 5\n\n   \nTT_SIZE 128\r\nEGTB_CACHE_SIZE 64");
  readConfig();
  EXPECT_EQ(maxThreads, 1);
  EXPECT_TRUE(engineFlags & FLAG_PONDER);
  EXPECT_EQ(megabytesOf(transMask), 128);
  EXPECT_EQ(egtbCacheMB, 64);
}

TEST_F(ConfigFileTest, LongLinesAreReadInPiecesOf254Characters) {
  // The second piece of a long line is a line of its own: here a setting, and
  // after the Y's only the end of a key, cut off from its start.
  writeConfig(std::string(254, 'X') + "MAX_THREADS 7\n" + std::string(252, 'Y') + " MIN_EGTB_DEPTH 5\n");
  readConfig();
  EXPECT_EQ(maxThreads, 7);
  EXPECT_EQ(minEgtbDepth, 3);
}

// Only a regular file is read, and only up to a size no configuration needs:
// a configuration that never ends, or that blocks, cannot hold up start-up.
TEST_F(ConfigFileTest, OnlyARegularFileOfASaneSizeIsRead) {
  std::filesystem::create_symlink("/dev/zero", directory / "vesk.cfg");
  maxThreads = 9;
  readConfig();
  EXPECT_EQ(maxThreads, 1);
  std::filesystem::remove(directory / "vesk.cfg");

  ASSERT_EQ(mkfifo((directory / "vesk.cfg").c_str(), 0600), 0);
  readConfig();
  EXPECT_EQ(maxThreads, 1);
  std::filesystem::remove(directory / "vesk.cfg");

  // A line beyond the size is not read; one within it is.
  const std::string comment = "; " + std::string(97, '-') + "\n";   // 100 bytes
  std::string text;
  for (int i = 0; i < CONFIG_FILE_LIMIT / 100 - 1; i++) text += comment;
  writeConfig(text + "MAX_THREADS 7\n" + comment + comment + "MIN_EGTB_DEPTH 9\n");
  readConfig();
  EXPECT_EQ(maxThreads, 7);
  EXPECT_EQ(minEgtbDepth, 3);
}

}  // namespace

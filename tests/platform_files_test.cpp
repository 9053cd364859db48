// The platform layer's files and memory: exclusive creation, opening only
// regular files, and aligned blocks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/memory.h"
#include "tests/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

TEST(PlatformFiles, CreateNewFileWritesOnlyWhereNothingIsYet) {
  ScratchDirectory folder("vesk-platform-files-");

  std::FILE* file = createNewFile(folder / "new.bin");
  ASSERT_NE(file, nullptr);
  std::fwrite("abc\n", 1, 4, file);   // binary: no line end is translated
  std::fclose(file);
  EXPECT_EQ(readFile(folder / "new.bin"), "abc\n");

  // A file that is there is neither opened nor cut short.
  EXPECT_EQ(createNewFile(folder / "new.bin"), nullptr);
  EXPECT_EQ(readFile(folder / "new.bin"), "abc\n");

  // Nor is a link followed, even to a file that does not exist yet.
  fs::create_symlink(folder / "target.bin", folder / "link.bin");
  EXPECT_EQ(createNewFile(folder / "link.bin"), nullptr);
  EXPECT_FALSE(fs::exists(folder / "target.bin"));
}

// Only a regular file, or a link to one, is opened for reading; nothing else
// is opened at all, so a fifo without a writer cannot hold up the caller.
TEST(PlatformFiles, OpenRegularFileOpensNothingElse) {
  ScratchDirectory folder("vesk-platform-files-");
  writeFile(folder / "plain.bin", "plain");
  fs::create_symlink(folder / "plain.bin", folder / "link.bin");
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_directory(folder / "folder");
  const struct {
    std::string path;
    const char* mode;
    bool opens;
  } cases[] = {
      {(folder / "plain.bin").string(), "rb", true},
      {(folder / "plain.bin").string(), "r", true},
      {(folder / "link.bin").string(), "rb", true},
      {(folder / "fifo").string(), "rb", false},
      {(folder / "fifo").string(), "rb+", false},
      {(folder / "folder").string(), "rb", false},
      {"/dev/zero", "rb", false},
      {"/dev/null", "rb", false},
      {(folder / "missing.bin").string(), "rb", false},
      {(folder / "plain.bin").string(), "wb", false},   // a reading mode only: nothing is cut short
  };
  for (const auto& c : cases) {
    std::FILE* file = openRegularFile(c.path.c_str(), c.mode);
    EXPECT_EQ(file != nullptr, c.opens) << c.path << " " << c.mode;
    if (!file) continue;
    char text[8] = "";
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 5u) << c.path;
    EXPECT_STREQ(text, "plain") << c.path;
    std::fclose(file);
  }
  EXPECT_EQ(readFile(folder / "plain.bin"), "plain");

  // A file opened for update can be written.
  std::FILE* file = openRegularFile((folder / "plain.bin").c_str(), "rb+");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fwrite("P", 1, 1, file), 1u);
  std::fclose(file);
  EXPECT_EQ(readFile(folder / "plain.bin"), "Plain");
}

TEST(PlatformMemory, AlignedBlocksOfAnySizeStartOnTheAlignment) {
  // Sizes that are no multiple of the alignment are served whole as well.
  for (size_t bytes : {size_t(1), size_t(63), size_t(64), size_t(1000), size_t(1) << 20}) {
    for (size_t alignment : {size_t(16), size_t(64), size_t(4096)}) {
      void* block = allocateAligned(bytes, alignment);
      ASSERT_NE(block, nullptr) << bytes << " bytes";
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << bytes << " bytes";
      std::memset(block, 0x5a, bytes);
      freeAligned(block);
    }
  }
  EXPECT_EQ(allocateAligned(SIZE_MAX - 8, 64), nullptr);
}

}  // namespace

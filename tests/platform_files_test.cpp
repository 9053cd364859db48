// The platform layer's files and memory: exclusive creation and aligned blocks.
#include <gtest/gtest.h>

#include <cstdint>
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

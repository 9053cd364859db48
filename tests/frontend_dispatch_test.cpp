// The dispatcher's console commands, which start the engine when no protocol has.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "frontend/dispatch.h"
#include "frontend/init.h"
#include "frontend/settings.h"
#include "search/tt.h"

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Leaves the process no room for a table of a megabyte or more: its address
// space is held to about 1 MB beyond what it holds now, and then every block
// the heap still has free, from memory that earlier tests released, is taken,
// so that the outcome does not depend on which tests ran before. (The blocks
// taken go to a volatile word, so that the compiler cannot drop them.)
void* volatile lastTaken = nullptr;

void exhaustAddressSpace() {
  unsigned long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1)
      pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (1 << 20);
  const rlimit bound = {limit, limit};
  setrlimit(RLIMIT_AS, &bound);
  for (size_t bytes = size_t(1) << 30; bytes >= 64; bytes /= 2)
    for (;;) {
      void* block = std::malloc(bytes);
      if (!block)
        break;
      lastTaken = block;
    }
}
#endif

// A console command whose tables cannot all be had is refused, and it leaves
// no table behind: the engine is started by a later command or not at all,
// never left half-made for the lines after it. (The command runs in a child
// process whose address space is cut off once the transposition table exists;
// sanitizers need more address space than that.)
TEST(ConsoleCommands, RefusedMemoryLeavesNoHalfMadeEngine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers need more address space than the limit allows";
#else
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    freeAll();
    setDefaultSettings();
    transMask = hashMaskForMegabytes(8);
    setTransTableAllocator(
        [](size_t bytes) -> void* {
          void* table = std::calloc(bytes, 1);
          exhaustAddressSpace();   // no room left for the pawn and material tables
          return table;
        },
        std::free);
    char line[] = "board";
    dispatchCommand(line);
    _exit(!engineTablesExist() && transTable == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a refused console command left the engine half-made";
#endif
}

}  // namespace

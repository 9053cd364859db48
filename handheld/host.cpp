// The library's calls into its host. A callback the host left empty is not
// called (for allocMemory: the memory is refused).
#include "handheld/host.h"

#include <cstdint>

#include "board/types.h"
#include "handheld/report.h"

HostInterface* hostInterface = nullptr;

void* hostAllocate(size_t bytes) {
  if (!hostInterface || !hostInterface->allocMemory || bytes > UINT32_MAX) return nullptr;
  return hostInterface->allocMemory(hostInterface->context, uint32_t(bytes));
}

// A null block never reaches freeMemory, so the null of a refused hostAllocate can be passed back
// here.
void hostRelease(void* memory) {
  if (memory && hostInterface && hostInterface->freeMemory) hostInterface->freeMemory(hostInterface->context, memory);
}

void reportBestMove(const char* move, const char* ponder) {
  if (hostInterface && hostInterface->bestMove) hostInterface->bestMove(hostInterface->context, move, ponder);
}

void reportSearchStarting() {
  if (hostInterface && hostInterface->searchStarting) hostInterface->searchStarting(hostInterface->context);
}

// The node count goes out as its low and high 32 bits: 5,000,000,000 nodes give high 1 and low
// 705,032,704.
void reportProgress(int depth, int selDepth, uint64_t nodes) {
  if (hostInterface && hostInterface->progress)
    hostInterface->progress(hostInterface->context, depth, selDepth, uint32_t(nodes), uint32_t(nodes >> 32));
}

void reportScore(int depth, int line, int score, const char* pvText) {
  if (!hostInterface) return;
  // A mate score becomes its distance in plies: MATE_SCORE - 3 gives 3, and -MATE_SCORE + 4 below
  // gives -4, negative when the side to move is mated.
  if (score >= MATE_BOUND) {
    if (hostInterface->scoreMate) hostInterface->scoreMate(hostInterface->context, depth, line, MATE_SCORE - score, pvText);
  } else if (score <= -MATE_BOUND) {
    if (hostInterface->scoreMate) hostInterface->scoreMate(hostInterface->context, depth, line, -MATE_SCORE - score, pvText);
  } else if (hostInterface->scoreCp) {
    hostInterface->scoreCp(hostInterface->context, depth, line, score, pvText);
  }
}

void reportCurrentMove(const char* moveText, int number) {
  if (hostInterface && hostInterface->currentMove) hostInterface->currentMove(hostInterface->context, moveText, number);
}

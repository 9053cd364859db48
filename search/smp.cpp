// Worker threads and split points: the threads, their work slots, the pool
// of split blocks, the master side of a split and the stop broadcast.
#include "search/smp.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "frontend/settings.h"
#include "platform/spinlock.h"
#include "platform/thread.h"
#include "search/search.h"
#include "search/smp_stats.h"

// Read by every node deep enough to split, written by each thread that
// starts or stops looking for work: a cache line of its own, so that neither
// the lock nor the work slots disturb its readers.
alignas(CACHE_LINE) std::atomic<int> helpersLooking{0};
int minSplitDepth = 2 * ONE_PLY;

namespace {

// Guards the work slots, the pool of split blocks, the children lists of the
// blocks and the stop broadcast. Taken before any blockLock.
alignas(CACHE_LINE) SpinLock smpLock;

// Per thread: the block it must search (a split block handed to it, or its
// own splitting block while it waits as a master), null while it is idle.
// Written under smpLock; read without it by the thread's own spin, so each
// slot has a cache line of its own: a slot written for one thread does not
// disturb the spins of the others.
struct alignas(CACHE_LINE) WorkSlot {
  std::atomic<SearchBlock*> block;
};
WorkSlot threadWork[MAX_THREADS];
int splitBlocksInUse = 0;                 // under smpLock
std::atomic<int> threadsStarted{1};       // the main thread runs from the start
std::atomic<int> nextHelperId{1};         // index the next worker thread takes
AutoResetEvent* helperEvents[MAX_THREADS];
std::atomic<SplitSearchFn> splitSearchFn{nullptr};
std::atomic<PollFn> masterPoll{nullptr};   // the main thread's poll of the running search
std::atomic<uint64_t> splitPoints{0};

// The split blocks, 16 per thread (thread t's from t x 16 on), and their
// in-use words (under smpLock). The pool is made when a second thread
// starts: an engine that searches alone never needs it.
SearchBlock* splitBlocks = nullptr;
bool splitBlockInUse[SPLIT_BLOCKS];

// The main thread polls the clock and the input this often while it spins
// as a master waiting for its workers.
constexpr int MASTER_POLL_SPINS = 2048;
// Re-reads of a work slot, each after a pause, between two offers of the
// processor: tens of microseconds, so that work handed out is mostly taken up at once.
constexpr int IDLE_SPINS_BEFORE_YIELD = 2048;

// Threads the splits may use: maxThreads, at most the threads running.
int activeThreads() { return std::clamp(maxThreads, 1, threadsStarted.load(std::memory_order_acquire)); }

// Set while a search shares its work: workers spin for work then, and sleep
// on their events otherwise.
alignas(CACHE_LINE) std::atomic<bool> searchRunning{false};

bool isSearchRunning() { return searchRunning.load(std::memory_order_acquire); }

// Takes smpLock; a benchmark build counts how long it waited.
void takeSmpLock() {
  if constexpr (SMP_STATS) {
    if (smpLock.word.exchange(1, std::memory_order_acquire) == 0) return;
    const uint64_t start = smpStatsNow();
    acquireLock(smpLock);
    countSmp(&SmpThreadStats::smpLockWaits);
    countSmp(&SmpThreadStats::smpLockNs, smpStatsNow() - start);
    return;
  }
  acquireLock(smpLock);
}

// Sets the stop flag of block and of every block below it. The caller holds
// smpLock, so no child list changes meanwhile.
void stopTreeLocked(SearchBlock& block) {
  acquireLock(block.blockLock);
  block.stopFlag.store(1, std::memory_order_relaxed);
  for (SearchBlock* child : block.childBlocks)
    if (child) stopTreeLocked(*child);
  releaseLock(block.blockLock);
}

// Stops every copy of the worker's split point but its own. The caller
// holds smpLock and the parent's blockLock.
void stopSiblingsLocked(SearchBlock& worker) {
  SearchBlock& parent = *worker.parentBlock;
  for (int t = 0; t < MAX_THREADS; t++)
    if (parent.childBlocks[t] && t != worker.ownerThread) stopTreeLocked(*parent.childBlocks[t]);
}

// A free split block for thread t: the first free one of its own, else the
// first free one of the pool. Under smpLock; null when every block is taken.
SearchBlock* takeFreeSplitBlock(int t) {
  const int own = t * SPLIT_BLOCKS_PER_THREAD;
  for (int i = own; i < own + SPLIT_BLOCKS_PER_THREAD; i++)
    if (!splitBlockInUse[i]) {
      splitBlockInUse[i] = true;
      return &splitBlocks[i];
    }
  for (int i = 0; i < SPLIT_BLOCKS; i++)
    if (!splitBlockInUse[i]) {
      splitBlockInUse[i] = true;
      return &splitBlocks[i];
    }
  return nullptr;
}

void freeSplitBlock(const SearchBlock* block) {
  splitBlockInUse[block - splitBlocks] = false;
}

// A split block for thread t, filled from the splitting block p: the position
// and counters whole (board up to and including the killers: plain data,
// never a lock, stop flag or in-use word), the per-ply scores, history
// records and check states up to the split, and the PV row of the split ply.
// The copy's own move stack starts empty at the split ply. Under smpLock.
SearchBlock* getSplitBlock(SearchBlock& p, int t) {
  SearchBlock* c = takeFreeSplitBlock(t);
  if (!c) return nullptr;
  const int ply = p.ply, gamePly = p.gamePly;
  std::memcpy(static_cast<void*>(c), static_cast<const void*>(&p), POSITION_COPY_BYTES);
  std::copy_n(p.positionalEval, std::min(ply + 2, PLY_ROWS), c->positionalEval);
  std::copy_n(p.gameHistory, std::min(gamePly + 2, MAX_HISTORY), c->gameHistory);
  std::copy_n(p.checkState, std::min(gamePly + 2, MAX_HISTORY), c->checkState);
  if (ply < PV_ROWS) std::copy_n(p.pv[ply], PV_ROW_LENGTH, c->pv[ply]);
  c->pvLength[ply] = p.pvLength[ply];
  c->listStart[ply] = 0;
  c->listStart[ply + 1] = 0;
  c->ownerThread = t;
  c->stopFlag.store(0, std::memory_order_relaxed);
  c->nodeCount = 0;
  c->parentBlock = &p;
  c->activeHelpers.store(0, std::memory_order_relaxed);
  std::fill(std::begin(c->childBlocks), std::end(c->childBlocks), nullptr);
  return c;
}

// Takes a finished copy's result into its parent: a better score, with its
// move, PV row and killers when it also raises alpha; always the node count.
// A stopped copy's result is never taken. Under smpLock and the parent's blockLock.
void mergeSplitResult(SearchBlock& p, const SearchBlock& c) {
  if (c.stopFlag.load(std::memory_order_relaxed) == 0 && c.splitBestScore > p.splitBestScore) {
    p.splitBestScore = c.splitBestScore;
    if (c.splitBestScore > p.splitAlpha) {
      const int ply = p.ply;
      p.splitAlpha = c.splitBestScore;
      p.splitBestMove = c.splitBestMove;
      if (ply < PV_ROWS) std::copy_n(c.pv[ply], PV_ROW_LENGTH, p.pv[ply]);
      p.pvLength[ply] = c.pvLength[ply];
      std::copy(&c.killers[ply][0], &c.killers[PLY_ROWS - 1][0] + 4, &p.killers[ply][0]);
    }
  }
  p.nodeCount += c.nodeCount;
}

// The loop of a worker (own null) and the wait of a master at its own split
// point (own its splitting block). A worker sleeps while no search runs and
// otherwise spins for work; a master spins until every copy of its split
// point has been merged, searching the work that other splits hand it meanwhile.
void helperIdleLoop(int t, SearchBlock* own) {
  for (;;) {
    if (!own) {
      enterSmpState(SMP_ASLEEP);
      while (!isSearchRunning() && !threadWork[t].block.load(std::memory_order_acquire)) waitEvent(helperEvents[t]);
    }

    // A worker joins only while the search still runs, tested under the
    // lock that ends it: once stopSearchThreads has seen no thread looking,
    // none comes late.
    takeSmpLock();
    if (!own && !isSearchRunning()) {
      releaseLock(smpLock);
      continue;
    }
    helpersLooking.fetch_add(1, std::memory_order_relaxed);
    releaseLock(smpLock);

    enterSmpState(own ? SMP_WAITING : SMP_IDLE);
    for (int spins = 1; !threadWork[t].block.load(std::memory_order_acquire); spins++) {
      if (own ? own->activeHelpers.load(std::memory_order_acquire) < 1 : !isSearchRunning()) break;
      if (own && t == 0 && spins % MASTER_POLL_SPINS == 0 && isSearchRunning())
        if (const PollFn poll = masterPoll.load(std::memory_order_relaxed)) poll();
      cpuRelax();
      if (spins % IDLE_SPINS_BEFORE_YIELD == 0) yieldProcessor();
    }

    takeSmpLock();
    if (!threadWork[t].block.load(std::memory_order_relaxed)) threadWork[t].block.store(own, std::memory_order_relaxed);
    helpersLooking.fetch_sub(1, std::memory_order_release);
    releaseLock(smpLock);

    SearchBlock* work = threadWork[t].block.load(std::memory_order_relaxed);
    if (work && work != own) {
      enterSmpState(SMP_SEARCHING);
      const int result = splitSearchFn.load(std::memory_order_acquire)(*work);
      countCopySearched(*work);
      work->splitBestScore = result;
      takeSmpLock();
      SearchBlock& parent = *work->parentBlock;
      acquireLock(parent.blockLock);
      mergeSplitResult(parent, *work);
      parent.childBlocks[t] = nullptr;
      parent.activeHelpers.fetch_sub(1, std::memory_order_release);
      releaseLock(parent.blockLock);
      splitBlocksInUse--;
      freeSplitBlock(work);
      threadWork[t].block.store(nullptr, std::memory_order_relaxed);
      releaseLock(smpLock);
      continue;
    }
    if (own) {
      enterSmpState(SMP_SEARCHING);
      return;
    }
  }
}

void runHelperThread() {
  // acq_rel: a thread that takes the index of a thread started after it
  // still sees the event made for that index.
  const int t = nextHelperId.fetch_add(1, std::memory_order_acq_rel);
  setSmpStatsThread(t);
  threadsStarted.fetch_add(1, std::memory_order_release);
  helperIdleLoop(t, nullptr);
}

}  // namespace

int startHelperThreads() {
  int wanted = std::clamp(maxThreads, 1, MAX_THREADS);
  int started = threadsStarted.load(std::memory_order_acquire);
  if (started >= wanted) return started;
  takeSmpLock();
  if (!splitBlocks) splitBlocks = new (std::nothrow) SearchBlock[SPLIT_BLOCKS]();
  if (!splitBlocks) wanted = 1;   // no memory for the pool: the engine searches alone
  for (int t = 0; t < MAX_THREADS; t++) threadWork[t].block.store(nullptr, std::memory_order_relaxed);
  for (int i = 0; splitBlocks && i < SPLIT_BLOCKS; i++) releaseLock(splitBlocks[i].blockLock);
  std::fill(std::begin(splitBlockInUse), std::end(splitBlockInUse), false);
  splitBlocksInUse = 0;
  releaseLock(smpLock);
  for (int t = started; t < wanted; t++) {
    helperEvents[t] = createEvent();
    if (!helperEvents[t] || !startDetachedThread(runHelperThread)) break;
    started++;
  }
  while (threadsStarted.load(std::memory_order_acquire) < started) yieldProcessor();
  if (maxThreads > started) maxThreads = started;
  return started;
}

int searchThreadCount() { return activeThreads(); }

void startSearchThreads(SplitSearchFn splitSearch, PollFn poll) {
  takeSmpLock();
  // helpersLooking is left alone: only the threads that look for work
  // change it, under this lock, and none looks while no search runs.
  threadWork[0].block.store(&rootBlock, std::memory_order_relaxed);
  splitSearchFn.store(splitSearch, std::memory_order_relaxed);
  masterPoll.store(poll, std::memory_order_relaxed);
  rootBlock.ownerThread = 0;
  rootBlock.parentBlock = nullptr;
  std::fill(std::begin(rootBlock.childBlocks), std::end(rootBlock.childBlocks), nullptr);
  // Without a split-point search, or with one thread, the search runs alone:
  // the stop flag alone is cleared and no worker is woken.
  const bool shared = splitSearch && activeThreads() > 1;
  rootBlock.stopFlag.store(0, std::memory_order_release);
  searchRunning.store(shared, std::memory_order_release);
  releaseLock(smpLock);
  if (!shared) return;
  for (int t = 1; t < activeThreads(); t++) signalEvent(helperEvents[t]);
}

void stopSearchThreads() {
  takeSmpLock();
  rootBlock.stopFlag.store(1, std::memory_order_release);
  searchRunning.store(false, std::memory_order_release);
  threadWork[0].block.store(nullptr, std::memory_order_relaxed);
  releaseLock(smpLock);
  // The workers leave their spins once they see the flag, and no worker
  // joins any more: helpersLooking counts down to 0 and stays there.
  while (helpersLooking.load(std::memory_order_acquire) != 0) yieldProcessor();
}

int trySplit(SearchBlock& b) {
  takeSmpLock();
  const int threads = activeThreads();
  const int limit = SPLIT_BLOCKS_PER_THREAD * threads;
  bool someoneIdle = false;
  for (int t = 0; t < threads; t++)
    if (!threadWork[t].block.load(std::memory_order_relaxed)) someoneIdle = true;
  // Only a search that shares its work splits: it set the split-point search
  // and woke the workers.
  if (!isSearchRunning() || !someoneIdle || splitBlocksInUse >= limit || b.stopFlag.load(std::memory_order_relaxed)) {
    releaseLock(smpLock);
    return 0;
  }
  // The master counts as idle for its own split: it gets a copy too.
  const int master = b.ownerThread;
  threadWork[master].block.store(nullptr, std::memory_order_relaxed);
  int helpers = 0;
  std::fill(std::begin(b.childBlocks), std::end(b.childBlocks), nullptr);
  for (int t = 0; t < threads; t++) {
    if (threadWork[t].block.load(std::memory_order_relaxed) || splitBlocksInUse >= limit) continue;
    b.childBlocks[t] = getSplitBlock(b, t);
    if (!b.childBlocks[t]) continue;
    helpers++;
    splitBlocksInUse++;
  }
  b.activeHelpers.store(helpers, std::memory_order_relaxed);
  for (int t = 0; t < threads; t++)
    if (b.childBlocks[t]) threadWork[t].block.store(b.childBlocks[t], std::memory_order_release);
  splitPoints.fetch_add(1, std::memory_order_relaxed);
  releaseLock(smpLock);
  countSmp(&SmpThreadStats::splits);
  countSmp(&SmpThreadStats::copies, uint64_t(helpers));
  helperIdleLoop(master, &b);
  return 1;
}

void stopSplitTree(SearchBlock& block) {
  takeSmpLock();
  stopTreeLocked(block);
  releaseLock(smpLock);
}

uint64_t splitPointCount() { return splitPoints.load(std::memory_order_relaxed); }

void stopSiblingBlocks(SearchBlock& worker) {
  takeSmpLock();
  SearchBlock& parent = *worker.parentBlock;
  acquireLock(parent.blockLock);
  if (worker.stopFlag.load(std::memory_order_relaxed) == 0) stopSiblingsLocked(worker);
  releaseLock(parent.blockLock);
  releaseLock(smpLock);
}

int settleSplitNode(SearchBlock& worker, int score, bool withPv) {
  takeSmpLock();
  SearchBlock& parent = *worker.parentBlock;
  acquireLock(parent.blockLock);
  if (worker.stopFlag.load(std::memory_order_relaxed) == 0) {
    stopSiblingsLocked(worker);
    parent.splitFlags |= SPLIT_CUTOFF;
    if (withPv) {
      const int ply = worker.ply;
      parent.pv[ply][ply] = worker.pv[ply][ply];
      parent.pvLength[ply] = worker.pvLength[ply];
    }
    parent.splitBestScore = score;
  }
  releaseLock(parent.blockLock);
  releaseLock(smpLock);
  return SPLIT_DISCARD;
}

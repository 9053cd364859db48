// Book move choice and the book listing.
#include "book/probe.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "board/makemove.h"
#include "board/movelist.h"
#include "board/movetext.h"
#include "board/position.h"
#include "book/bookfile.h"
#include "book/random.h"
#include "frontend/game.h"
#include "frontend/settings.h"

// Weight terms, in the units of the final weight.
constexpr double BOOK_FREQ_WEIGHT = 360.0;
constexpr double BOOK_RESULT_WEIGHT = 120.0;
constexpr double BOOK_PRIORITY_WEIGHT = 120.0;
constexpr double BOOK_LEARN_WEIGHT = 400.0;
constexpr int USABLE_FREQUENCY = 5;        // fewer games make a move too rare for sections 0 and 1
constexpr int FULL_EVIDENCE = 20;          // fewer games or updates scale their term down
constexpr int PRIORITY_SPAN = 75;
constexpr int NO_PRIORITY = -128;          // priority of a record without BOOK_FLAG_PREFERRED
constexpr int LEARN_SCALE = 1000;          // the learning value runs from -LEARN_SCALE to LEARN_SCALE
constexpr int LEARN_PENALTY_DIVISOR = 1200;
constexpr size_t LISTING_SIZE = 512;

struct BookCandidate {
  Move move;
  int32_t weight;
  int32_t learnValue;   // learnSum per update, scaled to -1000..1000
  int32_t winLoss;      // resultSum per game, scaled by 1000; 0 for a record never played
  BookRecord record;    // copy of the file record
  uint64_t offset;      // absolute file offset of the record
};

// Over all candidates of one probe.
struct BookStatistics {
  uint32_t maxFrequency = 0;
  int32_t minWinLoss = 1000;
  int32_t maxWinLoss = -1000;
  int32_t maxPriority = -53;
  int32_t sumLearn = 0;             // of the positive learning values
  int32_t positiveLearnCount = 0;
};

static bool isUsable(int section, const BookRecord& record) {
  return section >= 2 || record.frequency >= USABLE_FREQUENCY || (record.flags & BOOK_FLAG_PREFERRED);
}

// Every legal root move whose position the section holds as a usable record,
// in move-list order. Returns the count.
static int collectBookMoves(int section, BookCandidate* found) {
  rootBlock.ply = 0;
  generateMoveListForBook(rootBlock, analyzing.load(std::memory_order_relaxed));
  int count = 0;
  for (uint32_t i = rootBlock.listStart[0]; i < rootBlock.listStart[1] && count < int(MAX_LIST_MOVES); i++) {
    const Move move = rootBlock.moveStack[i].move;
    if (!makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE)) continue;
    uint64_t offset = 0;
    const BookRecord* record = findBookRecord(section, &offset);
    if (record && isUsable(section, *record)) {
      BookCandidate& c = found[count++];
      c = BookCandidate{};
      c.move = move;
      c.record = *record;
      c.offset = offset;
    }
    unmakeMove(rootBlock);
  }
  rootBlock.ply = 0;
  return count;
}

// More usable moves than the table holds (possible in the colour sections,
// which take every record): the most played ones stay, in list order.
static int keepMostPlayed(BookCandidate* candidates, int count) {
  if (count <= BOOK_CANDIDATE_LIMIT) return count;
  uint16_t frequencies[MAX_LIST_MOVES];
  for (int i = 0; i < count; i++) frequencies[i] = candidates[i].record.frequency;
  std::nth_element(frequencies, frequencies + BOOK_CANDIDATE_LIMIT - 1, frequencies + count,
                   [](uint16_t a, uint16_t b) { return a > b; });
  const uint16_t threshold = frequencies[BOOK_CANDIDATE_LIMIT - 1];
  int aboveThreshold = 0;
  for (int i = 0; i < count; i++) aboveThreshold += candidates[i].record.frequency > threshold;
  int atThresholdLeft = BOOK_CANDIDATE_LIMIT - aboveThreshold;
  int kept = 0;
  for (int i = 0; i < count; i++) {
    const uint16_t f = candidates[i].record.frequency;
    if (f > threshold || (f == threshold && atThresholdLeft-- > 0)) candidates[kept++] = candidates[i];
  }
  return kept;
}

// The win/loss ratio, the learning value and the statistics over all candidates.
static BookStatistics measureCandidates(BookCandidate* candidates, int count) {
  BookStatistics s;
  for (int i = 0; i < count; i++) {
    BookCandidate& c = candidates[i];
    const BookRecord& r = c.record;
    s.maxFrequency = std::max<uint32_t>(s.maxFrequency, r.frequency);
    // A record never played has no result to compare.
    if (r.frequency > 0) {
      c.winLoss = r.resultSum * 1000 / r.frequency;
      s.minWinLoss = std::min(s.minWinLoss, c.winLoss);
      s.maxWinLoss = std::max(s.maxWinLoss, c.winLoss);
    }
    if (r.learnFrequency > 0) {
      const int32_t limit = r.learnFrequency;
      const int32_t learned = std::abs(int32_t(r.learnSum)) > limit ? (r.learnSum > 0 ? limit : -limit) : r.learnSum;
      c.learnValue = learned * LEARN_SCALE / limit;
      if (c.learnValue > 0) {
        s.sumLearn += c.learnValue;
        s.positiveLearnCount++;
      }
    }
    if (r.flags & BOOK_FLAG_PREFERRED) s.maxPriority = std::max<int32_t>(s.maxPriority, r.priority);
    else c.record.priority = NO_PRIORITY;
  }
  return s;
}

// Scales a term down for a record backed by fewer than FULL_EVIDENCE games or updates.
static int32_t scaleByEvidence(int32_t term, int evidence) {
  return evidence < FULL_EVIDENCE ? term * evidence / FULL_EVIDENCE : term;
}

// The weight of a candidate that is neither barred nor disabled. The terms
// are summed in doubles in a fixed order, so every build weighs alike.
static int32_t weighCandidate(const BookCandidate& c, const BookStatistics& s) {
  const BookRecord& r = c.record;
  int32_t resultTerm = 0;
  double frequencyTerm = 0.0;
  if (r.frequency > 0) {
    resultTerm = int32_t((c.winLoss - s.minWinLoss) * BOOK_RESULT_WEIGHT / (s.maxWinLoss - s.minWinLoss + 4));
    resultTerm = scaleByEvidence(resultTerm, r.frequency);
    frequencyTerm = r.frequency * BOOK_FREQ_WEIGHT / s.maxFrequency;
  }
  int32_t learnTerm = 0;
  if (c.learnValue > 0) {
    learnTerm = s.positiveLearnCount > 1 ? int32_t(c.learnValue * BOOK_LEARN_WEIGHT / s.sumLearn)
                                         : int32_t(c.learnValue * BOOK_LEARN_WEIGHT * 0.001);
    learnTerm = scaleByEvidence(learnTerm, r.learnFrequency);
  }
  const double priorityTerm =
      (PRIORITY_SPAN - std::min(s.maxPriority - r.priority, PRIORITY_SPAN)) * BOOK_PRIORITY_WEIGHT * (1.0 / PRIORITY_SPAN);
  int32_t weight = int32_t(((frequencyTerm + priorityTerm) + resultTerm) + learnTerm);
  if (c.learnValue < 0) weight += scaleByEvidence(weight * c.learnValue / LEARN_PENALTY_DIVISOR, r.learnFrequency);
  return std::max(weight, 0);
}

// Weighs every candidate; a barred one counts one probe off its skip count in the file.
static void weighCandidates(BookCandidate* candidates, int count, const BookStatistics& s) {
  for (int i = 0; i < count; i++) {
    BookCandidate& c = candidates[i];
    if (c.record.skipCount > 0) {
      c.record.skipCount--;
      writeBookSkipCount(c.offset, c.record.skipCount);
      c.weight = 0;
    } else if (c.record.flags & BOOK_FLAG_DISABLED) {
      c.weight = 0;
    } else {
      c.weight = weighCandidate(c, s);
    }
  }
}

// Highest weight first. The pick depends on this exact order: equal weights
// are never swapped with each other, but other swaps can still reorder them.
static void sortCandidates(BookCandidate* candidates, int count) {
  for (int i = 0; i < count - 1; i++)
    for (int j = i + 1; j < count; j++)
      if (candidates[i].weight < candidates[j].weight) std::swap(candidates[i], candidates[j]);
}

// From the standard start position, damps moves played much less often than
// the first one, unless they scored well and were learned as good.
static void dampRareMoves(BookCandidate* candidates, int count) {
  if (gameState.startFen[0] || count < 2) return;
  const int topFrequency = candidates[0].record.frequency;
  const bool whiteToMove = rootBlock.sideToMove == WHITE;
  for (int j = 1; j < count; j++) {
    const BookRecord& r = candidates[j].record;
    const int score = whiteToMove ? r.resultSum : r.frequency * 5 / 100 + r.resultSum;
    const int limit = score > 0 ? topFrequency / 16 : topFrequency / 8;
    const bool provenGood = score > 0 && r.frequency >= FULL_EVIDENCE && r.learnSum > 0;
    if (r.frequency < limit && !provenGood) candidates[j].weight >>= 3;
  }
}

static void appendText(char* buffer, size_t& length, const char* format, ...) {
  if (length >= LISTING_SIZE - 1) return;
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(buffer + length, LISTING_SIZE - length, format, arguments);
  va_end(arguments);
  if (written > 0) length = std::min(length + size_t(written), LISTING_SIZE - 1);
}

static void listCandidates(const BookCandidate* candidates, int count, int display) {
  char buffer[LISTING_SIZE] = "";
  size_t length = 0;
  for (int i = 0; i < std::min(count, BOOK_LISTED_MOVES); i++) {
    const BookCandidate& c = candidates[i];
    appendText(buffer, length, "%s", moveToSan(rootBlock, c.move));
    if (display)
      appendText(buffer, length, "\t[%d, %d, %d, %d/%d]\n", c.weight, c.record.frequency, c.record.resultSum,
                 c.record.learnSum, c.record.learnFrequency);
    appendText(buffer, length, " ");
  }
  if (display) {
    std::printf(" Move\t[Weight, Frequency, Win/Loss, Learned/LearnFreq]\n");
    std::printf(" %s\n\n", buffer);
  } else {
    std::printf("0 0 0 0 ( %s)\n", buffer);
  }
  std::fflush(stdout);
}

int pickBookCandidate(const int32_t* weights, int count, int randomValue) {
  if (count < 1 || weights[0] <= 0) return -1;
  int64_t total = 0;
  for (int i = 0; i < count; i++) total += weights[i];
  int64_t x = randomValue * total / BOOK_RANDOM_RANGE;
  for (int i = 0; i < count; i++) {
    if (weights[i] <= 0) continue;
    x -= weights[i];
    if (x < 0) return i;
  }
  return -1;
}

void probeBook(int section, Move* move, int display) {
  if (!bookSectionLoaded(section)) return;
  BookCandidate candidates[MAX_LIST_MOVES];
  int count = keepMostPlayed(candidates, collectBookMoves(section, candidates));
  if (count == 0) return;
  const BookStatistics statistics = measureCandidates(candidates, count);
  weighCandidates(candidates, count, statistics);
  sortCandidates(candidates, count);
  dampRareMoves(candidates, count);
  if (engineFlags & FLAG_XBOARD) listCandidates(candidates, count, display);

  int32_t weights[BOOK_CANDIDATE_LIMIT];
  for (int i = 0; i < count; i++) weights[i] = candidates[i].weight;
  if (weights[0] <= 0) return;
  const int chosen = pickBookCandidate(weights, count, bookRandom());
  if (chosen >= 0) *move = candidates[chosen].move;
}

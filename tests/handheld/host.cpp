// A handheld host for the engine library: loads the library named on the
// command line with dlopen, hands it the callback record and a counting
// allocator, and drives it through its exports, one scenario after another.
// Every move the library reports is written, with the position it was found
// in, to the file named by the optional second argument, so that an
// independent move generator can confirm that each is legal. The optional
// third argument is the library's configuration directory; the configuration
// scenario runs when it is given, and the book scenario with the book file
// (tests/handheld/make_book.cpp) named by the optional fourth.
//
// Exit code 0 when every check held.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "handheld/engine_api.h"

namespace {

int failures = 0;

void check(bool condition, const std::string& scenario, const std::string& what) {
  if (condition) return;
  std::printf("FAILED [%s] %s\n", scenario.c_str(), what.c_str());
  failures++;
}

// The library's exports.
struct Library {
  decltype(&DescribeOptionW) describeOption;
  decltype(&GetEngineDataW) getEngineData;
  decltype(&GoA) go;
  decltype(&IsReady) isReady;
  decltype(&NewGame) newGame;
  decltype(&PonderHit) ponderHit;
  decltype(&QuitEngine) quit;
  decltype(&SetEngineStateA) setEngineState;
  decltype(&SetOptionW) setOption;
  decltype(&SetPositionA) setPosition;
  decltype(&SetStartPositionA) setStartPosition;
  decltype(&StopEngine) stop;
};

template <typename F>
void bind(void* handle, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(handle, name));
  if (!function) {
    std::printf("FAILED the library does not export %s\n", name);
    failures++;
  }
}

// What the library told the host during one call.
struct Record {
  std::mutex lock;
  std::vector<size_t> allocations;      // byte counts asked for, in order
  std::vector<std::string> memoryCalls; // "alloc N", "refuse N" and "free N", in order
  std::map<void*, size_t> blocks;       // blocks handed out and not given back
  size_t refuseFrom = SIZE_MAX;         // refuse every request of at least this many bytes
  size_t refuseExactly = 0;             // and every request of exactly this many (0: none)
  int bestMoves = 0;
  std::string bestMove, ponderMove;
  bool ponderGiven = false;
  int searchStarts = 0;
  int maxDepth = 0;
  int maxLine = 0;
  int scoreCpCalls = 0, scoreMateCalls = 0;
  int lastMate = 0;
  int lastCp = 0;
  int currentMoves = 0;
  std::string lastPv;                   // the text of the last score call
  std::vector<int> progressDepths;      // in order
  std::atomic<int> progressCalls{0};
  std::atomic<int> deepestProgress{0};
  bool stopInSearchStarting = false;
  void (*onSearchStarting)() = nullptr;

  void clearReports() {
    bestMoves = searchStarts = maxDepth = maxLine = scoreCpCalls = scoreMateCalls = lastMate = lastCp = 0;
    currentMoves = 0;
    lastPv.clear();
    progressDepths.clear();
    progressCalls = 0;
    deepestProgress = 0;
    bestMove.clear();
    ponderMove.clear();
    ponderGiven = false;
  }
  size_t outstanding() {
    size_t total = 0;
    for (auto& [block, bytes] : blocks) total += bytes;
    return total;
  }
};

Record record;
Library engine;

void onProgress(void*, int32_t depth, int32_t, uint32_t, uint32_t) {
  record.progressDepths.push_back(depth);
  if (depth > record.maxDepth) record.maxDepth = depth;
  if (depth > record.deepestProgress) record.deepestProgress = depth;
  record.progressCalls++;
}
void onCurrentMove(void*, const char*, int32_t) { record.currentMoves++; }
void onBestMove(void*, const char* move, const char* ponder) {
  record.bestMoves++;
  record.bestMove = move ? move : "";
  record.ponderGiven = ponder != nullptr;
  record.ponderMove = ponder ? ponder : "";
}
void onScore(int32_t depth, int32_t line, const char* pv) {
  if (depth > record.maxDepth) record.maxDepth = depth;
  if (line > record.maxLine) record.maxLine = line;
  record.lastPv = pv ? pv : "(null)";
}
void onScoreCp(void*, int32_t depth, int32_t line, int32_t score, const char* pv) {
  record.scoreCpCalls++;
  record.lastCp = score;
  onScore(depth, line, pv);
}
void onScoreMate(void*, int32_t depth, int32_t line, int32_t plies, const char* pv) {
  record.scoreMateCalls++;
  record.lastMate = plies;
  onScore(depth, line, pv);
}
void* onAlloc(void*, uint32_t bytes) {
  std::lock_guard<std::mutex> guard(record.lock);
  record.allocations.push_back(bytes);
  if (bytes >= record.refuseFrom || bytes == record.refuseExactly) {
    record.memoryCalls.push_back("refuse " + std::to_string(bytes));
    return nullptr;
  }
  void* block = std::malloc(bytes ? bytes : 1);
  if (block) record.blocks[block] = bytes;
  record.memoryCalls.push_back("alloc " + std::to_string(bytes));
  return block;
}
void onFree(void*, void* block) {
  std::lock_guard<std::mutex> guard(record.lock);
  auto found = record.blocks.find(block);
  if (found == record.blocks.end()) {
    std::printf("FAILED freeMemory got a block it never handed out\n");
    failures++;
    return;
  }
  record.memoryCalls.push_back("free " + std::to_string(found->second));
  record.blocks.erase(found);
  std::free(block);
}
void onSearchStarting(void*) {
  record.searchStarts++;
  if (record.stopInSearchStarting) engine.stop();
  if (record.onSearchStarting) record.onSearchStarting();
}

HostInterface host = {nullptr, &record, onProgress, onCurrentMove, onBestMove, onScoreCp, onScoreMate,
                      onAlloc, onFree, onSearchStarting};

std::u16string wide(const char* text) {
  std::u16string result;
  for (; *text; text++) result += char16_t(uint8_t(*text));
  return result;
}

int setOption(const char* name, const char* value) {
  return engine.setOption(wide(name).c_str(), wide(value).c_str());
}

std::FILE* movesFile = nullptr;

// What call writes on the process's standard output: the library shares the
// host's, which goes to a temporary file meanwhile.
template <typename Call>
std::string standardOutputOf(Call call) {
  std::fflush(stdout);
  std::FILE* capture = std::tmpfile();
  const int saved = dup(STDOUT_FILENO);
  if (!capture || saved < 0 || dup2(fileno(capture), STDOUT_FILENO) < 0) {
    std::printf("FAILED standard output cannot be captured\n");
    failures++;
    call();
    if (capture) std::fclose(capture);
    if (saved >= 0) close(saved);
    return std::string();
  }
  call();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  std::rewind(capture);
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, capture)) > 0;) text.append(buffer, n);
  std::fclose(capture);
  return text;
}

// Searches and notes the reported move with its position for the legality check.
void go(const GoParams& params, const char* fen, const char* moves, bool clearReports = true) {
  if (clearReports) record.clearReports();
  engine.go(&params);
  if (movesFile && record.bestMoves)
    std::fprintf(movesFile, "%s|%s|%s\n", fen ? fen : "startpos", moves ? moves : "", record.bestMove.c_str());
}

GoParams depthOnly(int depth) {
  GoParams p{};
  p.depth = depth;
  return p;
}

// Runs GoA while a second thread, as the host's interface thread would,
// waits until the search's reports satisfy ready, then asks for a ponder hit
// when ponderHitFirst, waits until the reports satisfy ready twice over, and
// stops the search. The thread gives up waiting when GoA has returned or
// after two minutes, so that a search that never reports ends the test.
template <typename Ready>
void goWithRequestsFromThread(const GoParams& params, const char* fen, const char* moves, Ready ready,
                              bool ponderHitFirst) {
  // The reports start from nothing before the helper looks at them.
  record.clearReports();
  std::atomic<bool> searchOver{false};
  std::thread helper([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    auto waitUntil = [&](int round) {
      while (!ready(round) && !searchOver && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    waitUntil(1);
    if (ponderHitFirst) engine.ponderHit();
    waitUntil(2);
    engine.stop();
  });
  go(params, fen, moves, false);
  searchOver = true;
  helper.join();
}

// Stops after three progress reports, the ponder hit (if any) after three more.
void goWithRequestsFromThread(const GoParams& params, bool ponderHitFirst) {
  goWithRequestsFromThread(
      params, nullptr, "e2e4", [](int round) { return record.progressCalls.load() >= 3 * round; }, ponderHitFirst);
}

// The library is whole again after a failure: IsReady succeeds and a search reports its move.
void makeWhole(const std::string& scenario) {
  check(engine.isReady() == 1, scenario, "IsReady makes the library whole again");
  check(record.outstanding() == 65536 + 327680 + 2211840, scenario, "IsReady holds its three tables");
  engine.setStartPosition(nullptr);
  go(depthOnly(3), nullptr, nullptr);
  check(record.bestMoves == 1, scenario, "GoA searches again");
}

// Without one of its tables the library searches nothing and reports nothing.
void checkSearchesNothing(const std::string& scenario) {
  engine.setStartPosition(nullptr);
  go(depthOnly(2), nullptr, nullptr);
  check(record.bestMoves == 0 && record.searchStarts == 0 && record.progressCalls == 0, scenario,
        "GoA searches nothing without the table");
}

// The option "hash": the old table goes back before the new one is asked
// for; a refused size gives way to smaller ones down to the smallest.
void hashSizes() {
  using Calls = std::vector<std::string>;
  record.memoryCalls.clear();
  check(setOption("Hash", "2") == 1, "Hash", "2 is taken");
  check(record.memoryCalls == Calls{"free 65536", "alloc 2097152"}, "Hash",
        "2 gives back the 64 KB table, then asks for 2 MB");
  record.memoryCalls.clear();
  check(setOption("Hash", "1") == 1, "Hash", "1 is taken");
  check(record.memoryCalls == Calls{"free 2097152", "alloc 1048576"}, "Hash", "1 asks for a 1 MB table");

  // A host that grants less than 3 MB: 2000 asks for 1024 MB, then for half
  // as much each time until the host grants it, and reports the failure.
  record.refuseFrom = size_t(3) << 20;
  record.allocations.clear();
  check(setOption("Hash", "2000") == 0, "Hash", "a refused size returns 0");
  std::vector<size_t> halving;
  for (size_t bytes = size_t(1024) << 20; bytes >= size_t(2) << 20; bytes /= 2) halving.push_back(bytes);
  check(record.allocations == halving, "Hash", "2000 asks for 1024 MB, then half as much down to 2 MB");
  record.refuseFrom = SIZE_MAX;
  engine.setStartPosition(nullptr);
  go(depthOnly(3), nullptr, nullptr);
  check(record.bestMoves == 1, "Hash", "the library searches with the smaller table");

  // A host that grants nothing: down to the smallest table, then the library
  // searches no more until IsReady.
  record.refuseFrom = 0;
  record.allocations.clear();
  check(setOption("Hash", "1") == 0, "Hash refused", "returns 0");
  check(record.allocations == std::vector<size_t>{1048576, 524288, 262144, 131072, 65536}, "Hash refused",
        "asks for 1 MB, then half as much down to 64 KB");
  record.refuseFrom = SIZE_MAX;
  check(record.outstanding() == 327680 + 2211840, "Hash refused", "no table is left");
  checkSearchesNothing("Hash refused");
  check(setOption("Hash", "1") == 0, "Hash refused", "no table can change its size before IsReady");
  makeWhole("Hash refused");
}

// A material option gives matInfo back and builds it anew.
void materialOptions() {
  using Calls = std::vector<std::string>;
  record.memoryCalls.clear();
  check(setOption("Rook_vs_Pawns_Score", "25") == 1, "material option", "a new value is taken");
  check(record.memoryCalls == Calls{"free 2211840", "alloc 2211840", "alloc 524288", "free 524288"},
        "material option", "matInfo goes back before it is built anew");
  record.memoryCalls.clear();
  check(setOption("Rook_vs_Pawns_Score", "25") == 1 && record.memoryCalls.empty(), "material option",
        "the same value builds nothing");
  record.refuseExactly = 524288;
  record.memoryCalls.clear();
  check(setOption("Rook_vs_Pawns_Score", "40") == 0, "material option", "a refused rebuild returns 0");
  record.refuseExactly = 0;
  check(record.memoryCalls == Calls{"free 2211840", "alloc 2211840", "refuse 524288", "free 2211840"},
        "material option", "a refused temporary table leaves no matInfo");
  checkSearchesNothing("material option refused");
  makeWhole("material option refused");
}

// Which search filled the transposition table, read in the memory the host
// lent for it (the one live block whose size is a power of two; the pawn
// hash and the material table are not). The decisive search lays 16-byte
// entries over it and keeps in byte 11 of each the age of the decisive
// search that last stored or found it, 0 to 63; every new decisive search
// counts the age one on, and the table is cleared whenever the library
// switches search. A normal search's entries are 8 bytes, and byte 11 is
// the top byte of the first word of a second one, which holds its bound
// flags: 64 or more in every entry stored.
constexpr size_t DECISIVE_ENTRY_BYTES = 16;
constexpr size_t AGE_BYTE = 11;
constexpr int DECISIVE_AGES = 64;   // ages 0..63; a normal entry's bound flags read 64 or more

struct TableReading {
  std::set<int> ages;   // byte 11 of every 16-byte entry in use
  bool normal() const { return !ages.empty() && *ages.rbegin() >= DECISIVE_AGES; }
  bool decisive() const { return !ages.empty() && *ages.rbegin() < DECISIVE_AGES; }
  // Filled by one decisive search since the last clear.
  bool oneDecisiveSearch() const { return decisive() && ages.size() == 1; }
  // Filled by the decisive searches of ages age and age + 1 alone, the
  // second of them at least once (it may have found every entry the first left).
  bool decisiveSearchAfter(int age) const {
    const int next = (age + 1) % DECISIVE_AGES;
    return decisive() && ages.count(next) &&
           std::all_of(ages.begin(), ages.end(), [&](int a) { return a == age || a == next; });
  }
};

TableReading readTable() {
  TableReading reading;
  for (auto& [block, bytes] : record.blocks) {
    if (!std::has_single_bit(bytes)) continue;
    const uint8_t* table = static_cast<const uint8_t*>(block);
    for (const uint8_t* entry = table; entry + DECISIVE_ENTRY_BYTES <= table + bytes; entry += DECISIVE_ENTRY_BYTES)
      if (std::any_of(entry, entry + DECISIVE_ENTRY_BYTES, [](uint8_t byte) { return byte != 0; }))
        reading.ages.insert(entry[AGE_BYTE]);
  }
  return reading;
}

// The decisive search reports to the host as the normal search does: a
// game decided by the first two searches goes to the decisive search from
// the third on. It prints nothing.
void decisiveReports(const char* mateIn3) {
  const char* kqk = "8/8/8/3k4/8/8/8/KQ6 w - - 0 1";
  engine.newGame();
  engine.setPosition(kqk, nullptr);
  int firstDecisiveAge = -1;
  for (int search = 1; search <= 4; search++) {
    const std::string what = std::string("KQK search ").append(std::to_string(search));
    const int depth = search <= 2 ? 8 : 10;
    const std::string printed = standardOutputOf([kqk, depth] { go(depthOnly(depth), kqk, nullptr); });
    check(printed.empty(), what, "nothing printed: " + printed.substr(0, 80));
    check(record.bestMoves == 1, what, "reports its move");
    check(record.progressCalls > 0 && record.currentMoves > 0 && record.scoreCpCalls + record.scoreMateCalls > 0,
          what, "reports progress, scores and the moves it searches");
    check(record.maxDepth == depth, what, "reports depth " + std::to_string(depth));
    check(record.lastPv.size() > 5 && record.lastPv[0] == ' ' && record.lastPv.find(record.bestMove) == 1, what,
          "the last line begins with the best move: " + record.lastPv);
    const TableReading table = readTable();
    if (search <= 2) {
      check(table.normal(), what, "the normal search filled the table");
    } else if (search == 3) {
      check(table.oneDecisiveSearch(), what, "the decisive search filled the table it cleared");
      if (table.decisive()) firstDecisiveAge = *table.ages.begin();
    } else {
      check(table.decisiveSearchAfter(firstDecisiveAge), what, "the next decisive search stored into it");
    }
  }
  // Its MultiPV lines, one score call a line.
  setOption("MultiPV", "3");
  go(depthOnly(8), kqk, nullptr);
  check(record.maxLine == 3 && record.scoreCpCalls + record.scoreMateCalls > 3, "KQK MultiPV 3",
        "reports three lines");
  setOption("MultiPV", "1");

  // A mate found by the decisive search is announced: the switch has no
  // upper bound on the last score in this build.
  engine.newGame();
  engine.setPosition(mateIn3, nullptr);
  for (int search = 1; search <= 3; search++) {
    const std::string what = "mate in 3, search " + std::to_string(search);
    go(depthOnly(6), mateIn3, nullptr);
    check(record.bestMoves == 1 && record.scoreMateCalls > 0 && record.lastMate == 5, what,
          "announces the mate in 5 plies");
    check(search <= 2 ? readTable().normal() : readTable().oneDecisiveSearch(), what,
          search <= 2 ? "the normal search ran" : "the decisive search ran after two mate scores");
  }
  engine.newGame();   // decisive mode lasts until the next game
}

// An infinite search never hands a decided position over to the decisive
// search: it goes on reporting ever deeper iterations until StopEngine. A
// ponder search hands a decided position over, and the decisive search
// stays silent on the depths the normal search has reported: the depths the
// host hears of never go back.
void infiniteSearches() {
  struct Case {
    const char* what;
    const char* fen;
    bool infinite;
    int depth;   // plies: the search is stopped once it has reported this depth
    bool handsOver;   // after 8 plies within its first second: a few thousand nodes here, even under emulation
  } cases[] = {
      {"infinite KRK", "8/8/8/4k3/8/8/8/K6R w - - 0 1", true, 16, false},
      {"ponder KRK", "8/8/8/4k3/8/8/8/K6R w - - 0 1", false, 12, true},
  };
  for (const Case& c : cases) {
    engine.newGame();
    engine.setPosition(c.fen, nullptr);
    GoParams p{};
    (c.infinite ? p.infinite : p.ponder) = 1;
    goWithRequestsFromThread(p, c.fen, nullptr, [&c](int) { return record.deepestProgress >= c.depth; }, false);
    check(record.deepestProgress >= c.depth, c.what,
          "reports depth " + std::to_string(c.depth) + " before it is stopped");
    check(record.bestMoves == 1, c.what, "reports its move when stopped");
    const std::vector<int>& depths = record.progressDepths;
    check(std::is_sorted(depths.begin(), depths.end()), c.what, "the depths reported never go back");
    check(c.handsOver ? readTable().decisive() : readTable().normal(), c.what,
          c.handsOver ? "hands over to the decisive search" : "never hands over");
  }
  engine.newGame();
}

void scenarios(const char* configDirectory, const char* bookPath) {
  // Engine data.
  {
    char16_t name[9] = {}, author[7] = {};
    engine.getEngineData(name, nullptr, author);
    check(std::u16string(name) == u"Vesk 4.2", "engine data", "name is Vesk 4.2");
    check(std::u16string(author) == u"Tobrin", "engine data", "author is Tobrin");
  }

  engine.setEngineState(&host);

  // Nothing runs before IsReady has succeeded.
  engine.setStartPosition("e2e4");
  go(depthOnly(2), nullptr, nullptr);
  check(record.bestMoves == 0 && record.searchStarts == 0, "before IsReady", "GoA does nothing");
  check(setOption("Hash", "4") == 0, "before IsReady", "Hash is refused without tables");

  // A refused pawn hash: IsReady fails, and what it obtained stays until the
  // next IsReady gives it back first; only the material table's temporary
  // block comes back at once.
  using Calls = std::vector<std::string>;
  record.refuseExactly = 327680;
  record.memoryCalls.clear();
  check(standardOutputOf([] { check(engine.isReady() == 0, "refused allocation", "IsReady returns 0"); }) ==
            "ERROR (not enough memory): initApp\n",
        "refused allocation", "the library prints its one message");
  check(record.memoryCalls == Calls{"alloc 65536", "refuse 327680", "alloc 2211840", "alloc 524288", "free 524288"},
        "refused allocation", "IsReady asks for every table and keeps what it got");
  go(depthOnly(2), nullptr, nullptr);
  check(record.bestMoves == 0, "refused allocation", "GoA refuses after a failed IsReady");
  record.refuseExactly = 0;

  // The allocation sequence of IsReady with the defaults.
  record.memoryCalls.clear();
  check(engine.isReady() == 1, "IsReady", "returns 1");
  check(record.memoryCalls == Calls{"free 65536", "free 2211840", "alloc 65536", "alloc 327680", "alloc 2211840",
                                    "alloc 524288", "free 524288"},
        "IsReady", "gives back the tables of the failed call, then asks for 65536, 327680, 2211840 and 524288 bytes");
  check(record.outstanding() == 65536 + 327680 + 2211840, "IsReady", "the temporary block is given back");

  // Options.
  {
    int32_t needed = 0;
    check(engine.describeOption(0, nullptr, 0, &needed) == 1 && needed == 65, "DescribeOptionW",
          "index 0 needs 65 characters");
    char16_t small[4] = {u'x', 0, 0, 0};
    check(engine.describeOption(1, small, 4, &needed) == 1 && small[0] == u'x', "DescribeOptionW",
          "a small buffer is left alone");
    char16_t line[128] = {};
    engine.describeOption(1, line, 128, &needed);
    check(std::u16string(line) == u"option name \"MaterialImportance\" type spin default 0 min -100 max 100",
          "DescribeOptionW", "index 1 describes MaterialImportance with its default");
    needed = -7;
    check(engine.describeOption(3, line, 128, &needed) == 0 && needed == -7, "DescribeOptionW",
          "index 3 returns 0 and touches nothing");
  }
  hashSizes();
  check(setOption("NalimovPath", "/nowhere") == 1, "options", "NalimovPath is accepted");
  check(setOption("NoSuchOption", "1") == 0, "options", "an unknown name returns 0");
  {
    std::string longName(80, 'a');
    check(setOption(longName.c_str(), "1") == 0, "options", "an over-long name is refused");
  }
  check(setOption("pRuNiNgLeVeL", "3") == 1, "options", "names are taken in any case");
  {
    int32_t needed = 0;
    char16_t line[128] = {};
    engine.describeOption(0, line, 128, &needed);
    check(std::u16string(line) == u"option name \"PruningLevel\" type spin default 3 min -1000 max 100", "options",
          "PruningLevel set to 3");
    setOption("PruningLevel", "0");
  }
  materialOptions();

  // MultiPV 9 gives 5 lines.
  setOption("MultiPV", "9");
  engine.setStartPosition(nullptr);
  go(depthOnly(6), nullptr, nullptr);
  check(record.maxLine == 5, "MultiPV", "9 gives 5 lines");
  setOption("MultiPV", "1");

  // Searches by depth and mate.
  engine.newGame();
  engine.setStartPosition("e2e4 e7e5");
  go(depthOnly(8), nullptr, "e2e4 e7e5");
  check(record.bestMoves == 1 && record.searchStarts == 1, "depth 8", "one search, one best move");
  check(record.maxDepth == 8, "depth 8", "searches 8 plies");
  check(record.ponderGiven, "depth 8", "the expected reply comes with the move");

  const char* mateIn3 = "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1";
  engine.setPosition(mateIn3, nullptr);
  {
    GoParams p{};
    p.mate = 3;
    go(p, mateIn3, nullptr);
  }
  check(record.maxDepth == 5, "mate 3", "searches 5 plies");
  check(record.scoreMateCalls > 0 && record.lastMate == 5, "mate 3", "reports a mate in 5 plies");
  check(record.bestMoves == 1 && !record.ponderGiven, "mate 3", "a mate score gives no ponder move");

  // FENs the engine may refuse: nothing is printed. A placement that does not
  // fill the board leaves the position set before.
  {
    const char* refused[] = {"garbage", "4k3/8/8/8/8/8/8/K3R3 w - - 0 1"};   // the side not to move in check
    for (const char* fen : refused)
      check(standardOutputOf([fen] { engine.setPosition(fen, nullptr); }).empty(), "refused position",
            std::string("nothing printed for ") + fen);
    engine.setStartPosition("e2e4");
    engine.setPosition("garbage", nullptr);
    go(depthOnly(2), nullptr, "e2e4");
    check(record.bestMoves == 1 && record.bestMove.size() >= 4 &&
              (record.bestMove[1] == '7' || record.bestMove[1] == '8'),
          "refused position", "black still moves after e2e4");
  }

  decisiveReports(mateIn3);

  // A book move: reported without a search and without a ponder move.
  if (bookPath && *bookPath) {
    check(setOption("BookPath", bookPath) == 1 && setOption("OwnBook", "true") == 1, "book", "the book is opened");
    engine.newGame();
    engine.setStartPosition(nullptr);
    go(depthOnly(6), nullptr, nullptr);
    check(record.bestMoves == 1 && record.bestMove == "e2e4", "book", "the book move e2e4");
    check(!record.ponderGiven && record.searchStarts == 0, "book", "no ponder move, no search");
    setOption("OwnBook", "false");
  }

  // A mated position: no best move.
  engine.setStartPosition("f2f3 e7e5 g2g4 d8h4");
  go(depthOnly(4), nullptr, "f2f3 e7e5 g2g4 d8h4");
  check(record.bestMoves == 0, "mated", "no bestMove");

  // A malformed token ends the move list: only e2e4 is played, black moves.
  engine.setStartPosition("e2e4 e7 e7e5");
  go(depthOnly(3), nullptr, "e2e4");
  check(record.bestMoves == 1 && record.bestMove.size() >= 4 &&
            (record.bestMove[1] == '7' || record.bestMove[1] == '8'),
        "malformed token", "black is to move after the first move alone");

  // Promotion letters: upper case out, either case in. Promoting to a queen
  // mates here, to a knight it does not.
  const char* promotion = "k7/2P5/1K6/8/8/8/8/8 w - - 0 1";
  engine.setPosition(promotion, nullptr);
  go(depthOnly(4), promotion, nullptr);
  check(record.bestMove == "c7c8Q", "promotion", "c7c8Q in upper case");
  engine.setPosition(promotion, "c7c8q");
  go(depthOnly(2), promotion, "c7c8q");
  check(record.bestMoves == 0, "promotion c7c8q", "the queen promotion was played and mates");
  engine.setPosition(promotion, "C7C8N");
  go(depthOnly(2), promotion, "c7c8n");
  check(record.bestMoves == 1, "promotion C7C8N", "the knight promotion was played and black moves");

  // Time controls: a clock of a few milliseconds still gives a timed move.
  engine.setStartPosition(nullptr);
  {
    GoParams p{};
    p.wtime = 5;
    p.btime = 5;
    go(p, nullptr, nullptr);
    check(record.bestMoves == 1, "wtime 5", "a timed move ends with a best move");
    p = GoParams{};
    p.wtime = p.btime = 60000;
    p.winc = p.binc = 1000;
    p.movestogo = 40;
    go(p, nullptr, nullptr);
    check(record.bestMoves == 1, "wtime 60000", "a move within the time control");
    p = GoParams{};
    p.movetime = 100;
    go(p, nullptr, nullptr);
    check(record.bestMoves == 1, "movetime", "a move within the move time");
  }

  // Requests from another thread while GoA runs.
  engine.setStartPosition("e2e4");
  {
    GoParams p{};
    p.infinite = 1;
    goWithRequestsFromThread(p, false);
    check(record.bestMoves == 1 && record.bestMove.size() >= 4, "infinite + StopEngine", "reports its move");
    check(record.ponderGiven, "infinite + StopEngine", "keeps its line");
    p = GoParams{};
    p.ponder = 1;
    p.wtime = p.btime = 60000;
    goWithRequestsFromThread(p, true);
    check(record.bestMoves == 1, "ponder + PonderHit + StopEngine", "reports its move");
    // The ponder search gave back the time control: the next search is timed.
    p = GoParams{};
    go(p, nullptr, "e2e4");
    check(record.bestMoves == 1, "after ponder", "a timed search ends by itself");
  }
  // A stop while GoA is still setting up stops the search that follows.
  record.stopInSearchStarting = true;
  {
    GoParams p{};
    p.infinite = 1;
    go(p, nullptr, "e2e4");
    check(record.bestMoves == 1, "stop during set-up", "the infinite search ends and reports");
  }
  record.stopInSearchStarting = false;

  infiniteSearches();

  // NewGame clears the table even with PreserveHash.
  setOption("PreserveHash", "true");
  engine.newGame();
  engine.setStartPosition(nullptr);
  go(depthOnly(5), nullptr, nullptr);
  check(record.bestMoves == 1, "new game", "searches after NewGame");

  // QuitEngine gives back every block.
  engine.quit();
  check(record.outstanding() == 0, "QuitEngine", "every block is given back");
  go(depthOnly(2), nullptr, nullptr);
  check(record.bestMoves == 0, "QuitEngine", "GoA refuses after QuitEngine");

  // The configuration file: TT_SIZE 1 gives 8 MB, keys other than PONDER and
  // BOOK_PATH only in upper case.
  if (configDirectory && *configDirectory) {
    const std::string path = std::string(configDirectory) + "/vesk.cfg";
    std::FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr, "configuration", "the file can be written");
    if (file) {
      std::fputs("TT_SIZE 1\nPRUNING_LEVEL = 7\npruning_level 9\nMaterial_Importance 5\n", file);
      std::fclose(file);
      record.allocations.clear();
      check(engine.isReady() == 1, "configuration", "IsReady returns 1");
      check(!record.allocations.empty() && record.allocations[0] == size_t(8) << 20, "configuration",
            "TT_SIZE 1 gives 8 MB");
      char16_t line[128] = {};
      int32_t needed = 0;
      engine.describeOption(0, line, 128, &needed);
      check(std::u16string(line) == u"option name \"PruningLevel\" type spin default 7 min -1000 max 100",
            "configuration", "PRUNING_LEVEL in upper case only");
      engine.describeOption(1, line, 128, &needed);
      check(std::u16string(line) == u"option name \"MaterialImportance\" type spin default 0 min -100 max 100",
            "configuration", "a key in mixed case is ignored");
      engine.quit();
      std::remove(path.c_str());
      check(record.outstanding() == 0, "configuration", "QuitEngine gives back every block");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s library [moves-file [config-directory [book-file]]]\n", argv[0]);
    return 2;
  }
  void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  bind(handle, "DescribeOptionW", engine.describeOption);
  bind(handle, "GetEngineDataW", engine.getEngineData);
  bind(handle, "GoA", engine.go);
  bind(handle, "IsReady", engine.isReady);
  bind(handle, "NewGame", engine.newGame);
  bind(handle, "PonderHit", engine.ponderHit);
  bind(handle, "QuitEngine", engine.quit);
  bind(handle, "SetEngineStateA", engine.setEngineState);
  bind(handle, "SetOptionW", engine.setOption);
  bind(handle, "SetPositionA", engine.setPosition);
  bind(handle, "SetStartPositionA", engine.setStartPosition);
  bind(handle, "StopEngine", engine.stop);
  if (failures) return 1;
  if (argc > 2 && *argv[2]) movesFile = std::fopen(argv[2], "w");
  scenarios(argc > 3 ? argv[3] : nullptr, argc > 4 ? argv[4] : nullptr);
  if (movesFile) std::fclose(movesFile);
  std::printf(failures ? "%d check(s) failed\n" : "all checks passed\n", failures);
  return failures ? 1 : 0;
}

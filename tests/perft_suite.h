#pragma once
// The perft suite, tests/data/perft.epd: on each line a FEN, then fields
// ";D<depth> <leaf count>".
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct PerftSuiteLine {
  std::string fen;
  std::vector<std::pair<int, uint64_t>> counts;   // depth, leaves
};

// The lines of the suite in file order; lines without a field are skipped.
inline std::vector<PerftSuiteLine> readPerftSuite() {
  std::vector<PerftSuiteLine> suite;
  std::ifstream file(VESK_TESTDATA "/perft.epd");
  for (std::string line; std::getline(file, line);) {
    const size_t field = line.find(';');
    if (field == std::string::npos) continue;
    PerftSuiteLine entry;
    entry.fen = line.substr(0, line.find_last_not_of(' ', field - 1) + 1);
    std::istringstream rest(line.substr(field));
    std::string tag;
    uint64_t count;
    while (rest >> tag >> count) entry.counts.push_back({std::stoi(tag.substr(2)), count});
    suite.push_back(entry);
  }
  return suite;
}

// The FENs of the suite, in file order.
inline std::vector<std::string> perftSuiteFens() {
  std::vector<std::string> fens;
  for (const PerftSuiteLine& line : readPerftSuite()) fens.push_back(line.fen);
  return fens;
}

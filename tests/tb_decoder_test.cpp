// The decoder of compressed table files, on hand-written bit streams: the
// header checksum, the Huffman codes, the code-length lists, and the literals
// and matches of a block.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tablebases/crc.h"
#include "tablebases/decoder.h"
#include "tablebases/huffman.h"
#include "tests/tb_encoder.h"

namespace {

std::vector<uint8_t> bitsToBytes(const std::string& bits) {
  TbBitWriter writer;
  writer.writeBits(bits);
  return writer.bytes;
}

int countBits(const std::string& bits) {
  int count = 0;
  for (char c : bits) count += c == '0' || c == '1';
  return count;
}

TEST(TableChecksum, IsTheFormatsOwnChecksumNotTheUsualCrc32) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(computeCrc(abc, 3), 0xCADBBEC2u);   // a standard CRC-32 gives 0x352441C2
  EXPECT_EQ(crcTable[0], 0x2D02EF8Du);
  EXPECT_EQ(crcTable[1], 0x5A05DF1Bu);
  EXPECT_EQ(crcTable[255], 0u);
  EXPECT_EQ(computeCrc(abc, 0), 0u);
  // The table-driven form agrees with the bit-by-bit one of the test writer.
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7 + i / 13);
  EXPECT_EQ(computeCrc(bytes.data(), bytes.size()), tbHeaderChecksum(bytes.data(), bytes.size()));
}

// Decodes `symbols` symbols of the code with these lengths from `bits`.
struct CodeCase {
  std::vector<uint8_t> lengths;
  int firstBits;
  std::string bits;
  std::vector<int> symbols;
};

TEST(TableDecodeTable, CanonicalCodesGoByLengthThenBySymbol) {
  const CodeCase cases[] = {
      {{1, 1}, 13, "0 1 1 0", {0, 1, 1, 0}},
      {{2, 1, 2}, 13, "0 10 11", {1, 0, 2}},
      // Codes longer than the first level go through node pairs.
      {{1, 2, 3, 4, 4}, 2, "0 10 110 1110 1111", {0, 1, 2, 3, 4}},
      {{3, 3, 3, 3, 3, 3, 3, 3}, 2, "111 000 101", {7, 0, 5}},
      {{0, 0, 1}, 8, "", {2, 2}},   // a lone symbol reads no bit
      {{0, 0, 0}, 8, "", {0, 0}},   // no symbol: every lookup is symbol 0
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.bits);
    std::vector<int16_t> table(FILE_DECODE_TABLE_SIZE);
    ASSERT_EQ(buildDecodeTable(table.data(), int(table.size()), c.lengths.data(), int(c.lengths.size()), c.firstBits),
              0);
    std::vector<uint8_t> bytes = bitsToBytes(c.bits);
    BitReader reader{bytes.data(), bytes.size(), 0};
    for (int expected : c.symbols) EXPECT_EQ(decodeSymbol(reader, table.data(), c.firstBits), expected);
    EXPECT_EQ(reader.bitPos, uint64_t(countBits(c.bits)));
  }
}

TEST(TableDecodeTable, RefusesWhatIsNotACompletePrefixCode) {
  const std::vector<uint8_t> broken[] = {
      {0, 2},           // a lone code must be one bit long
      {1, 2},           // leaves the code 11 unused
      {1, 1, 1},        // more codes than bit strings
      {1, 1, 2, 2},
      {2, 2, 2, 2, 3},
      {1, 32},          // longer than 31 bits
  };
  for (const std::vector<uint8_t>& lengths : broken) {
    int16_t table[1024];
    int error = buildDecodeTable(table, 1024, lengths.data(), int(lengths.size()), 8);
    EXPECT_EQ(decodeErrorClass(error), TB_ERROR_BROKEN) << int(lengths[0]) << "," << int(lengths[1]);
  }
}

TEST(TableCodeLengths, ShortListsCarryZeroRuns) {
  struct Case {
    std::string bits;
    int count;
    std::vector<uint8_t> lengths;   // empty: refused as broken
  } cases[] = {
      {"1", 6, {0, 0, 0, 0, 0, 0}},
      {"0 00010 01 00 0001 10 10", 5, {1, 0, 0, 2, 2}},
      {"0 00011 101 000 0000", 2, {5, 0}},
      {"0 00001 0 1111", 3, {}},     // 15 further zeros pass the count
      {"0 00010 10 11 01 10 11", 6, {}},   // the stream ends early
      {"0 11111 " + std::string(31, '1'), 1, {}},   // a length above 31
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    std::vector<uint8_t> bytes = bitsToBytes(c.bits), lengths(c.count, 9);
    BitReader reader{bytes.data(), bytes.size(), 0};
    int error = readCodeLengths(reader, c.count, lengths.data());
    if (c.lengths.empty()) {
      EXPECT_EQ(decodeErrorClass(error), TB_ERROR_BROKEN);
    } else {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(lengths, c.lengths);
    }
  }
}

TEST(TableCodeLengths, AllOfALongListAreZeroAfterASingleOneBit) {
  std::vector<uint8_t> bytes = bitsToBytes("1"), lengths(1024, 9);
  BitReader reader{bytes.data(), bytes.size(), 0};
  ASSERT_EQ(readCodeLengths(reader, 1024, lengths.data()), 0);
  EXPECT_EQ(lengths, std::vector<uint8_t>(1024, 0));
}

// A list of 1024 lengths: 1, four 3s, then zeros. Its length code has
// symbol 1 ("0"), 32 = repeat 0 ("10") and 35 = repeat 3 ("11"); its repeat
// code has symbol 2 = four repetitions ("0") and `longSymbol` ("1"), whose
// extra bits are `extra`.
std::vector<uint8_t> longList(int longSymbol, const std::string& extra) {
  std::vector<uint8_t> runCodes(128, 0);
  runCodes[1] = 1, runCodes[32] = 2, runCodes[35] = 2;
  runCodes[64 + 2] = 1, runCodes[64 + longSymbol] = 1;
  TbBitWriter writer;
  writer.writeBits("0");
  tbWriteShortLengthList(writer, runCodes);
  writer.writeBits("0  11 0  10 1 " + extra);
  return writer.bytes;
}

std::string binary(uint32_t value, int bits) {
  std::string text;
  for (int bit = bits - 1; bit >= 0; bit--) text += char('0' + ((value >> bit) & 1));
  return text;
}

TEST(TableCodeLengths, LongListsRepeatLengthsByRunCounts) {
  // 1019 zeros: 2^9 + 474 + 33, so repeat symbol 32 + 9 with 9 extra bits.
  std::vector<uint8_t> bytes = longList(41, binary(474, 9)), lengths(1024, 9);
  BitReader reader{bytes.data(), bytes.size(), 0};
  ASSERT_EQ(readCodeLengths(reader, 1024, lengths.data()), 0);
  std::vector<uint8_t> expected(1024, 0);
  expected[0] = 1, expected[1] = expected[2] = expected[3] = expected[4] = 3;
  EXPECT_EQ(lengths, expected);
}

TEST(TableCodeLengths, RefusesRunsPastTheEndWithoutOverflow) {
  const struct {
    int longSymbol;
    std::string extra;
  } cases[] = {
      {41, binary(475, 9)},             // one zero too many
      {63, std::string(31, '1')},       // 2^31 + 2^31 - 1 + 33: beyond 32 bits
      {63, std::string(31, '0')},       // 2^31 + 33, negative as a 32-bit int
      {41, ""},                         // the stream ends where the extra bits should be
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    std::vector<uint8_t> bytes = longList(c.longSymbol, c.extra), lengths(1024);
    BitReader reader{bytes.data(), bytes.size(), 0};
    EXPECT_EQ(decodeErrorClass(readCodeLengths(reader, 1024, lengths.data())), TB_ERROR_BROKEN);
  }
}

// One block of `blockLength` bytes whose compressed stream is `bits`, under a
// code of seven symbols: a 00, b 01, c 100, match slot 0 with length code 14
// 101, match slot 1 length code 9 110, slot 0 length codes 15 1110 and 16
// 1111. Slot 0 lies 2 bytes back, slot 1 one byte.
struct HandBlock {
  CompressedFileInfo* info = nullptr;
  TbFile file{nullptr, &std::fclose};
  std::unique_ptr<DecodeState, void (*)(DecodeState*)> state{nullptr, &freeDecodeState};
  std::vector<uint8_t> output;
  ~HandBlock() { freeCompressedFileInfo(info); }
};

constexpr int SLOT0_LENGTH_CODE_14 = 256 + 14;
constexpr int SLOT1_LENGTH_CODE_9 = 256 + 32 + 9;

void makeHandBlock(HandBlock& block, const std::string& bits, int blockLength, int slot0Distance = 2) {
  std::vector<uint8_t> stream = bitsToBytes(bits);
  block.info = new CompressedFileInfo{};
  std::vector<uint8_t> lengths(1024, 0);
  lengths['a'] = lengths['b'] = 2;
  lengths['c'] = lengths[SLOT0_LENGTH_CODE_14] = lengths[SLOT1_LENGTH_CODE_9] = 3;
  lengths[SLOT0_LENGTH_CODE_14 + 1] = lengths[SLOT0_LENGTH_CODE_14 + 2] = 4;
  ASSERT_EQ(buildDecodeTable(block.info->decodeTable, FILE_DECODE_TABLE_SIZE, lengths.data(), 1024, 13), 0);
  block.info->distances[0] = slot0Distance;
  block.info->distances[1] = 1;
  block.info->blockBits = 13;
  block.info->blockSize = 8192;
  block.info->lastBlockLength = uint32_t(blockLength);
  block.info->blockCount = 1;
  block.info->blockOffsets = new uint32_t[2]{0, uint32_t(stream.size())};
  block.info->magic = FILE_INFO_MAGIC;
  block.file = tbTempFile(stream);
  DecodeState* state;
  ASSERT_EQ(newDecodeState(&state, TB_BLOCK_SIZE), 0);
  block.state.reset(state);
  block.output.assign(blockLength, 0);
  ASSERT_EQ(initDecodeState(state, TB_BLOCK_SIZE, block.output.data()), 0);
  ASSERT_EQ(readBlock(state, block.info, block.file.get(), 0), 0);
}

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(TableBlockDecoder, MatchLengthsAndDistancesFollowTheFormat) {
  const struct {
    std::string bits;
    std::string output;
  } cases[] = {
      // Length code 14: length 15, no extra bits.
      {"00 01 101 100", "ab" "abababababababa" "c"},
      // Length code 15 and the bit 1: 2 + 1 + 14 = 17.
      {"00 01 1110 1 100", "ab" "abababababababab" "a" "c"},
      // Length code 16 and the bits 11: 4 + 3 + 14 = 21.
      {"00 01 1111 11 100", "ab" "ababababababababababa" "c"},
      // Length 10 at distance 1 repeats the previous byte ten times.
      {"00 110 100", "a" "aaaaaaaaaa" "c"},
      {"01 00 101 1110 0 100", "ba" "bababababababab" "abababababababab" "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    HandBlock block;
    makeHandBlock(block, c.bits, int(c.output.size()));
    ASSERT_EQ(decodeBlock(block.state.get(), block.info, int(c.output.size())), 0);
    EXPECT_EQ(text(block.output), c.output);
  }
}

TEST(TableBlockDecoder, ResumesAMatchCutByTheRequestedLength) {
  HandBlock block;
  makeHandBlock(block, "00 01 1111 11 100", 24);
  for (int length : {1, 2, 9, 23, 24}) {
    ASSERT_EQ(decodeBlock(block.state.get(), block.info, length), 0);
    EXPECT_EQ(block.state->produced, length);
  }
  EXPECT_EQ(text(block.output), "ab" "ababababababababababa" "c");
}

TEST(TableBlockDecoder, RefusesDamagedBlocksAsBroken) {
  const struct {
    std::string bits;
    int blockLength;
    int slot0Distance;
  } cases[] = {
      {"110 00", 11, 2},          // a match before any byte
      {"00 101", 16, 2},          // a match reaching one byte before the start
      {"00 01 101", 17, 3},
      {"00 01 00 01", 30, 2},     // the stream ends long before the block
      {"00 01 1111", 24, 2},      // ... inside a match's extra bits
      {"00 01 101", 17, 0},       // a distance of 0 would copy the byte being written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    HandBlock block;
    makeHandBlock(block, c.bits, c.blockLength, c.slot0Distance);
    EXPECT_EQ(decodeErrorClass(decodeBlock(block.state.get(), block.info, c.blockLength)), TB_ERROR_BROKEN);
    // Nothing more comes out of a damaged block.
    EXPECT_EQ(decodeErrorClass(decodeBlock(block.state.get(), block.info, c.blockLength)), TB_ERROR_ARGUMENT);
  }
}

TEST(TableBlockDecoder, RefusesBadArguments) {
  HandBlock block;
  makeHandBlock(block, "00 01 101 100", 18);
  DecodeState* state = block.state.get();
  EXPECT_EQ(decodeErrorClass(decodeBlock(state, block.info, 0)), TB_ERROR_ARGUMENT);
  EXPECT_EQ(decodeErrorClass(decodeBlock(state, block.info, 19)), TB_ERROR_ARGUMENT);
  EXPECT_EQ(decodeErrorClass(readBlock(state, block.info, block.file.get(), 1)), TB_ERROR_ARGUMENT);
  DecodeState* other;
  EXPECT_EQ(decodeErrorClass(newDecodeState(&other, 4096)), TB_ERROR_ARGUMENT);
  EXPECT_EQ(other, nullptr);
  state->magic = 0;
  EXPECT_EQ(decodeErrorClass(readBlock(state, block.info, block.file.get(), 0)), TB_ERROR_ARGUMENT);
  EXPECT_EQ(decodeErrorClass(decodeBlock(state, block.info, 18)), TB_ERROR_ARGUMENT);
}

}  // namespace

// Compressed table files end to end: files written by the test encoder are
// read back block by block, and damaged ones are refused with the right class
// of error, without reading out of bounds (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/spinlock.h"
#include "tablebases/blockread.h"
#include "tablebases/decoder.h"
#include "tests/tb_encoder.h"

namespace {

using InfoPtr = std::unique_ptr<CompressedFileInfo, void (*)(CompressedFileInfo*)>;

// 0 with *info set, or the error.
int openBytes(const std::vector<uint8_t>& bytes, InfoPtr* info) {
  // Each call writes the bytes to a fresh temporary file, which is closed again when this function
  // returns.
  TbFile file = tbTempFile(bytes);
  // This is a sentinel address. If openCompressedFile never writes the out-pointer, the check
  // below reports it and stores null, so the deleter never receives this static object.
  static CompressedFileInfo untouched;
  CompressedFileInfo* opened = &untouched;
  int error = openCompressedFile(&opened, file.get());
  if (opened == &untouched) {
    ADD_FAILURE() << "the result was not set";
    opened = nullptr;
  }
  info->reset(opened);
  return error;
}

// With the 8192-byte blocks the header test expects, DATA_SIZE is 3 * 8192 + 100 = 24676 bytes.
// That makes four blocks, the last one 100 bytes long.
constexpr size_t LAST_BLOCK_LENGTH = 100;
constexpr size_t DATA_SIZE = 3 * TB_BLOCK_SIZE + LAST_BLOCK_LENGTH;

// Bytes shaped like a table's: runs of one value, short repeating patterns
// (matches that overlap themselves), noise, and slowly changing values.
std::vector<uint8_t> tableLikeData(size_t size = DATA_SIZE) {
  std::vector<uint8_t> data(size);
  // The seed is fixed, so every run produces the same bytes and the same encoding.
  uint32_t seed = 12345;
  for (size_t i = 0; i < size; i++) {
    seed = seed * 1103515245 + 12345;
    // The pattern changes every 700 bytes, cycling through four kinds. For example, bytes 0..699
    // are the value 0 (i / 2000), bytes 700..1399 repeat "xyz", bytes 1400..2099 are noise, and
    // bytes 2100..2799 are i % 7 * 9 plus the seed's top three bits.
    switch (i / 700 % 4) {
      case 0: data[i] = uint8_t(i / 2000); break;
      case 1: data[i] = "xyz"[i % 3]; break;
      case 2: data[i] = uint8_t(seed >> 16); break;
      default: data[i] = uint8_t(i % 7 * 9 + (seed >> 29)); break;
    }
  }
  return data;
}

// An encoded file with its header read, open for reading blocks.
struct OpenTable {
  // The encoding is kept so tests can compare block offsets and code lengths against what the
  // reader parsed.
  TbEncoding encoding;
  InfoPtr info{nullptr, &freeCompressedFileInfo};
  TbFile file{nullptr, &std::fclose};
};

void openTable(OpenTable& table, TbEncoding encoding) {
  table.encoding = std::move(encoding);
  ASSERT_EQ(openBytes(table.encoding.file, &table.info), 0);
  // The header was parsed from openBytes' own temporary file, which is already closed. Block reads
  // therefore use a second temporary file holding the same bytes.
  table.file = tbTempFile(table.encoding.file);
}

// Whether `buffer` holds block `block` of `data`.
bool holdsBlock(const std::vector<uint8_t>& buffer, const std::vector<uint8_t>& data, uint32_t block) {
  // The block must lie inside the data. A full block is TB_BLOCK_SIZE long; the last one is the
  // remainder. For block 3 of DATA_SIZE, start is 24576 and length is min(8192, 100) = 100.
  size_t start = size_t(block) * TB_BLOCK_SIZE, length = std::min<size_t>(TB_BLOCK_SIZE, data.size() - start);
  return std::equal(buffer.begin(), buffer.begin() + length, data.begin() + start);
}

uint32_t compressedLength(const TbEncoding& encoding, size_t block) {
  // The encoder appends the file's end as a final offset, so blockOffsets has blockCount + 1
  // entries and block + 1 is valid even for the last block.
  return encoding.blockOffsets[block + 1] - encoding.blockOffsets[block];
}

// Fills the pool of decode states for each test and empties it afterwards.
class CompressedTableTest : public testing::Test {
 protected:
  // Every test starts with a full pool. TearDown frees it even when a test fails partway.
  void SetUp() override { ASSERT_EQ(createDecodeStates(), 0); }
  void TearDown() override { freeDecodeStates(); }

  // How many states the pool holds now.
  static int pooledStates() {
    // This drains the pool with takeDecodeState until it returns null, then hands every state
    // back. The pool ends as it began, so the count is only meaningful while no other thread is
    // taking states.
    std::vector<DecodeState*> taken;
    while (DecodeState* state = takeDecodeState()) taken.push_back(state);
    for (DecodeState* state : taken) returnDecodeState(state);
    return int(taken.size());
  }

  // Reads every block of an encoded file with readTableBlock; the data after
  // the file's end must read as unknown.
  static void expectBlocksRead(TbEncoding encoding, const std::vector<uint8_t>& data) {
    OpenTable table;
    openTable(table, std::move(encoding));
    SpinLock fileLock;
    std::vector<uint8_t> buffer(TB_BLOCK_SIZE);
    for (uint32_t block = 0; block < table.info->blockCount; block++) {
      SCOPED_TRACE(block);
      std::fill(buffer.begin(), buffer.end(), 0x55);   // what an earlier block left
      // readTableBlock is entered with the file lock held and leaves it released; the failure test
      // checks the lock word after each call.
      acquireLock(fileLock);
      ASSERT_EQ(readTableBlock(table.file.get(), fileLock, table.info.get(), block, buffer.data()), 0);
      EXPECT_TRUE(holdsBlock(buffer, data, block));
      // Only the block's real bytes come from the file. For the 100-byte last block, the other
      // 8092 bytes of the buffer must hold TB_STORED_UNKNOWN.
      size_t length = std::min<size_t>(TB_BLOCK_SIZE, data.size() - size_t(block) * TB_BLOCK_SIZE);
      EXPECT_TRUE(std::all_of(buffer.begin() + length, buffer.end(), [](uint8_t b) { return b == TB_STORED_UNKNOWN; }));
    }
  }
};

TEST_F(CompressedTableTest, HeaderGivesTheBlocksOfTheFile) {
  TbEncoding encoding = encodeTableFile(tableLikeData());
  InfoPtr info(nullptr, &freeCompressedFileInfo);
  ASSERT_EQ(openBytes(encoding.file, &info), 0);
  EXPECT_EQ(info->magic, FILE_INFO_MAGIC);
  // These values come from the encoder's default options: 13 block bits, and four blocks from
  // DATA_SIZE.
  EXPECT_EQ(info->blockBits, 13);
  EXPECT_EQ(info->blockSize, uint32_t(TB_BLOCK_SIZE));
  EXPECT_EQ(info->blockCount, 4u);
  EXPECT_EQ(info->lastBlockLength, LAST_BLOCK_LENGTH);
  EXPECT_TRUE(std::equal(encoding.blockOffsets.begin(), encoding.blockOffsets.end(), info->blockOffsets));
  // Slot 23 is the distance the far-match failure case uses to reach 4096 bytes back.
  EXPECT_EQ(info->distances[23], 4096);
}

TEST_F(CompressedTableTest, BlocksComeBackAsTheyWereWritten) {
  std::vector<uint8_t> data = tableLikeData();
  {
    SCOPED_TRACE("matches and literals");
    TbEncoding encoding = encodeTableFile(data);
    // The encoder counts a match as overlapping when its distance is shorter than its length, as
    // the "xyz" runs at distance 3 produce.
    EXPECT_GT(encoding.overlappingMatches, 0);
    for (size_t block = 0; block < 4; block++)
      EXPECT_LT(compressedLength(encoding, block), block < 3 ? TB_BLOCK_SIZE : LAST_BLOCK_LENGTH);
    expectBlocksRead(encoding, data);
  }
  {
    // A stored block is copied, not decoded: its compressed length is its length.
    SCOPED_TRACE("stored blocks");
    TbEncodeOptions options;
    // One full block and the short last block are stored, so both sizes of stored block are read.
    options.storedBlocks = {1, 3};
    TbEncoding encoding = encodeTableFile(data, options);
    EXPECT_EQ(compressedLength(encoding, 1), uint32_t(TB_BLOCK_SIZE));
    EXPECT_EQ(compressedLength(encoding, 3), LAST_BLOCK_LENGTH);
    expectBlocksRead(encoding, data);
  }
  {
    SCOPED_TRACE("codes longer than the first lookup");
    TbEncodeOptions options;
    // Giving every symbol a weight of 1 makes the rare symbols' codes deep enough to pass 13 bits.
    options.everySymbolCoded = true;
    TbEncoding encoding = encodeTableFile(data, options);
    EXPECT_GT(*std::max_element(encoding.codeLengths.begin(), encoding.codeLengths.end()), 13);
    expectBlocksRead(encoding, data);
  }
  {
    SCOPED_TRACE("a single short block");
    // These 800 bytes fit in one short block: 700 slowly changing bytes, then 100 bytes of the
    // constant run.
    std::vector<uint8_t> small(data.begin() + 2100, data.begin() + 2900);
    expectBlocksRead(encodeTableFile(small), small);
  }
}

TEST_F(CompressedTableTest, ABlockDecodesInPieces) {
  std::vector<uint8_t> data = tableLikeData();
  OpenTable table;
  openTable(table, encodeTableFile(data));
  std::vector<uint8_t> output(TB_BLOCK_SIZE);
  DecodeState* state = takeDecodeState();
  // The state is bound to this output buffer. readBlock loads block 0's compressed bytes, and each
  // decodeBlock call then extends the output to the requested length, resuming where the previous
  // call stopped.
  ASSERT_EQ(initDecodeState(state, TB_BLOCK_SIZE, output.data()), 0);
  ASSERT_EQ(readBlock(state, table.info.get(), table.file.get(), 0), 0);
  // The cuts fall inside the runs and repeating patterns, that is inside matches.
  for (int length : {1, 720, 1401, 1402, 4000, TB_BLOCK_SIZE}) {
    ASSERT_EQ(decodeBlock(state, table.info.get(), length), 0);
    EXPECT_TRUE(std::equal(output.begin(), output.begin() + length, data.begin())) << length;
  }
  // The state goes back to the pool it was taken from.
  returnDecodeState(state);
}

// Rewrites packed value `index` (B = 13 bits) of an encoded header.
void setPackedValue(std::vector<uint8_t>& file, uint32_t blockCount, size_t index, uint32_t value) {
  // Packed values start after the 80 fixed bytes and 8 bytes per block. Each is 13 bits, most
  // significant bit first, so only 13-bit files fit. For 4 blocks and index 3, the first bit is
  // (80 + 32) * 8 + 39 = 935, which is byte 116, bit mask 0x01.
  size_t firstBit = (80 + 8 * size_t(blockCount)) * 8 + 13 * index;
  for (int bit = 0; bit < 13; bit++) {
    size_t at = firstBit + bit;
    uint8_t mask = uint8_t(0x80 >> (at % 8));
    if ((value >> (12 - bit)) & 1) file[at / 8] |= mask;
    else file[at / 8] &= uint8_t(~mask);
  }
}

uint32_t standardCrc32(const uint8_t* bytes, size_t length) {
  // This is the usual reflected CRC-32: it starts from all ones and inverts at the end. A header
  // sealed with it must be refused.
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; i++) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

TEST_F(CompressedTableTest, RefusesDamagedHeaders) {
  const TbEncoding good = encodeTableFile(tableLikeData());
  const uint32_t headerSize = good.headerSize;
  const size_t fileSize = good.file.size();
  // There are 29 packed values: four block lengths, the last block's length and 24 distances. That
  // is 377 bits, or 48 bytes, so the code-length stream starts at 80 + 32 + 48 = 160.
  const size_t codeStart = 80 + 8 * 4 + (29 * 13 + 7) / 8;
  TbCodeLengths incomplete = good.codeLengths;
  // Only the first used symbol shorter than 31 bits is lengthened.
  for (uint8_t& length : incomplete)
    if (length && length < 31) {
      length++;   // one code longer: the code no longer covers every bit string
      break;
    }

  using Change = std::function<void(std::vector<uint8_t>&)>;
  // Each case copies the good file and applies one change. The open must then fail with the given
  // error class and leave the result null. Only the changes that call resealHeader recompute the
  // checksum.
  const struct {
    const char* what;
    Change change;
    int errorClass;
  } cases[] = {
      {"first banner byte", [](auto& f) { f[0] = 'c'; }, TB_ERROR_READ},
      {"banner CR", [](auto& f) { f[58] = '\n'; }, TB_ERROR_READ},
      {"last banner byte", [](auto& f) { f[63] = 1; }, TB_ERROR_READ},
      {"distance count", [](auto& f) { f[71] = 23; }, TB_ERROR_BROKEN},
      {"format constant", [](auto& f) { putBigEndian32(f, 76, 0x004001F6); }, TB_ERROR_BROKEN},
      {"block bits above 16", [](auto& f) { f[70] = 17; }, TB_ERROR_BROKEN},
      {"header size below 84", [](auto& f) { putBigEndian32(f, 64, 83); }, TB_ERROR_BROKEN},
      {"header size past the file", [&](auto& f) { putBigEndian32(f, 64, uint32_t(fileSize + 1)); }, TB_ERROR_READ},
      {"no blocks", [](auto& f) { putBigEndian32(f, 72, 0); resealHeader(f); }, TB_ERROR_BROKEN},
      // 80 + 8N wraps to 80 in 32 bits.
      {"2^29 blocks", [](auto& f) { putBigEndian32(f, 72, 1u << 29); resealHeader(f); }, TB_ERROR_BROKEN},
      {"2^32 - 1 blocks", [](auto& f) { putBigEndian32(f, 72, 0xFFFFFFFF); resealHeader(f); }, TB_ERROR_BROKEN},
      {"checksum of the usual CRC-32",
       [&](auto& f) { putBigEndian32(f, headerSize - 4, standardCrc32(f.data(), headerSize - 4)); }, TB_ERROR_BROKEN},
      {"code lengths changed", [&](auto& f) { f[codeStart + 2] ^= 0x10; }, TB_ERROR_BROKEN},
      {"blocks end past the file",
       [&](auto& f) { setPackedValue(f, 4, 3, compressedLength(good, 3) + 1); resealHeader(f); }, TB_ERROR_BROKEN},
      {"cut inside the fixed fields", [](auto& f) { f.resize(79); }, TB_ERROR_READ},
      {"cut inside the header", [&](auto& f) { f.resize(headerSize - 1); }, TB_ERROR_READ},
      {"cut inside the last block", [](auto& f) { f.pop_back(); }, TB_ERROR_BROKEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = good.file;
    c.change(file);
    InfoPtr info(nullptr, &freeCompressedFileInfo);
    EXPECT_EQ(decodeErrorClass(openBytes(file, &info)), c.errorClass);
    EXPECT_EQ(info, nullptr);
  }

  // The code itself damaged, the checksum made to fit.
  const struct {
    const char* what;
    TbEncodeOptions options;
  } codeCases[] = {
      {"an incomplete code", [&] { TbEncodeOptions o; o.replaceCodeLengths = &incomplete; return o; }()},
      {"the code lengths cut short", [] { TbEncodeOptions o; o.dropCodeStreamBytes = 3; return o; }()},
  };
  for (const auto& c : codeCases) {
    SCOPED_TRACE(c.what);
    InfoPtr info(nullptr, &freeCompressedFileInfo);
    // The encoder computes the checksum after the damaged code stream is written, so these headers
    // pass the checksum and must be refused by the code checks.
    EXPECT_EQ(decodeErrorClass(openBytes(encodeTableFile(tableLikeData(), c.options).file, &info)), TB_ERROR_BROKEN);
    EXPECT_EQ(info, nullptr);
  }
}

TEST_F(CompressedTableTest, UncompressedBlocksEndInUnknownBytes) {
  // The data fills one block plus 100 bytes. Read with a null info, the file is taken as plain
  // uncompressed blocks.
  std::vector<uint8_t> data = tableLikeData(TB_BLOCK_SIZE + LAST_BLOCK_LENGTH);
  TbFile file = tbTempFile(data);
  SpinLock fileLock;
  std::vector<uint8_t> buffer(TB_BLOCK_SIZE);
  for (uint32_t block : {0u, 1u, 2u}) {
    std::fill(buffer.begin(), buffer.end(), 0x55);   // what an earlier block left
    acquireLock(fileLock);
    ASSERT_EQ(readTableBlock(file.get(), fileLock, nullptr, block, buffer.data()), 0);
    // The lock is released on success too.
    EXPECT_EQ(fileLock.word.load(), 0u);
    // Block 2 begins past the data. Clamping start to data.size() makes its length 0, so the whole
    // buffer must be unknown bytes.
    size_t start = std::min(data.size(), size_t(block) * TB_BLOCK_SIZE);
    size_t length = std::min<size_t>(TB_BLOCK_SIZE, data.size() - start);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, data.begin() + start));
    EXPECT_TRUE(std::all_of(buffer.begin() + length, buffer.end(), [](uint8_t b) { return b == TB_STORED_UNKNOWN; }))
        << block;
  }
}

TEST_F(CompressedTableTest, EveryFailureReleasesTheFileLockAndReturnsTheState) {
  OpenTable table;
  openTable(table, encodeTableFile(tableLikeData()));
  const TbEncoding& encoding = table.encoding;

  // Block 0 cut short by two bytes that block 1 takes over, the checksum made to fit.
  std::vector<uint8_t> shifted = encoding.file;
  // The packed values at indexes 0 and 1 are the compressed lengths of blocks 0 and 1. Their sum
  // is unchanged, so the file size still agrees with the header, but block 0's stream now ends
  // before its output is complete.
  setPackedValue(shifted, 4, 0, compressedLength(encoding, 0) - 2);
  setPackedValue(shifted, 4, 1, compressedLength(encoding, 1) + 2);
  resealHeader(shifted);
  InfoPtr shiftedInfo(nullptr, &freeCompressedFileInfo);
  ASSERT_EQ(openBytes(shifted, &shiftedInfo), 0);

  // A block whose first match reaches before its start, one reaching 4096 back.
  InfoPtr earlyMatch(nullptr, &freeCompressedFileInfo), farMatch(nullptr, &freeCompressedFileInfo);
  // Token fields are isMatch, literal, slot and length. The first block starts with a slot 0 match
  // of 5 bytes with nothing before it. The second has two literals and then a 9-byte match at slot
  // 23.
  TbEncoding early = encodeTokenBlocks({{{true, 0, 0, 5}, {false, 'x', 0, 1}, {false, 'y', 0, 1}}});
  TbEncoding far = encodeTokenBlocks({{{false, 'a', 0, 1}, {false, 'b', 0, 1}, {true, 0, 23, 9}}});
  ASSERT_EQ(openBytes(early.file, &earlyMatch), 0);
  ASSERT_EQ(openBytes(far.file, &farMatch), 0);

  // The file ends 10 bytes into block 2, while the header describes blocks that go further.
  std::vector<uint8_t> truncated(encoding.file.begin(), encoding.file.begin() + encoding.blockOffsets[2] + 10);
  std::filesystem::path directory = std::filesystem::temp_directory_path();
  TbFile directoryFile(std::fopen(directory.c_str(), "rb"), &std::fclose);   // reading it fails
  ASSERT_NE(directoryFile, nullptr);

  const struct {
    const char* what;
    std::vector<uint8_t> file;
    const CompressedFileInfo* info;
    uint32_t block;
    int errorClass;
  } cases[] = {
      {"block past the last", encoding.file, table.info.get(), 4, TB_ERROR_ARGUMENT},
      {"stream cut short", shifted, shiftedInfo.get(), 0, TB_ERROR_BROKEN},
      {"match before the start", early.file, earlyMatch.get(), 0, TB_ERROR_BROKEN},
      {"match far before the start", far.file, farMatch.get(), 0, TB_ERROR_BROKEN},
      {"file shorter than its header says", truncated, table.info.get(), 2, TB_ERROR_READ},
      {"unreadable uncompressed file", {}, nullptr, 0, TB_ERROR_READ},
  };
  std::vector<uint8_t> buffer(TB_BLOCK_SIZE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A case with no info is read as an uncompressed file from the directory handle.
    TbFile file = c.info ? tbTempFile(c.file) : TbFile(nullptr, &std::fclose);
    SpinLock fileLock;
    acquireLock(fileLock);
    int error = readTableBlock(c.info ? file.get() : directoryFile.get(), fileLock, c.info, c.block, buffer.data());
    EXPECT_EQ(decodeErrorClass(error), c.errorClass);
    EXPECT_EQ(fileLock.word.load(), 0u);
    // Every failure must hand its decode state back to the pool.
    EXPECT_EQ(pooledStates(), DECODE_STATE_COUNT);
  }

  // With every state in use (more readers than the pool serves) the read fails too.
  std::vector<DecodeState*> taken;
  while (DecodeState* state = takeDecodeState()) taken.push_back(state);
  SpinLock fileLock;
  // Every state has been taken out of the pool, so this read cannot get one.
  acquireLock(fileLock);
  EXPECT_EQ(decodeErrorClass(readTableBlock(table.file.get(), fileLock, table.info.get(), 0, buffer.data())),
            TB_ERROR_MEMORY);
  EXPECT_EQ(fileLock.word.load(), 0u);
  // The states are handed back so the pool is full again for the check below and for TearDown.
  for (DecodeState* state : taken) returnDecodeState(state);
  EXPECT_EQ(pooledStates(), DECODE_STATE_COUNT);
}

TEST_F(CompressedTableTest, ThreadsShareThePoolOfDecodeStates) {
  std::vector<uint8_t> data = tableLikeData();
  OpenTable table;
  openTable(table, encodeTableFile(data));
  // All threads share this one lock and file. readTableBlock releases the lock, so each thread
  // takes it again before every read.
  SpinLock fileLock;   // one table side read by every thread

  constexpr int THREADS = 8;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++)
    threads.emplace_back([&, t] {
      std::vector<uint8_t> buffer(TB_BLOCK_SIZE);
      for (int round = 0; round < 40; round++) {
        // Each thread walks the four blocks from its own starting block, so different blocks are
        // decoded at the same time.
        uint32_t block = uint32_t(t + round) % table.info->blockCount;
        acquireLock(fileLock);
        int error = readTableBlock(table.file.get(), fileLock, table.info.get(), block, buffer.data());
        if (error || !holdsBlock(buffer, data, block)) mismatches++;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(pooledStates(), DECODE_STATE_COUNT);
  // The memory the decoder counts must equal exactly the pool's states.
  EXPECT_EQ(decodeMemoryUsed, DECODE_STATE_COUNT * sizeof(DecodeState));
}

}  // namespace

#pragma once
// A test-only writer of compressed table files, so the decoder can be checked
// on round trips and on files damaged in known places. It shares no code with
// the decoder: its own bit writer, Huffman code, canonical codes and checksum.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Bits appended most significant first.
struct TbBitWriter {
  std::vector<uint8_t> bytes;
  int bitsInLast = 8;   // bits used in the last byte
  void write(uint64_t value, int count);
  void writeBits(const std::string& bits);   // "0110 1": blanks are ignored
};

// One symbol of a block: a literal byte, or a match copying `length` bytes
// from `slot`'s distance back.
struct TbToken {
  bool isMatch;
  uint8_t literal;
  int slot;
  int length;
};

constexpr int TB_CODE_SYMBOLS = 1024;
using TbCodeLengths = std::array<uint8_t, TB_CODE_SYMBOLS>;

struct TbEncodeOptions {
  int blockBits = 13;                   // blocks of 2^blockBits bytes
  bool useMatches = true;
  bool everySymbolCoded = false;        // give all 1024 symbols a code: rare ones get long codes
  std::vector<uint32_t> storedBlocks;   // write these blocks as they are
  std::array<int32_t, 24> distances = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16,
                                       20, 24, 32, 48, 64, 96, 128, 256, 512, 1024, 2048, 4096};
  TbCodeLengths* replaceCodeLengths = nullptr;   // written in the header instead of the real code
  int dropCodeStreamBytes = 0;                   // cut the header's code-length stream short
};

struct TbEncoding {
  std::vector<uint8_t> file;
  uint32_t headerSize = 0;
  std::vector<uint32_t> blockOffsets;   // each block's start, then the end of the data
  TbCodeLengths codeLengths{};
  int overlappingMatches = 0;           // matches closer than their length
};

// A file of blocks of 2^blockBits bytes (the last one shorter when the data ends
// there), each compressed unless it is listed as stored or does not shrink.
TbEncoding encodeTableFile(const std::vector<uint8_t>& data, const TbEncodeOptions& options = {});
// A file whose blocks are the given symbols, all compressed; each block's
// length is what its tokens produce.
TbEncoding encodeTokenBlocks(const std::vector<std::vector<TbToken>>& blocks, const TbEncodeOptions& options = {});

// A list of at most 128 code lengths as the header writes it: a flag bit, a
// 5-bit width, each length in that width, a zero followed by 4 bits of further zeros.
void tbWriteShortLengthList(TbBitWriter& out, const std::vector<uint8_t>& lengths);

// The header checksum, computed bit by bit.
uint32_t tbHeaderChecksum(const uint8_t* bytes, size_t length);
// Rewrites the checksum of an encoded header after a test changed it.
void resealHeader(std::vector<uint8_t>& file);
void putBigEndian32(std::vector<uint8_t>& file, size_t offset, uint32_t value);

// A temporary file holding `bytes`, positioned at its start; gone when closed.
using TbFile = std::unique_ptr<FILE, int (*)(FILE*)>;
TbFile tbTempFile(const std::vector<uint8_t>& bytes);

#pragma once
// Bit streams and Huffman codes of compressed table files, and the result
// codes that every part of the table decoder returns.
#include <cstdint>

// Results: 0 for success, otherwise (place << 8) | class. The class tells the
// caller what went wrong; the place (which check) is for a person reading it.
// Places 1-15 are the code construction here, 16-47 the file header, 48-63
// the blocks, 64-79 the block reader.
constexpr int TB_ERROR_READ = 2;       // the file could not be read or seeked
constexpr int TB_ERROR_MEMORY = 5;     // out of memory
constexpr int TB_ERROR_BROKEN = 6;     // the file breaks the format or its checksum
constexpr int TB_ERROR_ARGUMENT = 7;   // a caller passed something out of range
constexpr int decodeError(int place, int errorClass) { return (place << 8) | errorClass; }
constexpr int decodeErrorClass(int code) { return code & 0xFF; }

// Reads bits most significant first from `size` bytes. Looking ahead past the
// end yields zero bits (a code near the end is shorter than a table lookup);
// consuming past the end is what `isPastEnd` reports.
struct BitReader {
  const uint8_t* data;
  uint64_t size;     // bytes
  uint64_t bitPos;   // bits consumed
};

inline bool isPastEnd(const BitReader& reader) { return reader.bitPos > reader.size * 8; }

// The next `count` (0..25) bits, not consumed.
inline uint32_t peekBits(const BitReader& reader, int count) {
  if (count == 0)
    return 0;
  uint64_t byte = reader.bitPos >> 3;
  uint32_t word = 0;
  if (byte + 4 <= reader.size) {
    const uint8_t* p = reader.data + byte;
    word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  } else {
    for (int i = 0; i < 4; i++)
      word = word << 8 | (byte + i < reader.size ? reader.data[byte + i] : 0);
  }
  return (word << (reader.bitPos & 7)) >> (32 - count);
}

inline void skipBits(BitReader& reader, int count) { reader.bitPos += count; }

// The next `count` (0..32) bits, consumed.
inline uint32_t readBits(BitReader& reader, int count) {
  uint32_t value = 0;
  while (count > 0) {
    int part = count < 16 ? count : 16;
    value = (value << part) | peekBits(reader, part);
    skipBits(reader, part);
    count -= part;
  }
  return value;
}

constexpr int MAX_CODE_LENGTH = 31;
constexpr int FILE_CODE_SYMBOLS = 1024;
constexpr int FILE_CODE_FIRST_BITS = 13;
// First level plus the node pairs of a complete code over 1024 symbols.
constexpr int FILE_DECODE_TABLE_SIZE = (1 << FILE_CODE_FIRST_BITS) + 2048;

// Fills `table` (room for `capacity` entries) for the code with one length
// (0..31, 0 = unused) per symbol. First-level entries, indexed by the next
// `firstBits` bits, hold symbol * 32 + length for codes of at most
// `firstBits` bits, or -j for longer ones: entries j and j + 1 are the nodes
// for the next bit 0 and 1, each again -(a further pair) or the symbol at a
// leaf. With no symbol used every lookup yields symbol 0; a lone symbol must
// have length 1 and is decoded without reading a bit; any other code must be
// complete. Returns 0, or a class-6 error for a code that breaks these rules.
int buildDecodeTable(int16_t* table, int capacity, const uint8_t* lengths, int symbolCount, int firstBits);

// Decodes one symbol with a table made by buildDecodeTable.
inline int decodeSymbol(BitReader& reader, const int16_t* table, int firstBits) {
  int entry = table[peekBits(reader, firstBits)];
  if (entry >= 0) {
    skipBits(reader, entry & 31);
    return entry >> 5;
  }
  skipBits(reader, firstBits);
  do
    entry = table[-entry + int(readBits(reader, 1))];
  while (entry < 0);
  return entry;
}

// Reads `count` code lengths (at most FILE_CODE_SYMBOLS) from the stream into
// `lengths`. Returns 0, or a class-6 error when the stream is damaged: it ends
// early, a length exceeds 31, a run passes `count`, or a code it carries for
// the run lengths is not a valid code.
int readCodeLengths(BitReader& reader, int count, uint8_t* lengths);

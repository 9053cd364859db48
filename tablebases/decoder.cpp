// Compressed table files: reading and checking a file's header, and decoding
// its blocks.
#include "tablebases/decoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/file.h"
#include "tablebases/crc.h"

namespace {

static_assert(COMPRESSED_FILE_BANNER[57] == 'h' && COMPRESSED_FILE_BANNER[58] == '\r' &&
              COMPRESSED_FILE_BANNER[59] == '\n' && COMPRESSED_FILE_BANNER[63] == 0);

// Places of the errors reported here.
enum {
  PLACE_FILE_SIZE = 16,
  PLACE_HEADER_SHORT,
  PLACE_BANNER,
  PLACE_BLOCK_BITS,
  PLACE_HEADER_SIZE,
  PLACE_DISTANCE_COUNT,
  PLACE_FORMAT,
  PLACE_NO_BLOCKS,
  PLACE_HEADER_PAST_FILE,
  PLACE_PACKED_PAST_HEADER,
  PLACE_HEADER_MEMORY,
  PLACE_HEADER_READ,
  PLACE_CHECKSUM,
  PLACE_INFO_MEMORY,
  PLACE_BLOCKS_PAST_FILE,
};
enum {
  PLACE_STATE_MEMORY = 48,
  PLACE_STATE_SIZE,
  PLACE_STATE_NOT_READY,
  PLACE_BLOCK_RANGE,
  PLACE_BLOCK_TOO_LARGE,
  PLACE_COMPRESSED_TOO_LARGE,
  PLACE_BLOCK_SEEK,
  PLACE_BLOCK_READ,
  PLACE_DECODE_LENGTH,
  PLACE_MATCH_BEFORE_START,
  PLACE_STREAM_PAST_END,
};

constexpr int FIXED_HEADER_SIZE = 80;
constexpr int CHECKSUM_SIZE = 4;
constexpr int DISTANCE_COUNT_OFFSET = 71;
constexpr int UNUSED_BYTES_PER_BLOCK = 8;

// Match symbols follow the 256 literals: 32 length codes per distance slot.
constexpr int MATCH_SYMBOL_BASE = 256;
constexpr int LENGTH_CODES_PER_SLOT = 32;
// Length codes up to this one mean length - 1; above it, code - 14 extra bits
// x give 2^k + x + 14.
constexpr int LONGEST_PLAIN_LENGTH_CODE = 14;

uint32_t readBigEndian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// The header's fixed fields.
struct HeaderFields {
  uint32_t headerSize;
  uint32_t blockBits;
  uint32_t blockCount;
  uint64_t packedStart;   // offset of the packed values
  uint64_t packedBytes;
};

// Reads the fixed part and then the whole header into *header (malloc'd,
// the caller frees it), checking everything that decides how much to trust.
int readHeader(FILE* file, uint8_t** header, HeaderFields* fields, uint64_t* fileSize) {
  const int64_t size = fileLength(file);
  if (size < 0 || !seekFile(file, 0))
    return decodeError(PLACE_FILE_SIZE, TB_ERROR_READ);
  *fileSize = uint64_t(size);

  uint8_t fixed[FIXED_HEADER_SIZE];
  if (std::fread(fixed, 1, FIXED_HEADER_SIZE, file) != FIXED_HEADER_SIZE)
    return decodeError(PLACE_HEADER_SHORT, TB_ERROR_READ);
  if (std::memcmp(fixed, COMPRESSED_FILE_BANNER, COMPRESSED_FILE_BANNER_SIZE) != 0)
    return decodeError(PLACE_BANNER, TB_ERROR_READ);

  fields->headerSize = readBigEndian32(fixed + 64);
  fields->blockBits = fixed[70];
  fields->blockCount = readBigEndian32(fixed + 72);
  if (fields->blockBits > MAX_BLOCK_BITS)
    return decodeError(PLACE_BLOCK_BITS, TB_ERROR_BROKEN);
  if (fields->headerSize < FIXED_HEADER_SIZE + CHECKSUM_SIZE)
    return decodeError(PLACE_HEADER_SIZE, TB_ERROR_BROKEN);
  if (fixed[DISTANCE_COUNT_OFFSET] != MATCH_DISTANCES)
    return decodeError(PLACE_DISTANCE_COUNT, TB_ERROR_BROKEN);
  if (readBigEndian32(fixed + 76) != COMPRESSED_FILE_FORMAT)
    return decodeError(PLACE_FORMAT, TB_ERROR_BROKEN);
  if (fields->blockCount == 0)
    return decodeError(PLACE_NO_BLOCKS, TB_ERROR_BROKEN);
  if (fields->headerSize > *fileSize)
    return decodeError(PLACE_HEADER_PAST_FILE, TB_ERROR_READ);   // the file ends inside its header

  // The per-block fields and the packed values must lie before the checksum
  // (64-bit sums: N comes from the file).
  fields->packedStart = FIXED_HEADER_SIZE + uint64_t(UNUSED_BYTES_PER_BLOCK) * fields->blockCount;
  fields->packedBytes = ((uint64_t(fields->blockCount) + 1 + MATCH_DISTANCES) * fields->blockBits + 7) / 8;
  if (fields->packedStart + fields->packedBytes > fields->headerSize - CHECKSUM_SIZE)
    return decodeError(PLACE_PACKED_PAST_HEADER, TB_ERROR_BROKEN);

  *header = static_cast<uint8_t*>(std::malloc(fields->headerSize));
  if (!*header)
    return decodeError(PLACE_HEADER_MEMORY, TB_ERROR_MEMORY);
  std::memcpy(*header, fixed, FIXED_HEADER_SIZE);
  size_t rest = fields->headerSize - FIXED_HEADER_SIZE;
  if (std::fread(*header + FIXED_HEADER_SIZE, 1, rest, file) != rest)
    return decodeError(PLACE_HEADER_READ, TB_ERROR_READ);
  uint32_t checked = fields->headerSize - CHECKSUM_SIZE;
  if (computeCrc(*header, checked) != readBigEndian32(*header + checked))
    return decodeError(PLACE_CHECKSUM, TB_ERROR_BROKEN);
  return 0;
}

// Fills *info (allocated here, the caller frees it on failure) from a checked header.
int unpackHeader(const uint8_t* header, const HeaderFields& fields, uint64_t fileSize,
                 CompressedFileInfo** info) {
  CompressedFileInfo* made = new (std::nothrow) CompressedFileInfo;
  *info = made;
  if (!made)
    return decodeError(PLACE_INFO_MEMORY, TB_ERROR_MEMORY);
  made->magic = 0;
  made->blockOffsets = new (std::nothrow) uint32_t[uint64_t(fields.blockCount) + 1];
  if (!made->blockOffsets)
    return decodeError(PLACE_INFO_MEMORY, TB_ERROR_MEMORY);
  made->blockBits = int32_t(fields.blockBits);
  made->blockSize = uint32_t(1) << fields.blockBits;
  made->blockCount = fields.blockCount;

  // The lengths go into the offsets' places first: N compressed lengths, then
  // the last block's uncompressed length. A stored 0 stands for 2^B.
  BitReader packed{header + fields.packedStart, fields.packedBytes, 0};
  for (uint64_t i = 0; i <= fields.blockCount; i++) {
    uint32_t length = readBits(packed, int(fields.blockBits));
    made->blockOffsets[i] = length ? length : made->blockSize;
  }
  for (int slot = 0; slot < MATCH_DISTANCES; slot++)
    made->distances[slot] = int32_t(readBits(packed, int(fields.blockBits)));

  uint64_t codeStart = fields.packedStart + fields.packedBytes;
  BitReader code{header + codeStart, fields.headerSize - CHECKSUM_SIZE - codeStart, 0};
  uint8_t codeLengths[FILE_CODE_SYMBOLS];
  if (int error = readCodeLengths(code, FILE_CODE_SYMBOLS, codeLengths))
    return error;   // class 6: the lengths are complete and counted here
  if (int error = buildDecodeTable(made->decodeTable, FILE_DECODE_TABLE_SIZE, codeLengths, FILE_CODE_SYMBOLS,
                                   FILE_CODE_FIRST_BITS))
    return error;

  // Lengths become absolute offsets; the data must end inside the file (and
  // so inside what a 32-bit offset and a seek can reach).
  made->lastBlockLength = made->blockOffsets[fields.blockCount];
  uint64_t position = fields.headerSize;
  for (uint64_t i = 0; i < fields.blockCount; i++) {
    uint64_t length = made->blockOffsets[i];
    made->blockOffsets[i] = uint32_t(position);
    position += length;
    if (position > fileSize || position > UINT32_MAX)
      return decodeError(PLACE_BLOCKS_PAST_FILE, TB_ERROR_BROKEN);
  }
  made->blockOffsets[fields.blockCount] = uint32_t(position);
  made->magic = FILE_INFO_MAGIC;
  return 0;
}

bool isReadyState(const DecodeState* state) { return state && state->magic == DECODE_STATE_MAGIC; }
bool isCompleteInfo(const CompressedFileInfo* info) { return info && info->magic == FILE_INFO_MAGIC; }

}  // namespace

int openCompressedFile(CompressedFileInfo** info, FILE* file) {
  *info = nullptr;
  uint8_t* header = nullptr;
  HeaderFields fields;
  uint64_t fileSize = 0;
  CompressedFileInfo* made = nullptr;
  int error = readHeader(file, &header, &fields, &fileSize);
  if (!error)
    error = unpackHeader(header, fields, fileSize, &made);
  std::free(header);
  if (error) {
    freeCompressedFileInfo(made);
    return error;
  }
  *info = made;
  return 0;
}

void freeCompressedFileInfo(CompressedFileInfo* info) {
  if (!info)
    return;
  delete[] info->blockOffsets;
  delete info;
}

int newDecodeState(DecodeState** state, uint32_t blockSize) {
  *state = nullptr;
  if (blockSize != TB_BLOCK_SIZE)
    return decodeError(PLACE_STATE_SIZE, TB_ERROR_ARGUMENT);
  DecodeState* made = new (std::nothrow) DecodeState;
  if (!made)
    return decodeError(PLACE_STATE_MEMORY, TB_ERROR_MEMORY);
  initDecodeState(made, blockSize, nullptr);
  *state = made;
  return 0;
}

void freeDecodeState(DecodeState* state) { delete state; }

int initDecodeState(DecodeState* state, uint32_t blockSize, uint8_t* output) {
  if (blockSize > sizeof state->input)
    return decodeError(PLACE_STATE_SIZE, TB_ERROR_ARGUMENT);
  state->output = output;
  state->blockSize = blockSize;
  state->produced = -1;
  state->blockLength = -1;
  state->blockNumber = -1;
  state->compressedLength = -1;
  state->bitPos = 0;
  state->matchSource = 0;
  state->matchLeft = 0;
  state->magic = DECODE_STATE_MAGIC;
  return 0;
}

int readBlock(DecodeState* state, const CompressedFileInfo* info, FILE* file, uint32_t block) {
  if (!isReadyState(state) || !isCompleteInfo(info) || !state->output)
    return decodeError(PLACE_STATE_NOT_READY, TB_ERROR_ARGUMENT);
  if (block >= info->blockCount)
    return decodeError(PLACE_BLOCK_RANGE, TB_ERROR_ARGUMENT);
  uint32_t length = blockLength(*info, block);
  if (length > state->blockSize)
    return decodeError(PLACE_BLOCK_TOO_LARGE, TB_ERROR_ARGUMENT);
  uint32_t compressed = info->blockOffsets[block + 1] - info->blockOffsets[block];
  if (compressed > sizeof state->input)
    return decodeError(PLACE_COMPRESSED_TOO_LARGE, TB_ERROR_BROKEN);

  state->blockNumber = -1;   // until the read succeeds
  if (!seekFile(file, info->blockOffsets[block]))
    return decodeError(PLACE_BLOCK_SEEK, TB_ERROR_READ);
  if (std::fread(state->input, 1, compressed, file) != compressed)
    return decodeError(PLACE_BLOCK_READ, TB_ERROR_READ);

  state->blockNumber = int32_t(block);
  state->blockLength = int32_t(length);
  state->compressedLength = int32_t(compressed);
  state->bitPos = 0;
  state->matchSource = 0;
  state->matchLeft = 0;
  if (compressed == length) {
    std::memcpy(state->output, state->input, length);   // stored as is
    state->produced = int32_t(length);
  } else {
    state->produced = 0;
  }
  return 0;
}

int decodeBlock(DecodeState* state, const CompressedFileInfo* info, int length) {
  if (!isReadyState(state) || !isCompleteInfo(info) || state->blockNumber < 0)
    return decodeError(PLACE_STATE_NOT_READY, TB_ERROR_ARGUMENT);
  if (length < 1 || length > state->blockLength)
    return decodeError(PLACE_DECODE_LENGTH, TB_ERROR_ARGUMENT);
  if (state->produced >= length)
    return 0;
  return decodeBlockData(state, info, length);
}

int decodeBlockData(DecodeState* state, const CompressedFileInfo* info, int length) {
  BitReader reader{state->input, uint64_t(state->compressedLength), state->bitPos};
  uint8_t* output = state->output;
  int produced = state->produced;
  int source = state->matchSource;
  int matchLeft = state->matchLeft;
  int error = 0;

  while (produced < length) {
    if (matchLeft > 0) {
      // Byte by byte and in order: a match closer than its length repeats
      // the bytes it has just written. A match may run past the requested
      // end; its rest waits for a later call.
      int count = matchLeft < length - produced ? matchLeft : length - produced;
      for (int i = 0; i < count; i++)
        output[produced++] = output[source++];
      matchLeft -= count;
      continue;
    }
    int symbol = decodeSymbol(reader, info->decodeTable, FILE_CODE_FIRST_BITS);
    if (symbol < MATCH_SYMBOL_BASE) {
      if (isPastEnd(reader)) {
        error = decodeError(PLACE_STREAM_PAST_END, TB_ERROR_BROKEN);
        break;
      }
      output[produced++] = uint8_t(symbol);
      continue;
    }
    int slot = (symbol - MATCH_SYMBOL_BASE) / LENGTH_CODES_PER_SLOT;
    int lengthCode = (symbol - MATCH_SYMBOL_BASE) % LENGTH_CODES_PER_SLOT;
    int matchLength = lengthCode + 1;
    if (lengthCode > LONGEST_PLAIN_LENGTH_CODE) {
      int extraBits = lengthCode - LONGEST_PLAIN_LENGTH_CODE;
      matchLength = (1 << extraBits) + int(readBits(reader, extraBits)) + LONGEST_PLAIN_LENGTH_CODE;
    }
    if (isPastEnd(reader)) {
      error = decodeError(PLACE_STREAM_PAST_END, TB_ERROR_BROKEN);
      break;
    }
    int distance = info->distances[slot];
    if (distance < 1 || distance > produced) {
      error = decodeError(PLACE_MATCH_BEFORE_START, TB_ERROR_BROKEN);
      break;
    }
    source = produced - distance;
    matchLeft = matchLength;
  }

  if (error)
    state->blockNumber = -1;   // nothing more to decode from a damaged block
  state->produced = produced;
  state->bitPos = reader.bitPos;
  state->matchSource = source;
  state->matchLeft = matchLeft;
  return error;
}

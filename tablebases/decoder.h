#pragma once
// Compressed table files: the header of a file, and the decoding of its
// blocks. A file is cut into blocks of 2^B uncompressed bytes, each compressed
// on its own (LZ77 matches at 24 fixed distances, under one Huffman code for
// the whole file), so any block decodes without the others.
//
// Layout (numbers big-endian, bit fields most significant bit first):
//   0   64 bytes  COMPRESSED_FILE_BANNER
//   64  4         header size H, banner and trailing checksum included
//   68  2         not used
//   70  1         B: width of the packed values, log2 of the block size
//   71  1         24, the number of match distances
//   72  4         N, the number of blocks
//   76  4         COMPRESSED_FILE_FORMAT
//   80  8N        not used
//   then          N + 25 values of B bits: each block's compressed length,
//                 the last block's uncompressed length (0 stands for 2^B in
//                 both), the 24 match distances
//   next byte     the code lengths of the file's code, up to H - 4
//   H - 4  4      computeCrc of bytes 0 .. H - 5
//   H             the compressed blocks, back to back
// A block whose compressed length equals its uncompressed length is stored as is.
#include <cstdint>
#include <cstdio>

#include "tablebases/huffman.h"

constexpr int COMPRESSED_FILE_BANNER_SIZE = 64;
// Every compressed table file begins with these bytes: the compressing tool's
// line, CR, LF and four zero bytes.
inline constexpr char COMPRESSED_FILE_BANNER[COMPRESSED_FILE_BANNER_SIZE + 1] =
    "Compressed by DATACOMP v 1.0 (c) 1991--1998 Andrew Kadatch\r\n\0\0\0\0";
constexpr uint32_t COMPRESSED_FILE_FORMAT = 0x004001F5;
constexpr int MATCH_DISTANCES = 24;
constexpr int MAX_BLOCK_BITS = 16;

constexpr int TB_BLOCK_BITS = 13;
constexpr int TB_BLOCK_SIZE = 1 << TB_BLOCK_BITS;   // bytes of a block, the only size the engine reads

constexpr uint32_t FILE_INFO_MAGIC = 0x5ABC947F;
constexpr uint32_t DECODE_STATE_MAGIC = 0x79A3F29D;

// What decoding one compressed file needs. Read-only once made, so all
// threads share it. Made by openCompressedFile, freed by freeCompressedFileInfo.
struct CompressedFileInfo {
  int16_t decodeTable[FILE_DECODE_TABLE_SIZE];   // see buildDecodeTable
  int32_t distances[MATCH_DISTANCES];            // back-reference of each distance slot
  int32_t blockBits;                             // B
  uint32_t blockSize;                            // 2^B
  uint32_t lastBlockLength;                      // uncompressed bytes of the last block, 1..2^B
  uint32_t blockCount;                           // N, at least 1
  uint32_t magic;                                // FILE_INFO_MAGIC once complete
  uint32_t* blockOffsets;                        // N + 1: each block's start, then the end of the data
};

// Reads and checks the header of a compressed file open for binary reading.
// Returns 0 with *info set to a new record owned by the caller, or an error
// code with *info null: class 2 when the file is too short or its banner
// differs, 6 when a field, the checksum or the code is broken or the blocks do
// not fit the file, 5 when memory runs out. Leaves the file position anywhere.
int openCompressedFile(CompressedFileInfo** info, FILE* file);
void freeCompressedFileInfo(CompressedFileInfo* info);   // null is fine

// Uncompressed bytes of block `block` (< blockCount).
inline uint32_t blockLength(const CompressedFileInfo& info, uint32_t block) {
  return block + 1 == info.blockCount ? info.lastBlockLength : info.blockSize;
}

// The decoder of one block, reused from block to block. One thread uses a
// state at a time; the pool (tablebases/blockread.h) hands them out.
struct DecodeState {
  uint8_t* output;            // the caller's buffer of blockLength bytes at least
  int32_t produced;           // bytes in output, -1 before a block is read
  int32_t blockLength;        // uncompressed bytes of the current block
  int32_t blockNumber;        // -1: none read
  int32_t compressedLength;   // bytes in input
  uint32_t blockSize;         // the largest block it takes (its input's size)
  uint64_t bitPos;            // bits of input consumed
  int32_t matchSource;        // output position the pending match copies from
  int32_t matchLeft;          // bytes of that match still to copy
  uint32_t magic;             // DECODE_STATE_MAGIC once initialised
  uint8_t input[TB_BLOCK_SIZE];
};

// Allocates a state for blocks of `blockSize` (TB_BLOCK_SIZE) bytes. Returns
// 0 with *state set, class 5 without memory, 7 for another size.
int newDecodeState(DecodeState** state, uint32_t blockSize);
void freeDecodeState(DecodeState* state);   // null is fine
// Readies a state for a new block that decodes into `output`. Returns 0, or
// class 7 when blockSize exceeds what the state holds.
int initDecodeState(DecodeState* state, uint32_t blockSize, uint8_t* output);

// Reads the compressed bytes of block `block` into the state's input; a stored
// block goes straight to the output. The caller holds the file's lock.
// Returns 0, class 7 for a state not initialised, a block out of range or a
// block larger than the state, class 6 for a compressed length the state
// cannot hold, class 2 when the seek or read fails.
int readBlock(DecodeState* state, const CompressedFileInfo* info, FILE* file, uint32_t block);
// Decodes the block read last until `length` (1..its length) bytes are in the
// output; a later call with a larger length resumes where this one stopped.
// Returns 0, class 7 for a bad state or length, class 6 for a damaged block (a
// match reaching before the block's start, a stream that ends too soon).
int decodeBlock(DecodeState* state, const CompressedFileInfo* info, int length);
// The decoding loop of decodeBlock, without its argument checks.
int decodeBlockData(DecodeState* state, const CompressedFileInfo* info, int length);

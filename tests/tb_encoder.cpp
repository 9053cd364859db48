// A test-only writer of compressed table files.
#include "tests/tb_encoder.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <stdexcept>

namespace {

// Shorter matches are written as literals.
constexpr int MIN_MATCH = 3;
// This is the longest code length allowed; huffmanLengths throws past it.
constexpr int MAX_LENGTH = 31;
// Only the first 60 bytes go into the file, and the reader checks them.
const char BANNER[] = "Compressed by DATACOMP v 1.0 (c) 1991--1998 Andrew Kadatch\r\n";

// A prefix code: its lengths, the canonical code of each symbol, and whether a
// single symbol (written with no bits) makes it up.
struct Code {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  // A lone code writes no bits for its one symbol.
  bool lone = false;
};

// Huffman lengths for the given weights (0 = unused symbol).
std::vector<uint8_t> huffmanLengths(const std::vector<uint64_t>& weights) {
  // Leaves are numbered in symbol order. Ties in the min-heap break by node number, so the same
  // weights always give the same lengths.
  const int n = int(weights.size());
  std::vector<uint8_t> lengths(n, 0);
  std::vector<int> parent;
  using Item = std::pair<uint64_t, int>;   // weight, node
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  std::vector<int> leafNode(n, -1);
  for (int symbol = 0; symbol < n; symbol++)
    if (weights[symbol]) {
      leafNode[symbol] = int(parent.size());
      parent.push_back(-1);
      queue.push({weights[symbol], leafNode[symbol]});
    }
  // A single leaf would have depth 0. It gets length 1 so makeCode marks the code as lone. With no
  // used symbols the queue is empty and every length stays 0.
  if (queue.size() == 1) {
    for (int symbol = 0; symbol < n; symbol++)
      if (weights[symbol]) lengths[symbol] = 1;
    return lengths;
  }
  // For example, weights {1, 1, 2} join symbols 0 and 1 into a node of weight 2, then join that
  // node with symbol 2. The lengths come out as 2, 2 and 1.
  while (queue.size() > 1) {
    Item a = queue.top();
    queue.pop();
    Item b = queue.top();
    queue.pop();
    int joined = int(parent.size());
    parent.push_back(-1);
    parent[a.second] = parent[b.second] = joined;
    queue.push({a.first + b.first, joined});
  }
  for (int symbol = 0; symbol < n; symbol++) {
    if (leafNode[symbol] < 0) continue;
    int depth = 0;
    // A symbol's length is the number of parent links from its leaf to the root.
    for (int node = leafNode[symbol]; parent[node] >= 0; node = parent[node]) depth++;
    if (depth > MAX_LENGTH) throw std::runtime_error("code longer than 31 bits");
    lengths[symbol] = uint8_t(depth);
  }
  return lengths;
}

Code makeCode(const std::vector<uint8_t>& lengths) {
  Code code{lengths, std::vector<uint32_t>(lengths.size(), 0), false};
  int used = 0;
  uint32_t perLength[MAX_LENGTH + 2] = {};
  for (uint8_t length : lengths)
    if (length) used++, perLength[length]++;
  code.lone = used == 1;
  uint32_t next[MAX_LENGTH + 2] = {};
  uint32_t value = 0;
  // Canonical codes go by length, then by symbol. The first code of each length is the previous
  // length's first code plus its count, shifted left. For lengths {2, 1, 2}, symbol 1 gets 0 and
  // symbols 0 and 2 get 10 and 11.
  for (int length = 1; length <= MAX_LENGTH; length++) {
    value = (value + perLength[length - 1]) << 1;
    next[length] = value;
  }
  for (size_t symbol = 0; symbol < lengths.size(); symbol++)
    if (lengths[symbol]) code.codes[symbol] = next[lengths[symbol]]++;
  return code;
}

void writeSymbol(TbBitWriter& out, const Code& code, int symbol) {
  if (!code.lengths.at(symbol)) throw std::runtime_error("symbol without a code");
  if (!code.lone) out.write(code.codes[symbol], code.lengths[symbol]);
}

// Returns 0 for both 0 and 1.
int floorLog2(uint64_t value) {
  int k = 0;
  while (value >> (k + 1)) k++;
  return k;
}

// The symbol of a token and its extra bits (value, count).
int tokenSymbol(const TbToken& token, uint32_t* extra, int* extraBits) {
  *extraBits = 0;
  // extra is set only when there are extra bits, so callers that write it start it at 0.
  if (!token.isMatch) return token.literal;
  int lengthCode = token.length - 1;
  // Lengths 3..15 use length codes 2..14 with no extra bits. Longer lengths use 14 + k with k
  // extra bits. For example, length 17 gives 17 - 14 = 3, so k = 1, code 15 and extra 1.
  if (token.length > 15) {
    int k = floorLog2(uint64_t(token.length) - 14);
    lengthCode = 14 + k;
    *extra = uint32_t(token.length - 14 - (1 << k));
    *extraBits = k;
  }
  // Each slot owns 32 symbols after the 256 literals.
  return 256 + 32 * token.slot + lengthCode;
}

std::vector<TbToken> parseBlock(const uint8_t* data, int length, const TbEncodeOptions& options) {
  std::vector<TbToken> tokens;
  // The parse is greedy. At each position every slot is tried whose distance fits inside the bytes
  // already in this block, and the longest match wins, with the earlier slot winning ties.
  for (int position = 0; position < length;) {
    int best = 0, bestSlot = -1;
    for (int slot = 0; options.useMatches && slot < 24; slot++) {
      int distance = options.distances[slot];
      if (distance < 1 || distance > position) continue;
      int matched = 0;
      // The match can run past the current position, which copies bytes it has just produced. For
      // example, "xyzxyzxyz" matches 6 bytes at distance 3 from position 3.
      while (position + matched < length && data[position + matched] == data[position + matched - distance])
        matched++;
      if (matched > best) best = matched, bestSlot = slot;
    }
    if (best >= MIN_MATCH) {
      tokens.push_back({true, 0, bestSlot, best});
      position += best;
    } else {
      tokens.push_back({false, data[position], 0, 1});
      position++;
    }
  }
  return tokens;
}

// The count of a run of code lengths as a symbol of the repeat code and its extra bits.
int repeatSymbol(uint64_t count, uint32_t* extra, int* extraBits) {
  *extraBits = 0;
  // Counts 2..33 map to symbols 0..31 with no extra bits. For 1019, 1019 - 33 = 986 gives k = 9,
  // symbol 41 and extra 474.
  if (count <= 33) return int(count - 2);
  int k = floorLog2(count - 33);
  *extra = uint32_t(count - 33 - (uint64_t(1) << k));
  *extraBits = k;
  return 32 + k;
}

void writeCodeLengths(TbBitWriter& out, const TbCodeLengths& lengths) {
  // A list of only zeros is written as the single bit 1.
  if (std::all_of(lengths.begin(), lengths.end(), [](uint8_t l) { return l == 0; })) {
    out.write(1, 1);
    return;
  }
  out.write(0, 1);
  struct Run { int symbol; uint64_t count; };   // count 0: a single length
  std::vector<Run> runs;
  for (size_t i = 0; i < lengths.size();) {
    size_t end = i;
    while (end < lengths.size() && lengths[end] == lengths[i]) end++;
    // Two or more equal lengths become run symbol 32 + length with a count. A single length is its
    // own symbol. For 1, four 3s, then 1019 zeros, the runs are 1, 35 x 4 and 32 x 1019.
    if (end - i >= 2) runs.push_back({32 + lengths[i], end - i});
    else runs.push_back({lengths[i], 0});
    i = end;
  }
  std::vector<uint64_t> lengthWeights(64, 0), repeatWeights(64, 0);
  for (const Run& run : runs) {
    lengthWeights[run.symbol]++;
    uint32_t extra;
    int extraBits;
    if (run.count) repeatWeights[repeatSymbol(run.count, &extra, &extraBits)]++;
  }
  std::vector<uint8_t> runLengths = huffmanLengths(lengthWeights);
  std::vector<uint8_t> repeatLengths = huffmanLengths(repeatWeights);
  // The run code and the repeat code, 64 symbols each, go out as one 128-entry short list before
  // the runs.
  std::vector<uint8_t> both(runLengths);
  both.insert(both.end(), repeatLengths.begin(), repeatLengths.end());
  tbWriteShortLengthList(out, both);
  Code runCode = makeCode(runLengths), repeatCode = makeCode(repeatLengths);
  for (const Run& run : runs) {
    writeSymbol(out, runCode, run.symbol);
    if (!run.count) continue;
    uint32_t extra = 0;
    int extraBits;
    writeSymbol(out, repeatCode, repeatSymbol(run.count, &extra, &extraBits));
    out.write(extra, extraBits);
  }
}

void appendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// Assembles the file from each block's tokens, its stored bytes (empty: must
// be compressed) and its length.
TbEncoding encodeBlocks(const std::vector<std::vector<TbToken>>& tokens, const std::vector<std::vector<uint8_t>>& raw,
                        const std::vector<uint32_t>& lengths, const TbEncodeOptions& options) {
  // An empty token list means an empty file, which this writer refuses.
  const size_t blockCount = tokens.size();
  if (!blockCount) throw std::runtime_error("no blocks");
  auto isStored = [&](size_t block) {
    return std::find(options.storedBlocks.begin(), options.storedBlocks.end(), block) != options.storedBlocks.end();
  };

  TbEncoding result;
  // Stored blocks add no weight, since their bytes are copied rather than coded.
  std::vector<uint64_t> weights(TB_CODE_SYMBOLS, options.everySymbolCoded ? 1 : 0);
  for (size_t block = 0; block < blockCount; block++) {
    if (isStored(block)) continue;
    for (const TbToken& token : tokens[block]) {
      uint32_t extra;
      int extraBits;
      weights[tokenSymbol(token, &extra, &extraBits)]++;
      if (token.isMatch && options.distances[token.slot] < token.length) result.overlappingMatches++;
    }
  }
  std::vector<uint8_t> codeLengths = huffmanLengths(weights);
  std::copy(codeLengths.begin(), codeLengths.end(), result.codeLengths.begin());
  Code code = makeCode(codeLengths);

  std::vector<std::vector<uint8_t>> blockBytes(blockCount);
  for (size_t block = 0; block < blockCount; block++) {
    TbBitWriter stream;
    if (!isStored(block)) {
      for (const TbToken& token : tokens[block]) {
        uint32_t extra = 0;
        int extraBits;
        writeSymbol(stream, code, tokenSymbol(token, &extra, &extraBits));
        stream.write(extra, extraBits);
      }
      // Under a lone code a block can write no bits at all. It still gets one byte, so its
      // compressed length is never 0.
      if (stream.bytes.empty()) stream.bytes.push_back(0);
    }
    // A block keeps its compressed form only when that form is strictly shorter than the block.
    // Otherwise it is stored raw, so its compressed length equals its length. Token blocks have no
    // raw bytes, so such a block throws.
    if (!isStored(block) && stream.bytes.size() < lengths[block]) {
      blockBytes[block] = stream.bytes;
    } else {
      if (raw[block].size() != lengths[block]) throw std::runtime_error("block cannot be stored");
      blockBytes[block] = raw[block];
    }
  }

  std::vector<uint8_t>& file = result.file;
  file.assign(BANNER, BANNER + 60);
  file.resize(64, 0);
  // The header size is unknown until the code lengths are written; it is filled in before the
  // checksum is taken.
  appendBigEndian32(file, 0);   // header size, below
  file.push_back(0);
  file.push_back(0);
  // Block bits go at offset 70 and the distance count 24 at offset 71, followed by the block count
  // at 72 and the constant at 76.
  file.push_back(uint8_t(options.blockBits));
  file.push_back(24);
  appendBigEndian32(file, uint32_t(blockCount));
  appendBigEndian32(file, 0x004001F5);
  file.resize(file.size() + 8 * blockCount, 0);
  TbBitWriter packed;
  const uint32_t blockSize = 1u << options.blockBits;
  for (size_t block = 0; block < blockCount; block++)
    packed.write(blockBytes[block].size() % blockSize, options.blockBits);
  packed.write(lengths.back() % blockSize, options.blockBits);
  for (int32_t distance : options.distances) packed.write(uint32_t(distance), options.blockBits);
  file.insert(file.end(), packed.bytes.begin(), packed.bytes.end());
  TbBitWriter lengthStream;
  // The replaced lengths and dropped bytes damage only the code stream. The checksum below is
  // still computed over the damaged bytes.
  writeCodeLengths(lengthStream, options.replaceCodeLengths ? *options.replaceCodeLengths : result.codeLengths);
  lengthStream.bytes.resize(lengthStream.bytes.size() - options.dropCodeStreamBytes);
  file.insert(file.end(), lengthStream.bytes.begin(), lengthStream.bytes.end());
  // The header size includes the 4-byte checksum appended next. The size field must be written
  // first, because the checksum covers it.
  result.headerSize = uint32_t(file.size() + 4);
  putBigEndian32(file, 64, result.headerSize);
  appendBigEndian32(file, tbHeaderChecksum(file.data(), file.size()));

  for (const std::vector<uint8_t>& bytes : blockBytes) {
    // Offsets are absolute file positions. The final entry after the loop is the file's end.
    result.blockOffsets.push_back(uint32_t(file.size()));
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  result.blockOffsets.push_back(uint32_t(file.size()));
  return result;
}

}  // namespace

void TbBitWriter::write(uint64_t value, int count) {
  // Bits go most significant first, and a new zero byte is appended whenever the last one holds 8
  // bits. A count of 0 writes nothing.
  for (int bit = count - 1; bit >= 0; bit--) {
    if (bitsInLast == 8) {
      bytes.push_back(0);
      bitsInLast = 0;
    }
    if ((value >> bit) & 1) bytes.back() |= uint8_t(0x80 >> bitsInLast);
    bitsInLast++;
  }
}

void TbBitWriter::writeBits(const std::string& bits) {
  // Characters other than 0 and 1 are skipped, so tests can space out the fields.
  for (char c : bits)
    if (c == '0' || c == '1') write(c - '0', 1);
}

void tbWriteShortLengthList(TbBitWriter& out, const std::vector<uint8_t>& lengths) {
  uint8_t longest = *std::max_element(lengths.begin(), lengths.end());
  if (!longest) {
    out.write(1, 1);
    return;
  }
  out.write(0, 1);
  // The 5-bit width is the fewest bits that hold the longest length. For a longest length of 2 the
  // width is 2.
  int width = 1;
  while ((1 << width) <= longest) width++;
  out.write(width, 5);
  for (size_t i = 0; i < lengths.size();) {
    out.write(lengths[i], width);
    i++;
    // After each zero, 4 bits count up to 15 further zeros. For example, {1, 0, 0, 2, 2} writes "0
    // 00010 01 00 0001 10 10".
    if (lengths[i - 1] == 0) {
      size_t zeros = 0;
      while (zeros < 15 && i + zeros < lengths.size() && lengths[i + zeros] == 0) zeros++;
      out.write(zeros, 4);
      i += zeros;
    }
  }
}

TbEncoding encodeTableFile(const std::vector<uint8_t>& data, const TbEncodeOptions& options) {
  std::vector<std::vector<TbToken>> tokens;
  std::vector<std::vector<uint8_t>> raw;
  std::vector<uint32_t> lengths;
  const size_t blockSize = size_t(1) << options.blockBits;
  // Empty data makes no blocks, so encodeBlocks throws.
  for (size_t start = 0; start < data.size(); start += blockSize) {
    uint32_t length = uint32_t(std::min<size_t>(blockSize, data.size() - start));
    tokens.push_back(parseBlock(data.data() + start, int(length), options));
    raw.emplace_back(data.begin() + start, data.begin() + start + length);
    lengths.push_back(length);
  }
  return encodeBlocks(tokens, raw, lengths, options);
}

TbEncoding encodeTokenBlocks(const std::vector<std::vector<TbToken>>& blocks, const TbEncodeOptions& options) {
  std::vector<uint32_t> lengths;
  for (const std::vector<TbToken>& tokens : blocks) {
    uint32_t length = 0;
    // A block's length is its literals plus its match lengths. With no raw bytes, every block must
    // compress.
    for (const TbToken& token : tokens) length += token.isMatch ? token.length : 1;
    lengths.push_back(length);
  }
  return encodeBlocks(blocks, std::vector<std::vector<uint8_t>>(blocks.size()), lengths, options);
}

uint32_t tbHeaderChecksum(const uint8_t* bytes, size_t length) {
  // The checksum starts at 0, XORs the polynomial when the low bit is 0 rather than 1, and is not
  // inverted at the end. Empty input gives 0.
  uint32_t crc = 0;
  for (size_t i = 0; i < length; i++) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? crc >> 1 : (crc >> 1) ^ 0xEDB88320u;
  }
  return crc;
}

void putBigEndian32(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
  // at() throws when the offset runs past the file.
  for (int i = 0; i < 4; i++) file.at(offset + i) = uint8_t(value >> (24 - 8 * i));
}

void resealHeader(std::vector<uint8_t>& file) {
  // This reads the header size stored at offset 64 and recomputes the checksum over everything
  // before the header's last four bytes. After an edit, the decoder then gets past the checksum to
  // its later checks.
  uint32_t headerSize = uint32_t(file[64]) << 24 | uint32_t(file[65]) << 16 | uint32_t(file[66]) << 8 | file[67];
  putBigEndian32(file, headerSize - 4, tbHeaderChecksum(file.data(), headerSize - 4));
}

TbFile tbTempFile(const std::vector<uint8_t>& bytes) {
  TbFile file(std::tmpfile(), &std::fclose);
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    throw std::runtime_error("cannot write a temporary file");
  // tmpfile deletes the file when it is closed. Rewinding makes reads start at byte 0.
  std::rewind(file.get());
  return file;
}

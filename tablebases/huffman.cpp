// Huffman codes of compressed table files: canonical codes from their lengths,
// the two-level decoding table, and the stream of code lengths in a header.
#include "tablebases/huffman.h"

#include <cstring>

namespace {

// Places of the errors reported here.
enum {
  PLACE_TABLE_TOO_SMALL = 1,
  PLACE_LENGTH_TOO_LONG,
  PLACE_LONE_CODE_NOT_ONE_BIT,
  PLACE_CODE_INCOMPLETE,
  PLACE_NODES_OVERFLOW,
  PLACE_TABLE_HOLE,
  PLACE_LENGTHS_COUNT,
  PLACE_LENGTHS_PAST_END,
  PLACE_LENGTH_VALUE,
  PLACE_ZERO_RUN_TOO_LONG,
  PLACE_REPEAT_TOO_LONG,
};

constexpr int16_t UNSET_ENTRY = INT16_MIN;   // never a symbol entry nor a node index

// The two codes that carry the lengths of the file's code: 64 symbols each,
// decoded through 8 first-level bits.
constexpr int RUN_CODE_SYMBOLS = 64;
constexpr int RUN_CODE_FIRST_BITS = 8;
constexpr int RUN_DECODE_TABLE_SIZE = (1 << RUN_CODE_FIRST_BITS) + 2 * RUN_CODE_SYMBOLS;
constexpr int SHORT_LENGTH_LIST = 2 * RUN_CODE_SYMBOLS;   // longer lists go through the two codes

// Lengths 0-31 stand for themselves; 32-63 repeat the length (symbol - 32).
constexpr int FIRST_REPEAT_SYMBOL = 32;
// Repeat counts: symbols 0-31 mean count - 2; 32-63 carry k extra bits x for
// 2^k + x + 33 repetitions.
constexpr int SHORT_REPEAT_BASE = 2;
constexpr int LONG_REPEAT_BASE = 33;

// Whether a code with these numbers of codes per length covers every bit
// string exactly once (its Kraft sum is 1). Summed from the longest length
// down, two codes of one length make one of the next shorter length.
bool isCompleteCode(const uint32_t* codesOfLength) {
  uint64_t sum = 0;
  for (int length = MAX_CODE_LENGTH; length >= 1; length--) {
    sum += codesOfLength[length];
    if (sum & 1)
      return false;
    sum >>= 1;
  }
  return sum == 1;
}

// Gives `symbol` its code `code` of `length` bits beyond the first level:
// walks (and adds) the node pairs below the first-level entry of its prefix.
bool placeLongCode(int16_t* table, int capacity, int* nextPair, int symbol, uint32_t code, int length,
                   int firstBits) {
  int16_t* slot = &table[code >> (length - firstBits)];
  for (int bit = length - firstBits - 1; bit >= 0; bit--) {
    if (*slot == UNSET_ENTRY) {
      if (*nextPair + 2 > capacity)
        return false;
      *slot = int16_t(-*nextPair);
      table[*nextPair] = table[*nextPair + 1] = UNSET_ENTRY;
      *nextPair += 2;
    }
    if (*slot >= 0)
      return false;   // a leaf on the way: cannot happen for a complete canonical code
    slot = &table[-*slot + ((code >> bit) & 1)];
  }
  if (*slot != UNSET_ENTRY)
    return false;
  *slot = int16_t(symbol);
  return true;
}

void fillFirstLevel(int16_t* table, int firstBits, int16_t entry) {
  for (int i = 0; i < (1 << firstBits); i++)
    table[i] = entry;
}

}  // namespace

int buildDecodeTable(int16_t* table, int capacity, const uint8_t* lengths, int symbolCount, int firstBits) {
  const int firstSize = 1 << firstBits;
  if (capacity < firstSize || capacity > INT16_MAX || symbolCount > FILE_CODE_SYMBOLS)
    return decodeError(PLACE_TABLE_TOO_SMALL, TB_ERROR_ARGUMENT);

  uint32_t codesOfLength[MAX_CODE_LENGTH + 1] = {};
  int used = 0, loneSymbol = 0;
  for (int symbol = 0; symbol < symbolCount; symbol++) {
    if (lengths[symbol] > MAX_CODE_LENGTH)
      return decodeError(PLACE_LENGTH_TOO_LONG, TB_ERROR_BROKEN);
    if (lengths[symbol]) {
      codesOfLength[lengths[symbol]]++;
      used++;
      loneSymbol = symbol;
    }
  }
  if (used == 0) {
    fillFirstLevel(table, firstBits, 0);
    return 0;
  }
  if (used == 1) {
    if (lengths[loneSymbol] != 1)
      return decodeError(PLACE_LONE_CODE_NOT_ONE_BIT, TB_ERROR_BROKEN);
    fillFirstLevel(table, firstBits, int16_t(loneSymbol * 32));   // length 0: no bit is read
    return 0;
  }
  if (!isCompleteCode(codesOfLength))
    return decodeError(PLACE_CODE_INCOMPLETE, TB_ERROR_BROKEN);

  // Canonical codes: by length, and by symbol within a length.
  uint32_t nextCode[MAX_CODE_LENGTH + 1] = {};
  uint32_t code = 0;
  for (int length = 1; length <= MAX_CODE_LENGTH; length++) {
    code = (code + codesOfLength[length - 1]) << 1;
    nextCode[length] = code;
  }

  fillFirstLevel(table, firstBits, UNSET_ENTRY);
  int nextPair = firstSize;
  for (int symbol = 0; symbol < symbolCount; symbol++) {
    int length = lengths[symbol];
    if (!length)
      continue;
    uint32_t symbolCode = nextCode[length]++;
    if (length <= firstBits) {
      int spread = firstBits - length;
      for (uint32_t i = symbolCode << spread; i < (symbolCode + 1) << spread; i++)
        table[i] = int16_t(symbol * 32 + length);
    } else if (!placeLongCode(table, capacity, &nextPair, symbol, symbolCode, length, firstBits)) {
      return decodeError(PLACE_NODES_OVERFLOW, TB_ERROR_BROKEN);
    }
  }
  // A complete code leaves no hole; a lookup must never meet one.
  for (int i = 0; i < nextPair; i++)
    if (table[i] == UNSET_ENTRY)
      return decodeError(PLACE_TABLE_HOLE, TB_ERROR_BROKEN);
  return 0;
}

int readCodeLengths(BitReader& reader, int count, uint8_t* lengths) {
  if (count < 1 || count > FILE_CODE_SYMBOLS)
    return decodeError(PLACE_LENGTHS_COUNT, TB_ERROR_ARGUMENT);
  const int pastEnd = decodeError(PLACE_LENGTHS_PAST_END, TB_ERROR_BROKEN);

  if (readBits(reader, 1)) {
    std::memset(lengths, 0, count);
    return isPastEnd(reader) ? pastEnd : 0;
  }

  if (count <= SHORT_LENGTH_LIST) {
    // Each length in a fixed width; a 0 is followed by 4 bits of further zeros.
    int width = int(readBits(reader, 5));
    for (int i = 0; i < count;) {
      uint32_t length = readBits(reader, width);
      if (isPastEnd(reader))
        return pastEnd;
      if (length > MAX_CODE_LENGTH)
        return decodeError(PLACE_LENGTH_VALUE, TB_ERROR_BROKEN);
      lengths[i++] = uint8_t(length);
      if (length == 0) {
        int zeros = int(readBits(reader, 4));
        if (isPastEnd(reader))
          return pastEnd;
        if (zeros > count - i)
          return decodeError(PLACE_ZERO_RUN_TOO_LONG, TB_ERROR_BROKEN);
        std::memset(lengths + i, 0, zeros);
        i += zeros;
      }
    }
    return 0;
  }

  // A long list: the lengths of two small codes come first, one for lengths
  // and runs, one for the run counts.
  uint8_t runCodeLengths[SHORT_LENGTH_LIST];
  if (int error = readCodeLengths(reader, SHORT_LENGTH_LIST, runCodeLengths))
    return error;
  int16_t lengthTable[RUN_DECODE_TABLE_SIZE], repeatTable[RUN_DECODE_TABLE_SIZE];
  if (int error = buildDecodeTable(lengthTable, RUN_DECODE_TABLE_SIZE, runCodeLengths, RUN_CODE_SYMBOLS,
                                   RUN_CODE_FIRST_BITS))
    return error;
  if (int error = buildDecodeTable(repeatTable, RUN_DECODE_TABLE_SIZE, runCodeLengths + RUN_CODE_SYMBOLS,
                                   RUN_CODE_SYMBOLS, RUN_CODE_FIRST_BITS))
    return error;

  for (int i = 0; i < count;) {
    int symbol = decodeSymbol(reader, lengthTable, RUN_CODE_FIRST_BITS);
    if (isPastEnd(reader))
      return pastEnd;
    if (symbol < FIRST_REPEAT_SYMBOL) {
      lengths[i++] = uint8_t(symbol);
      continue;
    }
    int repeatSymbol = decodeSymbol(reader, repeatTable, RUN_CODE_FIRST_BITS);
    uint64_t repeats;   // up to 2^31 + 2^31 + 32: no 32-bit type holds it
    if (repeatSymbol < FIRST_REPEAT_SYMBOL) {
      repeats = uint64_t(repeatSymbol) + SHORT_REPEAT_BASE;
    } else {
      int extraBits = repeatSymbol - FIRST_REPEAT_SYMBOL;
      repeats = (uint64_t(1) << extraBits) + readBits(reader, extraBits) + LONG_REPEAT_BASE;
    }
    if (isPastEnd(reader))
      return pastEnd;
    if (repeats > uint64_t(count - i))
      return decodeError(PLACE_REPEAT_TOO_LONG, TB_ERROR_BROKEN);
    std::memset(lengths + i, symbol - FIRST_REPEAT_SYMBOL, size_t(repeats));
    i += int(repeats);
  }
  return 0;
}

#pragma once
// The opening book file and its reader.
//
// A book stores no moves: it stores statistics of the positions that book
// moves lead to, keyed by the position's hash key. A file holds one to four
// sections back to back, each laid out like a whole one-section file: an
// index of BOOK_BUCKETS little-endian u32 list offsets (from the section
// start, BOOK_NO_LIST for an empty bucket), then the lists, each a u32 count
// followed by that many 16-byte records. The bucket is the low 15 bits of the
// key's low word, the record key its high word, so a book is valid only with
// the engine's own Zobrist keys.
//
// Sections: 0 the main book, 1 a second general one, 2 and 3 the engine's
// own moves when white or black is to move. Every lookup reads the bucket's
// list from the file; learning and the probe write records back in place.
#include <cstdint>
#include <cstdio>

constexpr int BOOK_SECTIONS = 4;
constexpr int BOOK_BUCKETS = 32768;
constexpr uint32_t BOOK_BUCKET_MASK = BOOK_BUCKETS - 1;
constexpr uint32_t BOOK_NO_LIST = 0xffffffff;                // index entry of an empty bucket
constexpr uint32_t BOOK_INDEX_BYTES = BOOK_BUCKETS * 4;      // one section's index in the file
constexpr int BOOK_RECORD_BYTES = 16;
constexpr int BOOK_LIST_LIMIT = 4096;                        // records of a list that are searched

constexpr uint8_t BOOK_FLAG_PREFERRED = 0x01;   // usable however rare; its priority counts
constexpr uint8_t BOOK_FLAG_DISABLED = 0x02;    // never chosen
constexpr int BOOK_SKIP_LIMIT = 255;

// One position reached by a book move; the file holds the fields in this
// order, little-endian, 16 bytes.
struct BookRecord {
  uint32_t key;              // high word of the position's hash key
  uint16_t frequency;        // games that played the move, stops at 65535
  uint16_t learnFrequency;   // learning updates, stops at 65535
  int16_t resultSum;         // +1 won, -1 lost per game, for the side that made the move
  int16_t priority;          // counts only with BOOK_FLAG_PREFERRED
  int16_t learnSum;          // +1 / -1 per learning update
  uint8_t skipCount;         // probes for which the move is still barred
  uint8_t flags;             // BOOK_FLAG_*
};
static_assert(sizeof(BookRecord) == BOOK_RECORD_BYTES, "a record buffer holds the records of one list");

inline uint32_t loadLe32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
inline void storeLe32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[i] = uint8_t(value >> (8 * i));
}
// The record's 16 file bytes, and back.
void encodeBookRecord(const BookRecord& record, uint8_t* bytes);
BookRecord decodeBookRecord(const uint8_t* bytes);

// The open book file, null when the engine has no book.
extern std::FILE* bookFile;

// Opens the file named by bookPath unless a book is open. A file that cannot
// be opened for updating is used read-only; a missing or unreadable one means
// no book, silently.
void openBook();
// Releases the sections and closes the file; nothing when no book is open.
void closeBook();
// 1 when section (0..3) of the open book was found and loaded.
int bookSectionLoaded(int section);
// Looks rootBlock's position up in a loaded section. Returns its record, valid
// until the section's next lookup, or null; offset (when given) receives the
// record's absolute file offset. Only the first BOOK_LIST_LIMIT records of a
// list are searched, the first equal key wins, and a list that cannot be read
// in full finds nothing.
BookRecord* findBookRecord(int section, uint64_t* offset);
// Section k (1..3) of a file of fileSize bytes: present when the file extends
// more than an index beyond the end of section k - 1's last list. Returns 1
// when present and loaded; 0 otherwise, with nothing allocated.
int loadBookSection(int section, int64_t fileSize);
// Write a whole record, or its skip count alone, at a record offset. Both
// return 1 when written, 0 on a write error or when the book is read-only.
int writeBookRecord(uint64_t offset, const BookRecord& record);
int writeBookSkipCount(uint64_t offset, uint8_t skipCount);

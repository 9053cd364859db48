// Reading one block of a table file, and the pool of decode states.
#include "tablebases/blockread.h"

#include <atomic>
#include <cstring>

#include "platform/file.h"

namespace {

// Places of the errors reported here.
enum {
  PLACE_STORED_SEEK = 65,
  PLACE_STORED_READ,
  PLACE_NO_FREE_STATE,
  PLACE_UNSUPPORTED_BLOCK_SIZE,
};

// Shared with the search threads: slots change only under decodeStateLock.
std::atomic<DecodeState*> decodeStates[DECODE_STATE_COUNT];

// Reads the stored bytes of block `block`; *got is how many there were.
int readStoredBytes(FILE* file, uint32_t block, uint8_t* buffer, size_t* got) {
  if (!seekFile(file, uint64_t(block) * TB_BLOCK_SIZE))
    return decodeError(PLACE_STORED_SEEK, TB_ERROR_READ);
  std::clearerr(file);
  *got = std::fread(buffer, 1, TB_BLOCK_SIZE, file);
  return std::ferror(file) ? decodeError(PLACE_STORED_READ, TB_ERROR_READ) : 0;
}

void fillUnknown(uint8_t* buffer, size_t from) {
  std::memset(buffer + from, TB_STORED_UNKNOWN, TB_BLOCK_SIZE - from);
}

}  // namespace

SpinLock decodeStateLock;
uint32_t decodeMemoryUsed = 0;

int createDecodeStates() {
  freeDecodeStates();
  for (auto& slot : decodeStates) {
    DecodeState* state;
    if (int error = newDecodeState(&state, TB_BLOCK_SIZE)) {
      freeDecodeStates();
      return error;
    }
    slot.store(state, std::memory_order_relaxed);
    decodeMemoryUsed += sizeof(DecodeState);
  }
  return 0;
}

void freeDecodeStates() {
  for (auto& slot : decodeStates)
    freeDecodeState(slot.exchange(nullptr, std::memory_order_relaxed));
  decodeMemoryUsed = 0;
  resetLock(decodeStateLock);
}

DecodeState* takeDecodeState() {
  DecodeState* state = nullptr;
  acquireLock(decodeStateLock);
  for (auto& slot : decodeStates)
    if ((state = slot.load(std::memory_order_relaxed))) {
      slot.store(nullptr, std::memory_order_relaxed);
      break;
    }
  releaseLock(decodeStateLock);
  return state;
}

void returnDecodeState(DecodeState* state) {
  acquireLock(decodeStateLock);
  for (auto& slot : decodeStates)
    if (!slot.load(std::memory_order_relaxed)) {
      slot.store(state, std::memory_order_relaxed);
      break;
    }
  releaseLock(decodeStateLock);
}

int readTableBlock(FILE* file, SpinLock& fileLock, const CompressedFileInfo* info, uint32_t block,
                   uint8_t* buffer) {
  if (!info) {
    size_t got = 0;
    int error = readStoredBytes(file, block, buffer, &got);
    releaseLock(fileLock);
    if (!error)
      fillUnknown(buffer, got);   // the file ends inside this block
    return error;
  }

  if (info->blockSize != TB_BLOCK_SIZE) {
    releaseLock(fileLock);
    return decodeError(PLACE_UNSUPPORTED_BLOCK_SIZE, TB_ERROR_ARGUMENT);
  }
  DecodeState* state = takeDecodeState();
  int error = state ? initDecodeState(state, TB_BLOCK_SIZE, buffer)
                    : decodeError(PLACE_NO_FREE_STATE, TB_ERROR_MEMORY);
  if (!error)
    error = readBlock(state, info, file, block);
  releaseLock(fileLock);   // decoding needs only the state's copy of the block

  if (!error)
    error = decodeBlock(state, info, state->blockLength);
  if (!error)
    fillUnknown(buffer, size_t(state->blockLength));
  if (state)
    returnDecodeState(state);
  return error;
}

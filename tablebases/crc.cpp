// The checksum of compressed table headers.
#include "tablebases/crc.h"

uint32_t computeCrc(const uint8_t* bytes, size_t length) {
  uint32_t crc = 0;
  for (size_t i = 0; i < length; i++)
    crc = crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

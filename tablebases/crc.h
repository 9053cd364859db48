#pragma once
// The checksum of compressed table headers. It differs from the usual CRC-32:
// the polynomial is applied when the bit shifted out is clear, and there is no
// initial or final inversion, so a standard CRC-32 never matches a stored one.
#include <array>
#include <cstddef>
#include <cstdint>

using CrcTable = std::array<uint32_t, 256>;

// The checksum of every byte value: eight shifts right, each followed by
// the XOR with 0xEDB88320 when the bit shifted out was 0.
constexpr CrcTable initCrcTable() {
  CrcTable table{};
  for (uint32_t value = 0; value < 256; value++) {
    uint32_t crc = value;
    for (int bit = 0; bit < 8; bit++)
      crc = (crc & 1) ? crc >> 1 : (crc >> 1) ^ 0xEDB88320u;
    table[value] = crc;
  }
  return table;
}

// Built at compile time, so threads never race to fill it.
inline constexpr CrcTable crcTable = initCrcTable();

// The checksum of `length` bytes, starting from 0.
uint32_t computeCrc(const uint8_t* bytes, size_t length);

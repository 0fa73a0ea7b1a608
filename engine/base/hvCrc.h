// The checksum of the engine's journals: CRC-32C (Castagnoli polynomial, reflected,
// initial and final value 0xFFFFFFFF), as iSCSI and ext4 use it. The processor's CRC
// instruction serves where it exists.
#pragma once

#include <cstddef>
#include <cstdint>

// The checksum of size bytes at data; crc continues an earlier result (0 to start).
uint32_t Crc32c(const void* data, size_t size, uint32_t crc = 0);
// The same checksum by table, a byte at a time, whatever the processor offers: the
// reference the fast one is held to.
uint32_t Crc32cPortable(const void* data, size_t size, uint32_t crc = 0);

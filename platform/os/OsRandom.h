// Bytes from the operating system's cryptographic random source.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills buffer with size bytes from the kernel's cryptographic generator (getrandom(2)),
// waiting for it to be seeded. False with errno set when the source fails.
bool OsRandomBytes(void* buffer, size_t size);

// A seed for a generator whose numbers only spread things out (pauses, temporary names,
// check letters): four bytes from the kernel's generator, without waiting for it; the
// clock and the process number when it has none to give. Cheaper than a
// std::random_device, whose every construction probes the processor.
uint32_t OsRandomSeed();

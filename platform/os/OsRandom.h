// Bytes from the operating system's cryptographic random source.
#pragma once

#include <cstddef>

// Fills buffer with size bytes from the kernel's cryptographic generator (getrandom(2)),
// waiting for it to be seeded. False with errno set when the source fails.
bool OsRandomBytes(void* buffer, size_t size);

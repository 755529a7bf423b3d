#pragma once

#include <QtGlobal>

// Pages of memory that hold nothing but zero bytes, given back to the system.
namespace MemoryPages {

// Gives back the whole pages of [data, data + bytes) that are resident and hold only zero bytes.
// The block reads the same afterwards: a private page given back comes back zero-filled when it
// is next touched, and a page of shared memory is cut from the shared object, which then reads
// zero too. Returns how many bytes were given back.
qsizetype releaseZeroPages(void *data, qsizetype bytes);

// How many bytes of the whole pages of [data, data + bytes) are resident now (all of them when
// the system cannot tell).
qsizetype residentBytes(const void *data, qsizetype bytes);

} // namespace MemoryPages

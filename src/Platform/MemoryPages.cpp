#include "Platform/MemoryPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Pages
{
    std::uintptr_t first = 0; // address of the first whole page
    size_t count = 0;
    size_t size = 0;
};

Pages wholePages(const void *data, qsizetype bytes)
{
    const auto pageSize = size_t(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t end = (begin + size_t(std::max<qsizetype>(bytes, 0))) / pageSize * pageSize;
    return {first, end > first ? (end - first) / pageSize : 0, pageSize};
}

std::vector<unsigned char> residency(const Pages &pages)
{
    std::vector<unsigned char> resident(pages.count, 0);
    if (pages.count && mincore(reinterpret_cast<void *>(pages.first), pages.count * pages.size, resident.data()) != 0)
        std::fill(resident.begin(), resident.end(), 1); // unknown: look at every page
    return resident;
}

bool allZero(const unsigned char *page, size_t size)
{
    return page[0] == 0 && std::memcmp(page, page + 1, size - 1) == 0;
}

void giveBack(std::uintptr_t from, size_t bytes)
{
    auto *start = reinterpret_cast<void *>(from);
    // Shared memory keeps its pages under madvise's DONTNEED; REMOVE frees them. Private memory
    // refuses REMOVE and is freed by DONTNEED.
    if (madvise(start, bytes, MADV_REMOVE) != 0)
        madvise(start, bytes, MADV_DONTNEED);
}

} // namespace

qsizetype MemoryPages::releaseZeroPages(void *data, qsizetype bytes)
{
    const Pages pages = wholePages(data, bytes);
    const std::vector<unsigned char> resident = residency(pages);
    qsizetype released = 0;
    size_t runStart = 0;
    size_t runLength = 0;
    const auto flush = [&] {
        if (runLength)
            giveBack(pages.first + runStart * pages.size, runLength * pages.size);
        released += qsizetype(runLength * pages.size);
        runLength = 0;
    };
    for (size_t i = 0; i < pages.count; ++i) {
        const auto *page = reinterpret_cast<const unsigned char *>(pages.first + i * pages.size);
        if ((resident[i] & 1) && allZero(page, pages.size)) {
            if (!runLength)
                runStart = i;
            ++runLength;
        } else {
            flush();
        }
    }
    flush();
    return released;
}

qsizetype MemoryPages::residentBytes(const void *data, qsizetype bytes)
{
    const Pages pages = wholePages(data, bytes);
    const std::vector<unsigned char> resident = residency(pages);
    return qsizetype(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }))
        * qsizetype(pages.size);
}

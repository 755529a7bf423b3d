#pragma once

#include <cstddef>

// Measures what the calling thread allocates on the heap (malloc and all that is built on it:
// operator new, Qt's containers and images, C libraries) while the meter lives: the most bytes
// held at once, counted from its start. Other threads' allocations are not counted. A program
// gets it by linking the object library NuvekAllocationMeter, which replaces the program's malloc
// (under AddressSanitizer, whose allocator must stay, it hooks that allocator instead). One meter
// a thread at a time.
class AllocationMeter
{
public:
    AllocationMeter();
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter &) = delete;
    AllocationMeter &operator=(const AllocationMeter &) = delete;

    // The most bytes held at once since the meter started.
    std::size_t peak() const;
};

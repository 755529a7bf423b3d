#pragma once

#include <cstdlib>
#include <memory>

// Owns a reply (or event) that libxcb allocated with malloc.
template<typename T>
struct XcbFreeDeleter
{
    void operator()(T *p) const { std::free(p); }
};
template<typename T>
using XcbReply = std::unique_ptr<T, XcbFreeDeleter<T>>;

#include "AllocationMeter.h"

#include <cerrno>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define NUVEK_METER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NUVEK_METER_HOOKS 1
#endif
#endif

namespace {

// Plain thread-locals: no constructor, so reading them inside malloc allocates nothing.
thread_local bool metering = false;
thread_local std::int64_t held = 0;
thread_local std::int64_t most = 0;

void allocated(std::size_t bytes)
{
    if (!metering)
        return;
    held += std::int64_t(bytes);
    if (held > most)
        most = held;
}

void released(std::size_t bytes)
{
    if (metering)
        held -= std::int64_t(bytes);
}

} // namespace

#ifdef NUVEK_METER_HOOKS

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, std::size_t),
                                              void (*free_hook)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *p);
}

namespace {

void mallocHook(const volatile void *, std::size_t size)
{
    allocated(size);
}

void freeHook(const volatile void *p)
{
    if (metering && p)
        released(__sanitizer_get_allocated_size(p));
}

void install()
{
    static const int installed = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
    (void)installed;
}

} // namespace

#else

#include <malloc.h>

// glibc's own allocator, which the functions below wrap; glibc and every library loaded with the
// program call these in place of its own.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *p);
}

namespace {

void *noted(void *p)
{
    if (p)
        allocated(malloc_usable_size(p));
    return p;
}

void forget(void *p)
{
    if (p)
        released(malloc_usable_size(p));
}

void install() {}

} // namespace

extern "C" {

void *malloc(std::size_t size)
{
    return noted(__libc_malloc(size));
}

void *calloc(std::size_t count, std::size_t size)
{
    return noted(__libc_calloc(count, size));
}

void *realloc(void *p, std::size_t size)
{
    const std::size_t before = p ? malloc_usable_size(p) : 0;
    void *moved = __libc_realloc(p, size);
    if (moved || size == 0) {
        released(before);
        noted(moved);
    }
    return moved;
}

void *memalign(std::size_t alignment, std::size_t size)
{
    return noted(__libc_memalign(alignment, size));
}

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **out, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(std::size_t size)
{
    return memalign(4096, size);
}

void free(void *p)
{
    forget(p);
    __libc_free(p);
}

} // extern "C"

#endif

AllocationMeter::AllocationMeter()
{
    install();
    held = 0;
    most = 0;
    metering = true;
}

AllocationMeter::~AllocationMeter()
{
    metering = false;
}

std::size_t AllocationMeter::peak() const
{
    return std::size_t(most);
}

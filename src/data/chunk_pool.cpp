#include "data/chunk_pool.h"

#include <new>
#include <vector>

namespace korva::data::chunks {

namespace {

// At most 32 MiB stay pooled; beyond that chunks go back to the allocator.
constexpr std::size_t kKept = 512;

struct Pool {
    std::vector<void *> free;
    ~Pool()
    {
        for (void *p : free) ::operator delete(p);
    }
};

Pool &pool()
{
    thread_local Pool p;
    return p;
}

}  // namespace

void *take()
{
    Pool &p = pool();
    if (!p.free.empty()) {
        void *c = p.free.back();
        p.free.pop_back();
        return c;
    }
    return ::operator new(kBytes);
}

void give(void *chunk)
{
    Pool &p = pool();
    if (p.free.size() < kKept)
        p.free.push_back(chunk);
    else
        ::operator delete(chunk);
}

}  // namespace korva::data::chunks

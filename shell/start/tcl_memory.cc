// tcl_memory.cc --
//
//	Tcl's and Tk's memory, taken from the C library's malloc instead of
//	Tcl's own thread allocator.
//
//	Tcl's allocator gives every block a 17-byte header and rounds it up to
//	a power of two: a line of the progress log (Tk's line record, its
//	pixel cache and one text segment of some 50 bytes) takes 224 bytes in
//	it, where malloc's 16-byte steps take 144. With a million files
//	listed, that is most of the program's memory. Tcl's allocator also
//	keeps what was freed for blocks of the same size; malloc reuses it for
//	any size.
//
//	The program defines every function of Tcl's tclThreadAlloc.o, so the
//	linker never takes that member of the static libtcl8.6.a. This file
//	is linked into the executable itself (not into a library), which puts
//	these definitions ahead of the archive.
//
//	Tcl_Obj records, Tcl's most frequent allocation, come from blocks
//	kept by each thread, without a header, as in Tcl's own allocator: a
//	thread's free records are the list of its AllocCache (Tcl's record,
//	kept under Tcl's thread key), which Tcl's own macros also take from
//	and give back to, linked through internalRep.twoPtrValue.ptr1.

#include <tclInt.h>

#include <cstdlib>
#include <mutex>

extern "C" {
char *TclpAlloc(unsigned int size);
void TclpFree(char *block);
char *TclpRealloc(char *block, unsigned int size);
}

namespace {

// How many records a thread takes from malloc at once.
constexpr int objects_a_block = 1000;

// The free records of threads that have ended, for the next thread that
// runs out (first_left, linked as in a cache), and their number.
std::mutex left_lock;
Tcl_Obj *first_left = nullptr;
int left_count = 0;

Tcl_Obj *&next_of(Tcl_Obj *record)
{
    return reinterpret_cast<Tcl_Obj *&>(record->internalRep.twoPtrValue.ptr1);
}

// thread_cache --
//	This thread's cache record, made at its first call.
AllocCache *thread_cache()
{
    auto *cache = static_cast<AllocCache *>(TclpGetAllocCache());
    if (cache == nullptr) {
        cache = static_cast<AllocCache *>(std::calloc(1, sizeof(AllocCache)));
        if (cache == nullptr) {
            Tcl_Panic("unable to allocate a thread's object cache");
        }
        cache->owner = Tcl_GetCurrentThread();
        TclpSetAllocCache(cache);
    }
    return cache;
}

// refill --
//	Gives an empty cache the records that ended threads left, or else a
//	new block of them; aborts as Tcl's allocator does when there is no
//	memory.
void refill(AllocCache *cache)
{
    {
        std::lock_guard<std::mutex> hold(left_lock);
        if (first_left != nullptr) {
            cache->firstObjPtr = first_left;
            cache->numObjects = left_count;
            first_left = nullptr;
            left_count = 0;
            return;
        }
    }
    auto *block = static_cast<Tcl_Obj *>(std::malloc(sizeof(Tcl_Obj) * objects_a_block));
    if (block == nullptr) {
        Tcl_Panic("unable to allocate %d new objects", objects_a_block);
    }
    for (int i = 0; i < objects_a_block; i++) {
        next_of(&block[i]) = i + 1 < objects_a_block ? &block[i + 1] : nullptr;
    }
    cache->firstObjPtr = block;
    cache->numObjects = objects_a_block;
}

// The main thread's cache exists before its interpreter is made, which
// keeps a pointer to it for Tcl's macros (Tcl's allocator makes it at
// the first allocation of any kind).
const bool main_thread_cache = thread_cache() != nullptr;

}  // namespace

char *TclpAlloc(unsigned int size)
{
    return static_cast<char *>(std::malloc(size));
}

void TclpFree(char *block)
{
    std::free(block);
}

char *TclpRealloc(char *block, unsigned int size)
{
    return static_cast<char *>(std::realloc(block, size));
}

Tcl_Obj *TclThreadAllocObj(void)
{
    AllocCache *cache = thread_cache();
    if (cache->numObjects == 0) {
        refill(cache);
    }
    Tcl_Obj *record = cache->firstObjPtr;
    cache->firstObjPtr = next_of(record);
    cache->numObjects--;
    return record;
}

void TclThreadFreeObj(Tcl_Obj *record)
{
    AllocCache *cache = thread_cache();
    next_of(record) = cache->firstObjPtr;
    cache->firstObjPtr = record;
    cache->numObjects++;
}

// TclFreeAllocCache --
//	Called as a thread ends, with its cache record: its free records go
//	to the next thread that runs out.
void TclFreeAllocCache(void *ended)
{
    auto *cache = static_cast<AllocCache *>(ended);
    if (cache->numObjects > 0) {
        Tcl_Obj *last = cache->firstObjPtr;
        while (next_of(last) != nullptr) {
            last = next_of(last);
        }
        std::lock_guard<std::mutex> hold(left_lock);
        next_of(last) = first_left;
        first_left = cache->firstObjPtr;
        left_count += cache->numObjects;
    }
    std::free(cache);
}

// Tcl's exit handlers call these to release its allocator's own state;
// this one has none beyond the caches.
void TclFinalizeThreadAlloc(void) {}
void TclFinalizeThreadAllocThread(void) {}

// Tcl_GetMemoryInfo --
//	Reports the buckets of Tcl's allocator; malloc has none to report.
void Tcl_GetMemoryInfo(Tcl_DString *) {}

// Contexts on POSIX: Boost.Context's fcontext switch over stacks of our own.
//
// Stacks. A stack is one anonymous mapping whose lowest page is made
// inaccessible (a guard): a body that runs past the end of its stack then
// crashes at the guard instead of writing over other memory. Each guard
// splits its mapping in two, and the system allows a process only
// vm.max_map_count mappings (65 530 by default), so guards are given while
// fewer than about half of that, less a reserve for the rest of the program,
// are live. Every stack beyond that limit comes from the heap, without a
// guard, with a canary instead: a pattern at its lowest bytes, and a check of
// the pattern and of the saved stack pointer at every switch away from it. A
// body that has overrun such a stack ends the program with a message and
// status 70 at its next switch.
//
// Sanitizers. AddressSanitizer and ThreadSanitizer must be told of every
// switch (the fcontext switch does not do that itself); the calls are made
// here around each jump.

#include "machine_context.h"

#include "../../fatal_error.h"

#include <boost/context/detail/fcontext.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define SIMULATION_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMULATION_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SIMULATION_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SIMULATION_THREAD_SANITIZER 1
#endif
#endif

#ifdef SIMULATION_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>

#include <pthread.h>
#endif
#ifdef SIMULATION_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace sim::platform::fibers {

namespace fc = boost::context::detail;

struct MachineContext {
    fc::fcontext_t saved = nullptr;
    // The mapping or heap block of the stack; none for a host.
    char* block = nullptr;
    std::size_t blockSize = 0;
    bool mapped = false;
    bool guarded = false;
    // The usable stack: [lowest, lowest + size).
    char* lowest = nullptr;
    std::size_t size = 0;
    ContextBody body = nullptr;
    void* argument = nullptr;
    // What the sanitizers need to follow the switches.
    const void* sanitizerBottom = nullptr;
    std::size_t sanitizerSize = 0;
    // A stack that the leak checker scans for pointers (it scans only the
    // stack that runs, and heap blocks).
    void* rootRegion = nullptr;
    std::size_t rootRegionSize = 0;
    void* fakeStack = nullptr;
    void* tsanFiber = nullptr;
};

namespace {

// The canary: the lowest bytes of an unguarded stack, and the room above them
// that the saved stack pointer must stay out of.
constexpr std::uint64_t canaryPattern = 0x5afe57ac6b0771edULL;
constexpr std::size_t canaryWords = 4;
constexpr std::size_t canaryRoom = 256;

// Mappings left to the rest of the program (its heap, its threads, the
// libraries) when the guard limit is derived from vm.max_map_count.
constexpr long mappingReserve = 8192;

thread_local MachineContext* runningContext = nullptr;
thread_local MachineContext* retiredContext = nullptr;
thread_local MachineContext* hostOfThisThread = nullptr;

std::atomic<long> guardedLive{0};
std::atomic<long> guardLimit{-1};

std::size_t pageSize()
{
    static const std::size_t size = [] {
        long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    return size;
}

long limitOfGuardedStacks()
{
    long limit = guardLimit.load(std::memory_order_relaxed);
    if (limit >= 0)
        return limit;
    long maxMapCount = 65530;
    std::ifstream file("/proc/sys/vm/max_map_count");
    long read = 0;
    if (file >> read && read > 0)
        maxMapCount = read;
    limit = maxMapCount > 2 * mappingReserve ? (maxMapCount - mappingReserve) / 2 : 0;
    guardLimit.store(limit, std::memory_order_relaxed);
    return limit;
}

std::size_t roundUpToPages(std::size_t bytes)
{
    std::size_t page = pageSize();
    return (bytes + page - 1) / page * page;
}

// Makes the leak checker look for pointers on a stack that is not running:
// a body parked on a fiber stack, or the host's stack while a fiber runs,
// may hold the only pointer to a block (exit() from a body ends the program
// there).
void scanForPointers(MachineContext& context, void* lowest, std::size_t size)
{
#ifdef SIMULATION_ADDRESS_SANITIZER
    __lsan_register_root_region(lowest, size);
    context.rootRegion = lowest;
    context.rootRegionSize = size;
#else
    (void)context;
    (void)lowest;
    (void)size;
#endif
}

void stopScanning(MachineContext& context)
{
#ifdef SIMULATION_ADDRESS_SANITIZER
    if (context.rootRegion != nullptr)
        __lsan_unregister_root_region(context.rootRegion, context.rootRegionSize);
#endif
    context.rootRegion = nullptr;
}

bool allocateGuarded(MachineContext& context, std::size_t size)
{
    if (guardedLive.fetch_add(1, std::memory_order_relaxed) >= limitOfGuardedStacks()) {
        guardedLive.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    std::size_t page = pageSize();
    std::size_t total = size + page;
    void* block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) {
        guardedLive.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    if (mprotect(block, page, PROT_NONE) != 0) {
        munmap(block, total);
        guardedLive.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    context.block = static_cast<char*>(block);
    context.blockSize = total;
    context.mapped = true;
    context.guarded = true;
    context.lowest = context.block + page;
    context.size = size;
    scanForPointers(context, context.lowest, size);
    return true;
}

bool allocateWithCanary(MachineContext& context, std::size_t size)
{
    void* block = std::malloc(size);
    if (block == nullptr)
        return false;
    context.block = static_cast<char*>(block);
    context.blockSize = size;
    context.lowest = context.block;
    context.size = size;
    auto* words = reinterpret_cast<std::uint64_t*>(context.lowest);
    for (std::size_t i = 0; i < canaryWords; ++i)
        words[i] = canaryPattern;
    return true;
}

void releaseStack(MachineContext& context)
{
    if (context.block == nullptr)
        return;
    stopScanning(context);
#ifdef SIMULATION_ADDRESS_SANITIZER
    // Frames left on a stack that is not unwound keep their poisoned
    // redzones; the memory must come back clean for its next user.
    __asan_unpoison_memory_region(context.block, context.blockSize);
#endif
    if (context.mapped) {
        munmap(context.block, context.blockSize);
        if (context.guarded)
            guardedLive.fetch_sub(1, std::memory_order_relaxed);
    } else {
        std::free(context.block);
    }
    context.block = nullptr;
}

[[noreturn]] void overrun(const MachineContext& context)
{
    char message[160];
    std::snprintf(message, sizeof message,
                  "a process body overran its fiber stack of %zu bytes "
                  "(ProcessThread::setStackSize gives more)",
                  context.size);
    detail::fatalError(message);
}

// Checks the canary of a context that has just switched away.
void checkStack(const MachineContext& context)
{
    if (context.guarded || context.block == nullptr)
        return;
    const auto* words = reinterpret_cast<const std::uint64_t*>(context.lowest);
    for (std::size_t i = 0; i < canaryWords; ++i) {
        if (words[i] != canaryPattern)
            overrun(context);
    }
    auto* stackPointer = static_cast<char*>(context.saved);
    if (stackPointer != nullptr && stackPointer < context.lowest + canaryRoom)
        overrun(context);
}

void startSwitch(MachineContext& from, MachineContext& to, bool fromEnds)
{
#ifdef SIMULATION_ADDRESS_SANITIZER
    __sanitizer_start_switch_fiber(fromEnds ? nullptr : &from.fakeStack, to.sanitizerBottom, to.sanitizerSize);
#else
    (void)from;
    (void)fromEnds;
#endif
#ifdef SIMULATION_THREAD_SANITIZER
    __tsan_switch_to_fiber(to.tsanFiber, 0);
#endif
    runningContext = &to;
}

// Run by a context each time it runs again: records where the context that
// switched to it stopped, checks that one's stack, and deletes it if it ended.
void finishSwitch(MachineContext& self, fc::transfer_t transfer)
{
    auto* previous = static_cast<MachineContext*>(transfer.data);
#ifdef SIMULATION_ADDRESS_SANITIZER
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(self.fakeStack, &bottom, &size);
    if (previous->block == nullptr) {
        previous->sanitizerBottom = bottom;
        previous->sanitizerSize = size;
    }
#else
    (void)self;
#endif
    previous->saved = transfer.fctx;
    if (retiredContext != nullptr) {
        MachineContext* retired = retiredContext;
        retiredContext = nullptr;
        deleteContext(retired);
        return;
    }
    checkStack(*previous);
}

void entry(fc::transfer_t transfer) noexcept
{
    MachineContext& self = *runningContext;
    finishSwitch(self, transfer);
    self.body(self.argument);
    // A body never returns (it retires its context instead).
    std::abort();
}

} // namespace

MachineContext& hostContext()
{
    if (hostOfThisThread == nullptr) {
        auto* host = new MachineContext;
#ifdef SIMULATION_THREAD_SANITIZER
        host->tsanFiber = __tsan_get_current_fiber();
#endif
#ifdef SIMULATION_ADDRESS_SANITIZER
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* lowest = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attributes, &lowest, &size) == 0)
                scanForPointers(*host, lowest, size);
            pthread_attr_destroy(&attributes);
        }
#endif
        hostOfThisThread = host;
        runningContext = host;
    }
    return *hostOfThisThread;
}

void releaseHostContext()
{
    if (hostOfThisThread != nullptr)
        stopScanning(*hostOfThisThread);
    delete hostOfThisThread;
    hostOfThisThread = nullptr;
    runningContext = nullptr;
}

MachineContext* createContext(std::size_t stackSize, ContextBody body, void* argument)
{
    // Beyond any stack the system could give (and beyond what the sanitizers'
    // allocator accepts without ending the program): refused at once.
    constexpr std::size_t largestStack = std::size_t{1} << 40;
    if (stackSize > largestStack)
        return nullptr;
    std::size_t size = roundUpToPages(stackSize < minimumStackSize() ? minimumStackSize() : stackSize);
    auto* context = new (std::nothrow) MachineContext;
    if (context == nullptr)
        return nullptr;
    if (!allocateGuarded(*context, size) && !allocateWithCanary(*context, size)) {
        delete context;
        return nullptr;
    }
    context->body = body;
    context->argument = argument;
    context->sanitizerBottom = context->lowest;
    context->sanitizerSize = context->size;
    context->saved = fc::make_fcontext(context->lowest + context->size, context->size, entry);
#ifdef SIMULATION_THREAD_SANITIZER
    context->tsanFiber = __tsan_create_fiber(0);
#endif
    return context;
}

void deleteContext(MachineContext* context)
{
    if (context == nullptr)
        return;
#ifdef SIMULATION_THREAD_SANITIZER
    if (context->tsanFiber != nullptr && context->block != nullptr)
        __tsan_destroy_fiber(context->tsanFiber);
#endif
    releaseStack(*context);
    delete context;
}

void switchContext(MachineContext& from, MachineContext& to)
{
    startSwitch(from, to, false);
    fc::transfer_t transfer = fc::jump_fcontext(to.saved, &from);
    finishSwitch(from, transfer);
}

void switchAndRetire(MachineContext& from, MachineContext& to)
{
    retiredContext = &from;
    startSwitch(from, to, true);
    fc::jump_fcontext(to.saved, &from);
    std::abort();
}

std::size_t stackSizeOf(const MachineContext& context)
{
    return context.size;
}

std::size_t defaultStackSize()
{
#if defined(SIMULATION_ADDRESS_SANITIZER) || defined(SIMULATION_THREAD_SANITIZER)
    // The sanitizers' instrumentation makes every frame several times larger.
    return std::size_t{256} * 1024;
#else
    return std::size_t{64} * 1024;
#endif
}

std::size_t minimumStackSize()
{
    return std::size_t{16} * 1024;
}

void runningStackForTesting(char*& lowest, std::size_t& size)
{
    lowest = runningContext == nullptr ? nullptr : runningContext->lowest;
    size = runningContext == nullptr ? 0 : runningContext->size;
}

void limitGuardedStacksForTesting(std::size_t count)
{
    guardLimit.store(static_cast<long>(count), std::memory_order_relaxed);
}

} // namespace sim::platform::fibers

// Contexts on POSIX: Boost.Context's fcontext switch over stacks of our own.
//
// Stacks come from slabs: one anonymous mapping cut into slots of one size. A
// slot is a region below its stack, then the stack itself in the slot's upper
// part. A slab of guarded stacks is reserved inaccessible and each stack in
// use is made accessible; a stack given back is mapped afresh, inaccessible
// and without memory. A slab of unguarded stacks is accessible from the start
// (so it stays one mapping, however many of its stacks are in use), and a
// stack given back only gives its pages back. A host thread keeps its own
// slabs.
//
// Overruns. Below a guarded stack the region stays inaccessible: a body that
// runs past the end of its stack faults there, and the fault handler below
// ends the program with a message and status 70 instead of a bare SIGSEGV.
// The region is far larger than a page (guardBytes), so that a large frame
// of code built without stack probing still lands in it; the library is
// built with -fstack-clash-protection, and so are models that use its CMake
// package or pkg-config flags: their large frames touch every page on the way
// down and so always meet the region. Each guard splits the slab's mapping,
// and the system allows a process only vm.max_map_count mappings (65 530 by
// default), so guards are given while fewer than about half of that, less a
// reserve for the rest of the program, are live. A stack beyond that limit has
// no guard: the region below it is accessible and left untouched (deadBytes),
// and a canary, the stack's lowest bytes, is checked at every switch away
// from it. The canary is left untouched too (it must still read 0), so that
// it costs the stack no memory: a page that is only read needs none. A frame
// that skips the canary still lands in the untouched region (a probed one
// always does), and the memory that it makes resident there is found when
// the body ends on the stack, or when the run ends (checkStacksOfThisThread):
// the program then ends with the same message. A stack from the heap (when no
// slab can be had) has a pattern as its canary instead. At every switch away
// from any stack the saved stack pointer must lie above its low end.
//
// Placement. The top of each stack is offset from its slot's top by a
// varying multiple of 64 bytes (its colour), so that the frames that every
// parked body keeps at its stack's top do not all map to the same cache sets.
//
// Sanitizers. AddressSanitizer and ThreadSanitizer must be told of every
// switch (the fcontext switch does not do that itself); the calls are made
// here around each jump.

#include "fiber_thread.h"
#include "machine_context.h"
#include "sanitizers.h"

#include "../../fatal_error.h"

#include <boost/context/detail/fcontext.hpp>

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>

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

thread_local constinit Stack* retiredStack = nullptr;

// Slots of one stack size and one kind (guarded or not).
struct Slab {
    char* base = nullptr;
    std::size_t slotBytes = 0;
    // Below each stack: the guard, or the untouched region of an unguarded stack.
    std::size_t belowBytes = 0;
    std::size_t stackBytes = 0;
    bool guarded = false;
    std::size_t slots = 0;
    std::size_t used = 0;
    // The colour of slot 0; slot k's follows from it.
    std::size_t firstColour = 0;
    Stack* stacks = nullptr;
    Stack* firstFree = nullptr;
    Slab* next = nullptr;
};

namespace {

// The canary: the lowest bytes of a stack, and the room above them that the
// saved stack pointer must stay out of. Untouched (0) on a slab's stack, the
// pattern on a heap stack.
constexpr std::uint64_t canaryPattern = 0x5afe57ac6b0771edULL;
constexpr std::size_t canaryWords = 4;
constexpr std::size_t canaryRoom = 256;

// Below a guarded stack; below an unguarded one.
constexpr std::size_t guardBytes = std::size_t{256} * 1024;
constexpr std::size_t deadBytes = std::size_t{64} * 1024;
// Guarded slots cost two mappings each anyway; an unguarded slab is one
// mapping, so it holds many.
constexpr std::size_t guardedSlotsPerSlab = 64;
constexpr std::size_t unguardedSlotsPerSlab = 1024;
// Colours: multiples of 64 bytes, up to 47, so that the frames at the top
// stay within the stack's top page.
constexpr std::size_t colourStep = 64;
constexpr std::size_t colours = 48;

// Mappings left to the rest of the program (its heap, its threads, the
// libraries) when the guard limit is derived from vm.max_map_count.
constexpr long mappingReserve = 8192;

thread_local constinit Slab* slabsOfThisThread = nullptr;
thread_local constinit std::size_t coloursHandedOut = 0;

// The host's record, and the pseudo-stack that the sanitizers learn the
// host's stack into.
struct Host {
    ContextRecord record;
    Stack stack;
    void* alternateStack = nullptr;
    std::size_t alternateStackSize = 0;
};
thread_local constinit Host* hostOfThisThread = nullptr;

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

std::size_t roundUpToPages(std::size_t bytes)
{
    std::size_t page = pageSize();
    return (bytes + page - 1) / page * page;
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

bool takeGuard()
{
    if (guardedLive.fetch_add(1, std::memory_order_relaxed) < limitOfGuardedStacks())
        return true;
    guardedLive.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

void giveBackGuard()
{
    guardedLive.fetch_sub(1, std::memory_order_relaxed);
}

char* slotBase(const Slab& slab, std::size_t slot)
{
    return slab.base + slot * slab.slotBytes;
}

// ---- what an overrun looks like, and how it ends the run ----

// Writes the whole text with the system's own call (fit for a signal handler).
void writeAll(const char* text, std::size_t length)
{
    while (length > 0) {
        ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// "simulation: a process body overran its fiber stack of N bytes (...)",
// built without the C library's formatting, so that the fault handler can
// use it too.
std::size_t overrunMessage(std::size_t stackBytes, char* text, std::size_t room)
{
    const char* before = "simulation: a process body overran its fiber stack of ";
    const char* after = " bytes (a larger stackSize in the simulation's Settings or the process's "
                        "ProcessSettings gives more)\n";
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + stackBytes % 10);
        stackBytes /= 10;
    } while (stackBytes != 0 && count < sizeof digits);
    std::size_t length = 0;
    for (const char* c = before; *c != '\0' && length < room; ++c)
        text[length++] = *c;
    while (count > 0 && length < room)
        text[length++] = digits[--count];
    for (const char* c = after; *c != '\0' && length < room; ++c)
        text[length++] = *c;
    return length;
}

[[noreturn]] void overrun(const Stack& stack)
{
    char text[256];
    std::size_t length = overrunMessage(stack.asked, text, sizeof text - 1);
    // fatalError adds its own prefix and line end.
    text[length - 1] = '\0';
    detail::fatalError(text + std::strlen("simulation: "));
}

std::uint64_t canaryOf(const Stack& stack)
{
    return stack.slab != nullptr ? 0 : canaryPattern;
}

bool canaryIntact(const Stack& stack)
{
    if (stack.guarded)
        return true;
    const std::uint64_t canary = canaryOf(stack);
    const auto* words = reinterpret_cast<const volatile std::uint64_t*>(stack.lowest);
    for (std::size_t i = 0; i < canaryWords; ++i) {
        if (words[i] != canary)
            return false;
    }
    return true;
}

// Whether a body reached into the untouched region below an unguarded stack:
// any page of it that is resident was touched.
bool deadRegionTouched(const Stack& stack)
{
    if (stack.guarded || stack.slab == nullptr)
        return false;
    // The region takes the slot from its bottom up to the stack's low end.
    char* bottom = slotBase(*stack.slab, stack.slot);
    std::size_t pages = static_cast<std::size_t>(stack.lowest - bottom) / pageSize();
    unsigned char resident[deadBytes / 4096 + 2];
    if (pages > sizeof resident)
        pages = sizeof resident;
    if (mincore(bottom, pages * pageSize(), resident) != 0)
        return false;
    for (std::size_t i = 0; i < pages; ++i) {
        if ((resident[i] & 1) != 0)
            return true;
    }
    return false;
}

// Run by a context after a switch: the context that switched away must have
// stayed within its stack.
void checkAfterSwitch(const ContextRecord& left)
{
    if (left.lowestPoint == nullptr)
        return;
    if (static_cast<char*>(left.point) < left.lowestPoint || (left.canary && !canaryIntact(*left.stack)))
        overrun(*left.stack);
}

// ---- the fault handler ----

struct sigaction previousFaultAction;
std::once_flag faultHandlerInstalled;

// The region that an overrun of the stack reaches first: from the bottom of
// its slot up to its low end.
bool belowStack(const Stack& stack, const char* address)
{
    if (stack.slab == nullptr)
        return false;
    const char* bottom = slotBase(*stack.slab, stack.slot);
    return address >= bottom && address < stack.lowest;
}

// A stack pointer that has left the running stack downwards: a frame too large
// for what was left (one that faults further down than the region below the
// stack, probing its way there, say). No body keeps its stack pointer there
// for another reason.
constexpr std::size_t stackPointerReach = std::size_t{64} * 1024 * 1024;

bool pointerBelowStack(const Stack& stack, const char* pointer)
{
    return pointer != nullptr && pointer < stack.lowest &&
        static_cast<std::size_t>(stack.lowest - pointer) <= stackPointerReach;
}

const char* stackPointerOf(void* machineContext)
{
    auto* context = static_cast<ucontext_t*>(machineContext);
#if defined(__x86_64__)
    // The saved register holds the address itself.
    return reinterpret_cast<const char*>(context->uc_mcontext.gregs[REG_RSP]); // NOLINT(performance-no-int-to-ptr)
#elif defined(__aarch64__)
    return reinterpret_cast<const char*>(context->uc_mcontext.sp);
#else
    (void)context;
    return nullptr;
#endif
}

void onFault(int signal, siginfo_t* information, void* machineContext)
{
    FiberThread* fiber = runningFiber;
    const Stack* stack = fiber != nullptr ? fiber->stack : nullptr;
    if (stack != nullptr &&
        (belowStack(*stack, static_cast<const char*>(information->si_addr)) ||
         pointerBelowStack(*stack, stackPointerOf(machineContext)))) {
        char text[256];
        writeAll(text, overrunMessage(stack->asked, text, sizeof text));
        // What the model wrote before is kept, as with every end of a run
        // that cannot go on.
        std::fflush(stdout);
        ::_exit(detail::fatalExitStatus);
    }
    // Not an overrun: whoever handled the signal before decides, or the
    // default action ends the program when the instruction faults again.
    if ((previousFaultAction.sa_flags & SA_SIGINFO) != 0 && previousFaultAction.sa_sigaction != nullptr) {
        previousFaultAction.sa_sigaction(signal, information, machineContext);
        return;
    }
    if (previousFaultAction.sa_handler != SIG_DFL && previousFaultAction.sa_handler != SIG_IGN) {
        previousFaultAction.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGSEGV, &fallback, nullptr);
}

void installFaultHandler()
{
    std::call_once(faultHandlerInstalled, [] {
        struct sigaction action {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previousFaultAction);
    });
}

// An overrun faults on the stack that has no room left, so the handler
// runs on a stack of its own: the host thread's alternate signal stack,
// unless the thread has one already (a sanitizer's, say).
void giveAlternateStack(Host& host)
{
    stack_t existing {};
    if (sigaltstack(nullptr, &existing) == 0 && (existing.ss_flags & SS_DISABLE) == 0)
        return;
    constexpr std::size_t size = std::size_t{64} * 1024;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t alternate {};
    alternate.ss_sp = memory;
    alternate.ss_size = size;
    if (sigaltstack(&alternate, nullptr) != 0) {
        munmap(memory, size);
        return;
    }
    host.alternateStack = memory;
    host.alternateStackSize = size;
}

void takeBackAlternateStack(Host& host)
{
    if (host.alternateStack == nullptr)
        return;
    stack_t off {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(host.alternateStack, host.alternateStackSize);
    host.alternateStack = nullptr;
}

// ---- the leak checker and the sanitizers ----

// Makes the leak checker look for pointers on a stack that is not running:
// a body parked on a fiber stack, or the host's stack while a fiber runs,
// may hold the only pointer to a block (exit() from a body ends the program
// there).
void scanForPointers(const void* lowest, std::size_t size)
{
#ifdef SIMULATION_ADDRESS_SANITIZER
    __lsan_register_root_region(lowest, size);
#else
    (void)lowest;
    (void)size;
#endif
}

void stopScanning(const void* lowest, std::size_t size)
{
#ifdef SIMULATION_ADDRESS_SANITIZER
    __lsan_unregister_root_region(lowest, size);
#else
    (void)lowest;
    (void)size;
#endif
}

void startSwitch(ContextRecord& from, const ContextRecord& to, bool fromEnds)
{
#ifdef SIMULATION_ADDRESS_SANITIZER
    __sanitizer_start_switch_fiber(fromEnds ? nullptr : &from.stack->fakeStack, to.stack->sanitizerBottom,
                                   to.stack->sanitizerSize);
#else
    (void)from;
    (void)fromEnds;
#endif
#ifdef SIMULATION_THREAD_SANITIZER
    __tsan_switch_to_fiber(to.stack->tsanFiber, 0);
#else
    (void)to;
#endif
}

// Run by a context each time it runs again: records where the context that
// switched to it stopped and checks that one's stack, or deletes its stack
// if it has retired.
void finishSwitch(Stack& self, fc::transfer_t transfer)
{
    auto* left = static_cast<ContextRecord*>(transfer.data);
#ifdef SIMULATION_ADDRESS_SANITIZER
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(self.fakeStack, &bottom, &size);
    if (left->lowestPoint == nullptr) {
        left->stack->sanitizerBottom = bottom;
        left->stack->sanitizerSize = size;
    }
#else
    (void)self;
#endif
    afterSwitch(left, transfer.fctx);
}

void entry(fc::transfer_t transfer) noexcept
{
    Stack& self = *runningFiber->stack;
    finishSwitch(self, transfer);
    runWorker(self);
}

// ---- slabs ----

// Whether the leak checker reads the stack as a part of its slab's region.
bool scannedWithItsSlab(const Stack& stack)
{
    return stack.slab != nullptr && stack.slab->guarded;
}

Slab* makeSlab(std::size_t stackBytes, bool guarded)
{
    auto* slab = new (std::nothrow) Slab;
    if (slab == nullptr)
        return nullptr;
    slab->stackBytes = stackBytes;
    slab->guarded = guarded;
    slab->belowBytes = guarded ? guardBytes : deadBytes;
    // Room for the stack and its colour.
    slab->slotBytes = slab->belowBytes + roundUpToPages(stackBytes + colours * colourStep);
    slab->slots = guarded ? guardedSlotsPerSlab : unguardedSlotsPerSlab;
    slab->stacks = new (std::nothrow) Stack[slab->slots];
    if (slab->stacks == nullptr) {
        delete slab;
        return nullptr;
    }
    void* base = mmap(nullptr, slab->slotBytes * slab->slots, guarded ? PROT_NONE : PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        delete[] slab->stacks;
        delete slab;
        return nullptr;
    }
    slab->base = static_cast<char*>(base);
#ifdef MADV_NOHUGEPAGE
    // A huge page would make whole slots resident (and the untouched regions
    // below unguarded stacks look touched).
    madvise(base, slab->slotBytes * slab->slots, MADV_NOHUGEPAGE);
#endif
    // The leak checker looks at a guarded slab as one region (it reads the
    // accessible parts only: the open stacks), not at each stack on its own:
    // at the program's end it reads the process's map of mappings once for
    // each region, so that thousands of stacks made that end take seconds
    // to minutes under AddressSanitizer. An unguarded slab's stacks stay
    // regions of their own, so that the untouched regions below them are
    // not read.
    if (guarded)
        scanForPointers(slab->base, slab->slotBytes * slab->slots);
    slab->firstColour = coloursHandedOut;
    coloursHandedOut += slab->slots;
    for (std::size_t slot = slab->slots; slot-- > 0;) {
        Stack& stack = slab->stacks[slot];
        stack.slab = slab;
        stack.slot = slot;
        stack.asked = stackBytes;
        stack.guarded = guarded;
        stack.nextIdle = slab->firstFree;
        slab->firstFree = &stack;
    }
    slab->next = slabsOfThisThread;
    slabsOfThisThread = slab;
    return slab;
}

void unlinkSlab(Slab* slab)
{
    for (Slab** at = &slabsOfThisThread; *at != nullptr; at = &(*at)->next) {
        if (*at == slab) {
            *at = slab->next;
            break;
        }
    }
    if (slab->guarded)
        stopScanning(slab->base, slab->slotBytes * slab->slots);
    munmap(slab->base, slab->slotBytes * slab->slots);
    delete[] slab->stacks;
    delete slab;
}

// Makes a free slot's stack usable; answers false when the system refuses.
bool openSlot(Stack& stack)
{
    // The top lies `colour` steps below the slot's top; the low end is the
    // first page boundary that leaves the stack its size, right above the
    // region below it (which takes the rest of the slot).
    Slab& slab = *stack.slab;
    std::size_t colour = ((slab.firstColour + stack.slot) * 29) % colours;
    std::size_t pages = roundUpToPages(slab.stackBytes + colour * colourStep);
    char* bottom = slotBase(slab, stack.slot);
    char* end = bottom + slab.slotBytes;
    if (slab.guarded && mprotect(end - pages, pages, PROT_READ | PROT_WRITE) != 0)
        return false;
    stack.lowest = end - pages;
    stack.size = pages - colour * colourStep;
    return true;
}

// Gives a slot's memory back to the system; a guarded slot is inaccessible
// again, as the rest of its slab is.
void closeSlot(Stack& stack)
{
    Slab& slab = *stack.slab;
    char* bottom = slotBase(slab, stack.slot);
    // Made inaccessible again by a fresh mapping over it; should the system
    // refuse that (no mapping left), its memory still goes back, and the slot
    // stays readable until it is reused.
    if (slab.guarded
        && mmap(bottom, slab.slotBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0)
            != MAP_FAILED)
        return;
    madvise(bottom, slab.slotBytes, MADV_DONTNEED);
}

Stack* takeSlot(std::size_t stackBytes, bool guarded)
{
    Slab* slab = slabsOfThisThread;
    while (slab != nullptr && (slab->stackBytes != stackBytes || slab->guarded != guarded || slab->firstFree == nullptr))
        slab = slab->next;
    if (slab == nullptr)
        slab = makeSlab(stackBytes, guarded);
    if (slab == nullptr)
        return nullptr;
    Stack* stack = slab->firstFree;
    if (!openSlot(*stack)) {
        if (slab->used == 0)
            unlinkSlab(slab);
        return nullptr;
    }
    slab->firstFree = stack->nextIdle;
    stack->nextIdle = nullptr;
    ++slab->used;
    return stack;
}

// A stack from the heap, with a canary and no region below it: when even an
// unguarded slab cannot be had.
Stack* heapStack(std::size_t stackBytes)
{
    auto* stack = new (std::nothrow) Stack;
    if (stack == nullptr)
        return nullptr;
    stackBytes = (stackBytes + 15) / 16 * 16;
    stack->lowest = static_cast<char*>(std::malloc(stackBytes));
    if (stack->lowest == nullptr) {
        delete stack;
        return nullptr;
    }
    stack->size = stackBytes;
    stack->asked = stackBytes;
    return stack;
}

} // namespace

ContextRecord& hostRecord()
{
    if (hostOfThisThread == nullptr) {
        auto* host = new Host;
        host->record.stack = &host->stack;
#ifdef SIMULATION_THREAD_SANITIZER
        host->stack.tsanFiber = __tsan_get_current_fiber();
#endif
#ifdef SIMULATION_ADDRESS_SANITIZER
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* lowest = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attributes, &lowest, &size) == 0) {
                scanForPointers(lowest, size);
                host->stack.lowest = static_cast<char*>(lowest);
                host->stack.size = size;
            }
            pthread_attr_destroy(&attributes);
        }
#endif
        installFaultHandler();
        giveAlternateStack(*host);
        hostOfThisThread = host;
    }
    return hostOfThisThread->record;
}

void releaseHost()
{
    Host* host = hostOfThisThread;
    if (host == nullptr)
        return;
    if (host->stack.lowest != nullptr)
        stopScanning(host->stack.lowest, host->stack.size);
    takeBackAlternateStack(*host);
    delete host;
    hostOfThisThread = nullptr;
}

Stack* createStack(std::size_t size)
{
    // Beyond any stack the system could give (and beyond what the sanitizers'
    // allocator accepts without ending the program): refused at once.
    constexpr std::size_t largestStack = std::size_t{1} << 40;
    if (size > largestStack)
        return nullptr;
    std::size_t bytes = size < minimumStackSize() ? minimumStackSize() : size;
    Stack* stack = nullptr;
    if (takeGuard()) {
        stack = takeSlot(bytes, true);
        if (stack == nullptr)
            giveBackGuard();
    }
    if (stack == nullptr)
        stack = takeSlot(bytes, false);
    if (stack == nullptr)
        stack = heapStack(bytes);
    if (stack == nullptr)
        return nullptr;

    if (stack->slab == nullptr) {
        auto* words = reinterpret_cast<std::uint64_t*>(stack->lowest);
        for (std::size_t i = 0; i < canaryWords; ++i)
            words[i] = canaryPattern;
    }
    if (!scannedWithItsSlab(*stack))
        scanForPointers(stack->lowest, stack->size);
    stack->sanitizerBottom = stack->lowest;
    stack->sanitizerSize = stack->size;
#ifdef SIMULATION_THREAD_SANITIZER
    stack->tsanFiber = __tsan_create_fiber(0);
#endif
    stack->idle.point = fc::make_fcontext(stack->lowest + stack->size, stack->size, entry);
    stack->idle.stack = stack;
    stack->idle.lowestPoint = stack->lowest + canaryRoom;
    stack->idle.canary = !stack->guarded;
    stack->job = nullptr;
    return stack;
}

void deleteStack(Stack* stack)
{
    if (stack == nullptr)
        return;
#ifdef SIMULATION_THREAD_SANITIZER
    if (stack->tsanFiber != nullptr)
        __tsan_destroy_fiber(stack->tsanFiber);
    stack->tsanFiber = nullptr;
#endif
    if (!scannedWithItsSlab(*stack))
        stopScanning(stack->lowest, stack->size);
#ifdef SIMULATION_ADDRESS_SANITIZER
    // Frames left on a stack that is not unwound keep their poisoned
    // redzones; the memory must come back clean for its next user.
    __asan_unpoison_memory_region(stack->lowest, stack->size);
#endif
    Slab* slab = stack->slab;
    if (slab == nullptr) {
        std::free(stack->lowest);
        delete stack;
        return;
    }
    closeSlot(*stack);
    if (stack->guarded)
        giveBackGuard();
    stack->lowest = nullptr;
    stack->job = nullptr;
    stack->fakeStack = nullptr;
    stack->nextIdle = slab->firstFree;
    slab->firstFree = stack;
    if (--slab->used == 0)
        unlinkSlab(slab);
}

void checkLeftStack(const Stack& stack)
{
    if (!canaryIntact(stack) || deadRegionTouched(stack))
        overrun(stack);
}

void checkStacksOfThisThread()
{
    for (Slab* slab = slabsOfThisThread; slab != nullptr; slab = slab->next) {
        if (slab->guarded)
            continue;
        for (std::size_t slot = 0; slot < slab->slots; ++slot) {
            const Stack& stack = slab->stacks[slot];
            if (stack.lowest != nullptr && deadRegionTouched(stack))
                overrun(stack);
        }
    }
}

void afterSwitch(ContextRecord* left, void* point)
{
    if (Stack* retired = retiredStack) {
        retiredStack = nullptr;
        deleteStack(retired);
        return;
    }
    left->point = point;
    checkAfterSwitch(*left);
}

#if !defined(SIMULATION_INLINE_SWITCH)
void switchContext(ContextRecord& from, ContextRecord& to)
{
    startSwitch(from, to, false);
    fc::transfer_t transfer = fc::jump_fcontext(to.point, &from);
    finishSwitch(*from.stack, transfer);
}
#endif

void switchAndRetire(Stack& stack, ContextRecord& to)
{
    retiredStack = &stack;
    startSwitch(stack.idle, to, true);
    fc::jump_fcontext(to.point, &stack.idle);
    std::abort();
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
    FiberThread* fiber = runningFiber;
    lowest = fiber == nullptr ? nullptr : fiber->stack->lowest;
    size = fiber == nullptr ? 0 : fiber->stack->size;
}

void limitGuardedStacksForTesting(std::size_t count)
{
    guardLimit.store(static_cast<long>(count), std::memory_order_relaxed);
}

} // namespace sim::platform::fibers

// POSIX threads with the Windows suspend-count behaviour.
//
// A thread cannot be stopped from outside on POSIX, so a suspension is always
// the thread's own: it raises its count and parks until a resume brings the
// count back to 0. A suspend of another thread only raises its count (the
// kernel suspends nothing but the calling thread).
//
// Everything about a thread is one 32-bit word: the suspend count and four
// flags. Every change is one compare-and-swap on that word, and every wait is
// a wait on that word for a value it no longer has, so nothing needs a lock.
// On Linux the wait is a futex, the cheapest park the system has; elsewhere
// it is C++20's atomic wait. A resume that takes the count to 0 wakes the
// parked thread itself, and nobody else; a thread that suspends itself or ends
// wakes only the threads that announced they wait for that. A hand-over is
// therefore one wake and one park, as with a plain semaphore; nothing in it
// sleeps for a time.

#include "../backends.h"
#include "../native_thread.h"
#include "futex_table.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace sim::platform {

namespace {

// The word of a thread.
constexpr std::uint32_t countMask = 0x0fffffffu;
// The thread itself is parked (or about to park) until its count is 0.
constexpr std::uint32_t parked = 1u << 28;
// Another thread waits until this one has suspended itself or ended.
constexpr std::uint32_t watched = 1u << 29;
// The object is being destroyed: the thread unwinds instead of running on.
constexpr std::uint32_t stopRequested = 1u << 30;
// The thread has left its body (or never ran it) and touches nothing more.
constexpr std::uint32_t ended = 1u << 31;

constexpr std::uint32_t count(std::uint32_t word)
{
    return word & countMask;
}

} // namespace

struct PosixThread final : NativeThread {
    // Starts suspended once.
    std::atomic<std::uint32_t> word{1};
    // Becomes 1 when the thread has ended. Those who wait for the end wait
    // here rather than on the word, so that a thread whose end is awaited
    // (the main block's, by the program's thread) hands over as cheaply as
    // any other.
    std::atomic<std::uint32_t> finished{0};
    // The processor the thread is tied to, or -1.
    int processor = -1;
    ThreadEntry entry = nullptr;
    void* argument = nullptr;

    ContextBackend backend() const override { return ContextBackend::thread; }
    int resume() override;
    int suspend() override;
    int handOver(NativeThread& target) override;
    bool awaitSuspension() override;
    bool isCalling() const override;
    void waitForEnd() override;
    void stop() override;
};

namespace {

thread_local PosixThread* callingThread = nullptr;
std::atomic<std::uint32_t> lastThreadId{0};

// Blocks while the word still reads `expected`; may return early.
void waitWhile(std::atomic<std::uint32_t>& word, std::uint32_t expected)
{
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
#else
    word.wait(expected, std::memory_order_acquire);
#endif
}

// Wakes one or all of the threads waiting on the word. A waiter re-reads the
// word, so a wake is only a hint: the ending thread's last wake may therefore
// reach an object that its destroyer has already freed (a private futex wake
// reads nothing at the address, and any new waiter there only looks again).
void wake(std::atomic<std::uint32_t>& word, bool all)
{
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr,
            nullptr, 0);
#else
    if (all)
        word.notify_all();
    else
        word.notify_one();
#endif
}

// After a change of the word from `before` to `now`, wakes whoever waits for it.
void wakeAfter(std::atomic<std::uint32_t>& word, std::uint32_t before, std::uint32_t now)
{
    bool parkedWoken = (before & parked) != 0 && (now & parked) == 0;
    bool watchersWoken = (before & watched) != 0 && (now & watched) == 0;
    if (!parkedWoken && !watchersWoken)
        return;
    // With watchers on the word a single wake might reach one of them
    // instead of the parked thread: then everybody looks again.
    wake(word, watchersWoken || (now & watched) != 0);
}

// Parks the calling thread, whose object this is, until its count is 0 or a
// stop is requested; answers whether a stop was requested.
bool parkUntilReleased(PosixThread& thread)
{
    std::uint32_t word = thread.word.load(std::memory_order_acquire);
    for (;;) {
        if ((word & stopRequested) != 0)
            return true;
        if (count(word) == 0)
            return false;
        if ((word & parked) == 0) {
            if (!thread.word.compare_exchange_weak(word, word | parked, std::memory_order_acquire))
                continue;
            word |= parked;
        }
        waitWhile(thread.word, word);
        word = thread.word.load(std::memory_order_acquire);
    }
}

// Waits, from another thread, until `done` holds for the thread's word, and
// answers the word that satisfied it.
template <class Done>
std::uint32_t watch(PosixThread& thread, Done done)
{
    std::uint32_t word = thread.word.load(std::memory_order_acquire);
    for (;;) {
        if (done(word))
            return word;
        if ((word & watched) == 0) {
            if (!thread.word.compare_exchange_weak(word, word | watched, std::memory_order_acquire))
                continue;
            word |= watched;
        }
        waitWhile(thread.word, word);
        word = thread.word.load(std::memory_order_acquire);
    }
}

// Changes the word by `change` in one compare-and-swap, then wakes whoever the
// change is for. `change` answers the new word, or the old one to leave it.
template <class Change>
std::uint32_t update(PosixThread& thread, Change change)
{
    std::uint32_t before = thread.word.load(std::memory_order_relaxed);
    std::uint32_t now;
    do {
        now = change(before);
    } while (now != before && !thread.word.compare_exchange_weak(before, now, std::memory_order_acq_rel,
                                                                std::memory_order_relaxed));
    wakeAfter(thread.word, before, now);
    return before;
}

void markEnded(PosixThread& thread)
{
    countThreadEnded();
    update(thread, [](std::uint32_t word) { return (word | ended) & ~(watched | parked); });
    // Nothing of the object is touched after this store but the wake.
    thread.finished.store(1, std::memory_order_release);
    wake(thread.finished, true);
}

void* threadMain(void* argument)
{
    auto& thread = *static_cast<PosixThread*>(argument);
    callingThread = &thread;
    if (!parkUntilReleased(thread)) {
        try {
            thread.entry(thread.argument);
        } catch (const StopRequest&) {
            // The object is being destroyed; the thread just ends.
        }
    }
    markEnded(thread);
    return nullptr;
}

#if defined(__linux__)
// The processor of the threads that a host thread (one not of this layer)
// creates: each host thread is given the next of the processors the program
// may use, in turn, so that simulations run by different host threads do not
// share one processor.
std::atomic<unsigned> nextHostProcessor{0};
thread_local int processorOfThisHost = -1;

int nextAllowedProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) == 0) {
        int processor = sched_getcpu();
        return processor < 0 ? 0 : processor;
    }
    // The turns start at the processor that the first host runs on, so that
    // separate simulation programs still spread over the machine.
    const auto count = static_cast<unsigned>(CPU_COUNT(&allowed));
    static const unsigned firstTurn = [&] {
        int current = sched_getcpu();
        unsigned index = 0;
        for (std::size_t processor = 0; current >= 0 && processor < static_cast<std::size_t>(current); ++processor) {
            if (CPU_ISSET(processor, &allowed))
                ++index;
        }
        return index;
    }();
    const unsigned turn = (firstTurn + nextHostProcessor.fetch_add(1, std::memory_order_relaxed)) % count;
    unsigned seen = 0;
    for (std::size_t processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &allowed) && seen++ == turn)
            return static_cast<int>(processor);
    }
    return 0;
}
#endif

int processorForNewThread()
{
    if (callingThread != nullptr && callingThread->processor >= 0)
        return callingThread->processor;
#if defined(__linux__)
    if (processorOfThisHost < 0)
        processorOfThisHost = nextAllowedProcessor();
    return processorOfThisHost;
#else
    return -1;
#endif
}

} // namespace

NativeThread* createSystemThread(ThreadEntry entry, void* argument, std::uint32_t& threadId,
                                 const ThreadSettings& settings)
{
    auto* thread = new PosixThread;
    thread->entry = entry;
    thread->argument = argument;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Detached: the end of a thread is observed through its word, so threads
    // whose objects live on after their body has finished need no join; the
    // system reaps each as soon as it has returned.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (settings.stackSize != 0) {
        const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        std::size_t size = settings.stackSize < minimum ? minimum : settings.stackSize;
        pthread_attr_setstacksize(&attributes, size);
    }
#if defined(__linux__)
    if (settings.singleProcessor) {
        thread->processor = processorForNewThread();
        cpu_set_t processors;
        CPU_ZERO(&processors);
        // processorForNewThread() never gives a negative number.
        CPU_SET(static_cast<std::size_t>(thread->processor), &processors);
        pthread_attr_setaffinity_np(&attributes, sizeof processors, &processors);
    }
#endif
    // Counted before it can run, so that its end never comes before its start.
    countThreadStarted();
    pthread_t id;
    int failed = pthread_create(&id, &attributes, threadMain, thread);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        countThreadEnded();
        delete thread;
        return nullptr;
    }
    threadId = ++lastThreadId;
    return thread;
}

int PosixThread::resume()
{
    PosixThread& thread = *this;
    std::uint32_t before = update(thread, [](std::uint32_t w) {
        if ((w & ended) != 0 || count(w) == 0)
            return w;
        // The last resume lets the thread run: it is woken at once.
        return count(w) == 1 ? (w - 1) & ~parked : w - 1;
    });
    return (before & ended) != 0 ? 0 : static_cast<int>(count(before));
}

int PosixThread::suspend()
{
    PosixThread& thread = *this;
    // Whoever waits for the suspension is woken by the raise itself.
    std::uint32_t before = update(thread, [](std::uint32_t w) { return (w + 1) & ~watched; });
    if (callingThread == &thread && parkUntilReleased(thread))
        throw StopRequest{};
    return static_cast<int>(count(before));
}

int PosixThread::handOver(NativeThread& target)
{
    PosixThread& self = *this;
    // The calling thread counts as suspended before the target is woken: a
    // target that hands straight back then finds it suspended and goes on at
    // once, instead of waiting for it to park. On one processor the woken
    // target often runs at once, so this saves two thread switches there.
    std::uint32_t before = update(self, [](std::uint32_t w) { return (w + 1) & ~watched; });
    resumeUntilSuspended(target);
    if (parkUntilReleased(self))
        throw StopRequest{};
    return static_cast<int>(count(before));
}

bool PosixThread::awaitSuspension()
{
    PosixThread& thread = *this;
    std::uint32_t seen = watch(thread, [](std::uint32_t w) { return (w & ended) != 0 || count(w) > 0; });
    return (seen & ended) == 0;
}

bool PosixThread::isCalling() const
{
    return callingThread == this;
}

void PosixThread::waitForEnd()
{
    while (finished.load(std::memory_order_acquire) == 0)
        waitWhile(finished, 0);
}

void PosixThread::stop()
{
    update(*this, [](std::uint32_t w) { return (w | stopRequested) & ~parked; });
    waitForEnd();
}

void endProgramAtOnce(int status)
{
    std::_Exit(status);
}

} // namespace sim::platform

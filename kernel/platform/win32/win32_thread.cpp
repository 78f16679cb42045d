// Windows threads: the suspend counts are the system's own.
//
// A thread is created suspended (count 1) and a suspension is a real
// SuspendThread of the calling thread, which stops inside the call until a
// ResumeThread brings its count back to 0. The layer adds three things:
//
//  - Ending a thread. TerminateThread would skip the destructors of the
//    thread's locals, and under Wine each never-started thread ended that way
//    keeps resources of the server's open, until creations are refused.
//    Instead the destroyer sets
//    a stop request and resumes the thread until it has ended: a never-started
//    thread returns from its start routine without entering its body, a
//    suspended one wakes inside suspendThread, throws StopRequest and unwinds
//    to the start routine. The destroyer waits for the thread's handle, then
//    closes it.
//  - Creation is tried a few times before the thread counts as refused: the
//    system may refuse one now and then for a moment.
//  - The wait between two resume tries, Sleep(10) by default, or an announced
//    suspension (see simulation/win32_resume_wait.h).

#include "../backends.h"
#include "../native_thread.h"
#include "../../fatal_error.h"
#include <simulation/win32_resume_wait.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace sim::platform {

struct Win32Thread final : NativeThread {
    HANDLE handle = nullptr;
    // Auto-reset; set when the thread announces its suspension or its end
    // while a resumer is waiting for it. None if the system gave no event; the
    // announced wait then sleeps.
    HANDLE announcement = nullptr;
    DWORD id = 0;
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
    std::atomic<bool> stopRequested{false};
    // Set by the thread when its start routine is about to return.
    std::atomic<bool> ended{false};
    // Up from just before the thread suspends itself until it runs again
    // (a new thread is suspended, so it starts up).
    std::atomic<bool> suspending{true};
    // Resumers inside an announced wait.
    std::atomic<int> waiters{0};
    // The processors the thread may run on; 0 when the system chooses.
    DWORD_PTR processorMask = 0;

    ContextBackend backend() const override { return ContextBackend::thread; }
    int resume() override;
    int suspend() override;
    int handOver(NativeThread& target) override;
    bool awaitSuspension() override;
    bool isCalling() const override;
    void waitForEnd() override;
    void stop() override;
};

namespace win32 {
namespace {

#ifdef SIMULATION_WIN32_ANNOUNCED_RESUME_WAIT
constexpr ResumeWait defaultWait = ResumeWait::announced;
#else
constexpr ResumeWait defaultWait = ResumeWait::sleep;
#endif

// The environment variable SIMULATION_WIN32_RESUME_WAIT, read once, may name
// the default instead: `sleep` or `announced` (any other value is ignored).
ResumeWait startingWait()
{
    const char* value = std::getenv("SIMULATION_WIN32_RESUME_WAIT");
    if (value != nullptr && std::strcmp(value, "announced") == 0)
        return ResumeWait::announced;
    if (value != nullptr && std::strcmp(value, "sleep") == 0)
        return ResumeWait::sleep;
    return defaultWait;
}

std::atomic<ResumeWait>& chosenWait()
{
    static std::atomic<ResumeWait> way{startingWait()};
    return way;
}

std::atomic<std::uint64_t> waitsSoFar{0};

} // namespace

void setResumeWait(ResumeWait way)
{
    chosenWait().store(way);
}

ResumeWait resumeWait()
{
    return chosenWait().load();
}

std::uint64_t resumeWaitsSoFar()
{
    return waitsSoFar.load();
}

} // namespace win32

namespace {

constexpr int creationAttempts = 5;
constexpr DWORD retryMilliseconds = 10;
constexpr DWORD systemFailure = static_cast<DWORD>(-1);

// Called after the thread has raised `suspending` or `ended`. Together with
// the resumer's order (raise `waiters`, then read the flags) one of the two
// sees the other: no resumer sleeps through an announcement.
void announce(Win32Thread& thread)
{
    if (thread.waiters.load() > 0 && thread.announcement != nullptr)
        SetEvent(thread.announcement);
}

thread_local Win32Thread* callingThread = nullptr;

DWORD WINAPI threadMain(LPVOID argument)
{
    auto& thread = *static_cast<Win32Thread*>(argument);
    callingThread = &thread;
    thread.suspending.store(false);
    if (!thread.stopRequested.load()) {
        try {
            thread.entry(thread.argument);
        } catch (const StopRequest&) {
            // The object is being destroyed; the thread just ends.
        }
    }
    thread.ended.store(true);
    announce(thread);
    // The destroyer waits for the thread's handle, which is signalled only
    // after this routine has returned, so the object is still ours here.
    return 0;
}

int countAnswer(DWORD answer)
{
    return answer == systemFailure ? -1 : static_cast<int>(answer);
}

// The thread's suspend count as the system reports it without changing it
// (NtQueryInformationThread with ThreadSuspendCount, since Windows 8.1, and in
// Wine), or -1 where the system cannot tell.
using QueryInformationThread = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG threadSuspendCountClass = 35;

QueryInformationThread findQueryInformationThread()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    FARPROC procedure = ntdll == nullptr ? nullptr : GetProcAddress(ntdll, "NtQueryInformationThread");
    return reinterpret_cast<QueryInformationThread>(reinterpret_cast<void (*)()>(procedure));
}

int suspendCountOf(Win32Thread& thread)
{
    static const QueryInformationThread query = findQueryInformationThread();
    ULONG count = 0;
    if (query == nullptr || query(thread.handle, threadSuspendCountClass, &count, sizeof count, nullptr) != 0)
        return -1;
    return static_cast<int>(count);
}

} // namespace

namespace {

// The processor for a thread tied to one: its creator's, when the creator is
// a tied thread of this layer, else the one the creator runs on now.
// Each host thread (one not of this layer) is given the next of the
// processors the program may use, in turn, for the threads it creates.
std::atomic<unsigned> nextHostProcessor{0};
thread_local DWORD_PTR processorMaskOfThisHost = 0;

DWORD_PTR nextAllowedProcessorMask()
{
    DWORD_PTR allowed = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system) == 0 || allowed == 0) {
        DWORD processor = GetCurrentProcessorNumber();
        return processor < 8 * sizeof(DWORD_PTR) ? DWORD_PTR{1} << processor : 0;
    }
    unsigned count = 0;
    for (DWORD_PTR bits = allowed; bits != 0; bits &= bits - 1)
        ++count;
    // The turns start at the processor that the first host runs on, so that
    // separate simulation programs still spread over the machine.
    static const unsigned firstTurn = [&] {
        DWORD current = GetCurrentProcessorNumber();
        unsigned index = 0;
        for (DWORD bit = 0; bit < current && bit < 8 * sizeof(DWORD_PTR); ++bit) {
            if ((allowed & (DWORD_PTR{1} << bit)) != 0)
                ++index;
        }
        return index;
    }();
    unsigned turn = (firstTurn + nextHostProcessor.fetch_add(1)) % count;
    for (unsigned bit = 0; bit < 8 * sizeof(DWORD_PTR); ++bit) {
        DWORD_PTR mask = DWORD_PTR{1} << bit;
        if ((allowed & mask) != 0 && turn-- == 0)
            return mask;
    }
    return 0;
}

DWORD_PTR processorMaskForNewThread()
{
    if (callingThread != nullptr && callingThread->processorMask != 0)
        return callingThread->processorMask;
    if (processorMaskOfThisHost == 0)
        processorMaskOfThisHost = nextAllowedProcessorMask();
    return processorMaskOfThisHost;
}

} // namespace

NativeThread* createSystemThread(ThreadEntry entry, void* argument, std::uint32_t& threadId,
                                 const ThreadSettings& settings)
{
    auto* thread = new Win32Thread;
    thread->entry = entry;
    thread->argument = argument;
    thread->announcement = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // A stack size of 0 is the system's; another one reserves that much.
    DWORD flags = CREATE_SUSPENDED | (settings.stackSize != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0);
    for (int attempt = 1;; ++attempt) {
        thread->handle = CreateThread(nullptr, settings.stackSize, threadMain, thread, flags, &thread->id);
        if (thread->handle != nullptr)
            break;
        if (attempt == creationAttempts) {
            if (thread->announcement != nullptr)
                CloseHandle(thread->announcement);
            delete thread;
            return nullptr;
        }
        Sleep(static_cast<DWORD>(attempt));
    }
    if (settings.singleProcessor) {
        thread->processorMask = processorMaskForNewThread();
        if (thread->processorMask != 0 && SetThreadAffinityMask(thread->handle, thread->processorMask) == 0)
            thread->processorMask = 0;
    }
    threadId = static_cast<std::uint32_t>(thread->id);
    return thread;
}

int Win32Thread::resume()
{
    Win32Thread& thread = *this;
    if (thread.ended.load())
        return 0;
    DWORD previous = ResumeThread(thread.handle);
    if (previous == systemFailure && thread.ended.load())
        return 0;
    return countAnswer(previous);
}

int Win32Thread::suspend()
{
    Win32Thread& thread = *this;
    if (!isCalling())
        return countAnswer(SuspendThread(thread.handle));

    if (thread.stopRequested.load())
        throw StopRequest{};
    thread.suspending.store(true);
    announce(thread);
    DWORD previous = SuspendThread(thread.handle);
    thread.suspending.store(false);
    if (previous == systemFailure) {
        // The thread would run on beside the one it handed over to.
        detail::fatalError("a process thread could not suspend itself");
    }
    if (thread.stopRequested.load())
        throw StopRequest{};
    return static_cast<int>(previous);
}

int Win32Thread::handOver(NativeThread& target)
{
    // A thread that suspends itself stops inside the call at once, so the
    // target is let run first and the caller suspends itself after it.
    resumeUntilSuspended(target);
    return suspend();
}

bool Win32Thread::awaitSuspension()
{
    Win32Thread& thread = *this;
    win32::waitsSoFar.fetch_add(1, std::memory_order_relaxed);
    if (thread.ended.load())
        return false;
    if (win32::resumeWait() == win32::ResumeWait::sleep || thread.announcement == nullptr) {
        Sleep(retryMilliseconds);
        return !thread.ended.load();
    }

    // Announced: wait until the thread has really suspended itself, so that
    // the next try finds it suspended.
    thread.waiters.fetch_add(1);
    while (!thread.ended.load()) {
        if (thread.suspending.load()) {
            // On its way into its suspension, or already inside it.
            int count = suspendCountOf(thread);
            if (count >= 1)
                break;
            SwitchToThread();
            if (count < 0)
                break; // the system cannot tell: the next try will
        } else if (WaitForSingleObject(thread.announcement, retryMilliseconds) == WAIT_TIMEOUT
                   && suspendCountOf(thread) >= 1) {
            break; // suspended from outside, with no word from the thread
        }
    }
    thread.waiters.fetch_sub(1);
    return !thread.ended.load();
}

bool Win32Thread::isCalling() const
{
    // A thread's identifier is unique while the thread runs; an ended one may
    // be given to a new thread.
    return GetCurrentThreadId() == id && !ended.load();
}

void Win32Thread::waitForEnd()
{
    WaitForSingleObject(handle, INFINITE);
}

void Win32Thread::stop()
{
    Win32Thread* thread = this;
    thread->stopRequested.store(true);
    // A suspended or never-started thread is woken; one still running on its
    // way into a suspension sees the request there, or is woken by a later try.
    while (WaitForSingleObject(thread->handle, 0) != WAIT_OBJECT_0) {
        ResumeThread(thread->handle);
        if (WaitForSingleObject(thread->handle, retryMilliseconds) == WAIT_OBJECT_0)
            break;
    }
    CloseHandle(thread->handle);
    if (thread->announcement != nullptr)
        CloseHandle(thread->announcement);
    thread->handle = nullptr;
    thread->announcement = nullptr;
}

void endProgramAtOnce(int status)
{
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    // Not reached: the process ends with the call. Should it ever return,
    // the runtime's own way out still gives the status.
    std::_Exit(status);
}

} // namespace sim::platform

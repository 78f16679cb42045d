#pragma once

#include <simulation/config.h>

#include <simulation/activation_kind.h>
#include <simulation/event_notice.h>
#include <simulation/head.h>
#include <simulation/link.h>
#include <simulation/process_handle.h>
#include <simulation/process_thread.h>

#include <atomic>
#include <memory>

namespace sim {

namespace detail {
class Context;
class NoticeSet;
struct KernelAccess;
struct Rewait;
} // namespace detail

// A simulated process: an element that can wait in lists, with a body,
// actions(), that runs on a thread of its own. Processes take turns: only the
// current process (the process of the first event notice) runs; it gives up
// the processor through the scheduling operations below.
//
// A derived class supplies actions() and constructs its Process part with
// startThread true, so that the thread exists, suspended, before anyone can
// activate the process. The body starts the first time the process becomes
// current; when it returns, the next process is resumed and this process is
// terminated.
//
// A process's name is "Process <address>" until it is renamed; the text is
// written only when someone reads it. Its event notices are part of it, so
// that scheduling a process allocates nothing (event_notice.h).
//
// The thread is the process's own business: its primitives (start, resume,
// suspend, the one-call hand-over, the wait for its end) are private, so a
// model can only give up the processor through the scheduling operations.
//
// A body is unwound when its process is destroyed while suspended: the
// scheduling call it waits in throws an internal stop request. A body that
// catches everything must rethrow it (`catch (...) { ...; throw; }`): a
// stopped body may not run model code any more, and every later scheduling
// call unwinds again at once; one that still will not end (it keeps calling
// the scheduling operations) ends the program with a message on standard
// error and exit status 70. So does the destruction of a process suspended
// where it cannot be unwound: inside a destructor or a noexcept function; and
// so does a scheduling call made by a destructor of the body's locals while
// the body unwinds. The events, stores, levels and priority resources that a
// body made are the exception: as they go, they end the waits on them for
// the destroyer, as if it had destroyed them.
class Process : public Link, private ProcessThread {
public:
    explicit Process(bool startThread = true);
    // The same, with the thread made as `settings` say beyond the settings
    // of the simulation (a stack size of the process's own, say).
    explicit Process(const ProcessSettings& settings);
    // Destroys the notice (taking it out of the sequencing set), stops the
    // thread and takes the process out of any list that it is in. A process
    // must be destroyed by another process or by the program, never by itself.
    // The thread is stopped after the derived class's members are gone, so a
    // body must not keep locals whose destructors use them.
    ~Process() override;

    // The body.
    virtual void actions() = 0;

    bool isTerminated() const { return terminated_; }
    // True while the process has no notice.
    bool idle() const { return notice_ == nullptr; }
    // The time of its notice, or -1 while idle.
    double evtime() const;
    // The process of the notice right after this process's, or none.
    Process* nextEv() const;
    // The process's notice while it is scheduled, or none. It belongs to the
    // process: the plain list operations leave it where it is, and deleting
    // it ends the program with a message (event_notice.h).
    EventNotice* notice() const { return notice_; }

    // What may be asked about the thread: whether the system made one, whether
    // the calling thread is it, and the number the system gave it.
    using ProcessThread::hasThread;
    using ProcessThread::isCallingThread;
    using ProcessThread::threadId;

    // Scheduling operations. None reports an error: an operation whose
    // condition does not hold changes nothing. Each acts only for the thread
    // that holds the processor of the simulation the calling thread belongs
    // to (the current process's, or the main block's creator before the
    // block first ran): from any other thread, a plain std::thread say, it
    // changes nothing. With no simulation (no main block) there is no
    // sequencing set, and activation changes nothing either.

    // Schedules this process (see ActivationKind). Acts when the process is not
    // terminated and has no notice, or reactivate is true (then the new notice
    // replaces the old one). `t` is a point of time for `at` and a duration for
    // `delay`; a time before the present, or not a number, means the present.
    // `other` is used by `before` and `after`: when it is none or has no
    // notice, no notice is made (a reactivated process becomes passive).
    // `prior` places the notice first among notices of an equal time.
    // Kinds other than the five change nothing.
    void activate(bool reactivate, ActivationKind kind, double t, Process* other, bool prior);

    // The same, in the forms a model reads most easily.
    void activateAt(double t, bool prior = false) { activate(false, at, t, nullptr, prior); }
    void activateAfterDelay(double d, bool prior = false) { activate(false, delay, d, nullptr, prior); }
    void activateNow() { activate(false, direct, 0, nullptr, false); }
    void activateBefore(Process* other) { activate(false, before, 0, other, false); }
    void activateAfter(Process* other) { activate(false, after, 0, other, false); }
    void reactivateAt(double t, bool prior = false) { activate(true, at, t, nullptr, prior); }
    void reactivateAfterDelay(double d, bool prior = false) { activate(true, delay, d, nullptr, prior); }
    void reactivateNow() { activate(true, direct, 0, nullptr, false); }
    void reactivateBefore(Process* other) { activate(true, before, 0, other, false); }
    void reactivateAfter(Process* other) { activate(true, after, 0, other, false); }

    // The current process lets simulated time pass: its notice moves t later,
    // behind every notice due up to and including the new time. Acts only on
    // the current process and for t greater than 0 (not for a time that is not
    // a number).
    void hold(double t);
    // hold(t) that answers what was left of t when the hold ended early (an
    // interrupt, or another reactivation, cut it short), and 0 when it held
    // for the whole of t or did not act (t of 0, less or not a number, or
    // this process not the current one).
    double holdInterruptibly(double t);

    // The current process gives up its notice and waits until activated. When
    // no other notice is left it goes on running with no process current;
    // if it then makes another process current (activating it, or releasing
    // units to it), it hands the processor over at its next hold, passivate
    // or wait, or at the end of its body, as if it had been current.
    void passivate();

    // The current process joins the end of head (leaving any list it is in)
    // and passivates. Whoever wakes it takes it out of head.
    void wait(Head* head);

    // Unschedules x. Cancelling the current process passivates it when called
    // through itself and changes nothing otherwise.
    void cancel(Process* x);

    // Hands the processor to the current process unless this process is it:
    // resumes the current process's thread, then suspends this process's own.
    // With no process current there is nobody to hand over to, and it returns;
    // called from any thread but this process's own, it changes nothing.
    void transferControl();

    // Interrupts: another process (or the main block) cuts short what this
    // process waits for, with a cause of the model's choosing. The process is
    // reactivated at the present time, behind the notices already due then,
    // so the interrupter keeps the processor; a notice already due now is
    // kept where it is. The operation it was in (a hold, a passivate, a wait,
    // a wait with a limit on an Event, a Store, a Level or a resource) returns
    // when it runs; the waits with a limit leave their queues and answer that
    // they did not get what they asked for. Nothing is thrown through model
    // code: the process asks interrupted() and interruptCause().
    //
    // Answers whether it acted. It changes nothing and answers false for a
    // terminated process, for one whose body has not started yet, for the
    // current process (which is running, not waiting), when no run is in
    // progress, and when called from a thread that does not hold the
    // processor of the process's own run (a plain thread, or a process or
    // main block of another run going on at the same time).
    bool interrupt(int cause = 0);
    // Whether an interrupt came since the flag was last cleared. hold (when it
    // acts) and clearInterrupt() clear it, and so does every waiting
    // operation of a resource, an event, a store or a level as it begins,
    // whether it then waits, is served at once or is refused: after such an
    // operation the flag tells of the interrupts that came while it was under
    // way (one that came after its wait was served and before the process
    // ran included), never of one that an earlier operation reported. So a
    // model that counts the interrupts it reads after each operation counts
    // each once. passivate and wait(head) leave it as it is.
    bool interrupted() const { return interrupted_; }
    // The cause given to the last interrupt; 0 when there was none.
    int interruptCause() const { return interrupted_ ? interruptCause_ : 0; }
    void clearInterrupt() { interrupted_ = false; }

protected:
    // Stops the thread now, as the destructor does. A derived class whose body
    // uses its members calls this in its own destructor, so that the body is
    // unwound while they still exist.
    using ProcessThread::endThread;

private:
    // Whether the end of the body resumes the next process; the main block's
    // does not, since the end of its body ends the run. Decided by the kernel
    // alone: no derived class can make the end of its body end the run.
    bool handsOnAtEndOfBody() const;

    // Whether the calling thread may act as this process: it is this
    // process's own, this process holds the processor of its simulation, and
    // its destruction has not stopped it. The scheduling operations ask this
    // once, and take their ordinary course when it holds.
    inline bool actsForItself() const;
    // Whether the calling thread is this process's own (on fibers: whether
    // its fiber runs); what isCallingThread answers.
    inline bool runsOnCallingThread() const;
    // The notice that the next activation places: the one of the two that is
    // not the process's notice now.
    EventNotice& spareNotice() { return notice_ == &notices_[0] ? notices_[1] : notices_[0]; }
    // Takes the notice out of its set (when it is in one) and leaves the
    // process without one.
    void dropNotice();

    // The thread's body: actions(), then the end-of-body hand-over.
    void run() final;
    // Resumes another process's thread; a process without a thread would leave
    // every process suspended, so that ends the program with a message.
    static void resumeProcess(Process* next);

    // Takes the processor on this process's thread: binds the thread to the
    // process's simulation and records the process as the one running.
    inline void takeProcessor();
    // transferControl() without its check for a stopped body, for the
    // scheduling operations, which have made that check already.
    void handOverToCurrent();
    // The same for a process that acts for itself (actsForItself holds) in
    // the run whose set is `set`: the process of the set's first notice, when
    // it is another, gets the processor.
    inline void handOverInRun(detail::NoticeSet& set);
    // Gives the processor to `next`, another process, from this process's
    // own thread; returns once this process has it again.
    inline void switchToProcess(Process& next);
    // Starts loading, on fibers, what the events after the next one will
    // read, from the set's first notice on (hand_over.h).
    static inline void loadAhead(const EventNotice& first);
    // activate(false, after, 0, &place, false) made for a resource's
    // release by the process that acts for itself in `context` (an
    // unwatched run), without its checks of the caller and its hand-over,
    // which cannot change who is current: answers false, having done
    // nothing, where the general activation must decide.
    inline bool wakeBehind(Process& place, detail::Context& context);
    // The process that gets the processor when `next`, the process of the
    // first notice of `set`, is due: while it is one that would only find
    // the units of a resource short again and wait anew (rewait_), it waits
    // anew here, with no switch to it, and the process of the notice after
    // it is looked at in turn. Out of line: most hand-overs never call it.
    static Process* afterRewaits(detail::Context& context, detail::NoticeSet& set, Process* next);

    // A rename of the process: its notices' names are written anew at their
    // next refresh.
    void beforeRename() final;

    // What every scheduling operation reads comes first, beside the thread
    // that the hand-over reads and followed by the notices, so that an event
    // touches few cache lines of its process; what an event leaves alone
    // comes after the notices.
    // One of notices_, or none while the process is not scheduled.
    EventNotice* notice_ = nullptr;
    // Set when the process's destruction stops its thread.
    std::atomic<bool> stopping_{false};
    bool terminated_ = false;
    bool started_ = false;
    bool interrupted_ = false;
    int interruptCause_ = 0;
    // The simulation of this process, recorded when it first gets a notice.
    std::shared_ptr<detail::Context> context_;
    // While the process waits on fibers in a resource's acquire: what its
    // next test reads (hand_over.h).
    const detail::Rewait* rewait_ = nullptr;
    // The process's two notices, each in the sequencing set only while it is
    // notice_ (a reactivation places the other before the old one goes).
    EventNotice notices_[2]{{EventNotice::OfProcess{}, this}, {EventNotice::OfProcess{}, this}};
    // Calls of a scheduling operation after the destruction stopped the
    // body (stopped_process.h): the process's own count, whatever runs it.
    int callsAfterStop_ = 0;
    // Made when a handle or a record of the process kept elsewhere (a
    // priority resource's holder, say) first needs it (process_handle.h):
    // how the body ended, who waits for that, and a token that expires with
    // the process.
    mutable std::shared_ptr<detail::ProcessRecord> record_;

    friend struct detail::KernelAccess;
    friend class Simulation;
    friend class ProcessHandle;
    template <typename F, typename... Args> friend class FunctionProcess;
};

} // namespace sim

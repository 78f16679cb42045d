// A small model stopped in a debugger: a queue of two links (one renamed after
// the queue's last change), a link in no list, a sequencing set of four
// notices, one of them for a process renamed after it was scheduled and one
// for a process that kept the name it was given at birth, and a link that
// kept its own. The debugger stops in inspectHere() with the globals below
// pointing at them; the program prints the names that were never set, which
// hold addresses, so that the check can compare them.
// tests/debug/check_printers.cmake runs it under gdb and checks what the
// printers show.

#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <cstdio>

namespace {

class Worker : public sim::Process {
public:
    void actions() override { hold(1); }
};

} // namespace

sim::Head* inspectedQueue = nullptr;
sim::Head* inspectedSet = nullptr;
sim::Link* inspectedLink = nullptr;
sim::EventNotice* inspectedNotice = nullptr;
sim::Process* inspectedProcess = nullptr;
sim::Process* inspectedUnnamed = nullptr;
sim::Link* inspectedUnnamedLink = nullptr;

// Times whose texts the printers must write as the library does; the program
// prints the library's texts, one a line, and the debugger its own.
double inspectedTimes[] = {0.05, 1.0 / 3, 10080.000001, 1234567890, -2.5, 9999999999.9, 0.1, 5e-324, 1e300, 2.5e-7};

// Where the debugger stops; kept out of line so that it has a frame.
[[gnu::noinline]] void inspectHere()
{
    asm volatile("" ::: "memory");
}

int main()
{
    for (double t : inspectedTimes)
        std::printf("time text %s\n", sim::timeText(t).c_str());
    std::fflush(stdout);
    return sim::runSimulation([](sim::Simulation& block) {
        sim::Head queue;
        queue.setName("Queue");
        sim::Link a;
        sim::Link b;
        sim::Link loose;
        a.setName("a");
        b.setName("b");
        loose.setName("loose");
        a.into(&queue);
        b.into(&queue);
        Worker early;
        Worker late;
        Worker unnamed;
        sim::Link unnamedLink;
        early.setName("Early");
        late.setName("Late");
        early.activateAt(12.5);
        late.activateAt(1e12);
        unnamed.activateAt(20);
        std::printf("unnamed process %s\nunnamed notice %s\nunnamed link %s\n", unnamed.getName().c_str(),
            unnamed.notice()->getName().c_str(), unnamedLink.getName().c_str());
        std::fflush(stdout);
        early.setName("Early renamed");
        b.setName("b renamed");

        inspectedQueue = &queue;
        inspectedSet = sim::SQS;
        inspectedLink = &loose;
        inspectedNotice = early.notice();
        inspectedProcess = &early;
        inspectedUnnamed = &unnamed;
        inspectedUnnamedLink = &unnamedLink;
        inspectHere();

        block.hold(1e13);
    });
}

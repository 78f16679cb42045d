// What a model may not do to the kernel's state, checked by the compiler.
// Built as it is, the file holds the allowed uses and must compile, so that a
// failure below means the refusal and not the test. Built with REFUSALS, it
// holds every refused use, each in a block that begins with a line
// "// case <name>: <reason>"; each block must fail to compile, with an
// error that matches its reason, and nothing outside the blocks may.

#include <simulation/event_notice.h>
#include <simulation/head.h>
#include <simulation/link.h>
#include <simulation/process.h>
#include <simulation/resource.h>

#include <string>

#ifndef REFUSALS

// A process with a body, a list read through a const head, a waiter taken
// out through a list that the model owns, a resource's queue read.
struct Worker : sim::Process {
    void actions() override { hold(1); }
};
std::string names(const sim::Head& h)
{
    std::string text;
    for (const sim::Link* l = h.first(); l != nullptr; l = l->suc())
        text += l->getName() + (l->owner() == &h ? "" : "?");
    return text;
}
void takeOut(sim::Head& h)
{
    if (sim::Link* l = h.first())
        l->out();
}
std::string firstWaiter(const sim::Resource& r)
{
    const sim::Link* l = r.waiting().first();
    return l == nullptr ? "" : l->getName();
}

#else

// case a_derived_process_writes_the_ring_pointers: private
struct WritesPred : sim::Process {
    void actions() override { predLink_ = nullptr; }
};
// case a_derived_link_writes_its_successor: private
struct WritesSuc : sim::Link {
    void relink() { sucLink_ = this; }
};
// case a_waiter_out_through_a_const_head: const
void takeOutOfConst(const sim::Head& queue)
{
    queue.first()->out();
}
// case a_neighbour_moved_through_a_const_link: const
void moveNeighbour(const sim::Link& l, sim::Head& other)
{
    l.suc()->into(&other);
}
// case the_list_of_a_const_link_cleared: const
void emptyOwner(const sim::Link& l)
{
    l.owner()->clear();
}
// case a_waiter_out_of_a_resource_queue: const
void takeOutOfResource(sim::Resource& r)
{
    r.waiting().first()->out();
}
// case a_body_whose_end_ends_the_run: override
struct EndsTheRun : sim::Process {
    void actions() override {}
    bool handsOnAtEndOfBody() const override { return false; }
};
// case a_process_links_itself_unguarded: private
struct LinksItself : sim::Process {
    void actions() override { linkLast(*owner()); }
};

#endif

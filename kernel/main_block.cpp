#include <simulation/event_notice.h>
#include <simulation/main_block.h>
#include <simulation/sequencing_set.h>

#include "context.h"
#include "fatal_error.h"
#include "kernel_access.h"
#include "notice_set.h"
#include "platform/thread_layer.h"
#include "stopped_process.h"

namespace sim {

namespace {

// A main block may be created only on a thread that belongs to no simulation;
// answers true so that it can stand where the Process part is constructed,
// before any thread is made.
bool refuseSecondMainBlock()
{
    if (detail::boundContext() != nullptr)
        detail::fatalError("a main block was created on a thread that already belongs to a simulation "
                           "(inside a process body, or while another main block made there exists); "
                           "run another simulation on a thread of its own");
    detail::installStopTerminateHandler();
    return true;
}

} // namespace

Simulation::Simulation(int flag, MainProgram mainProgram, const Settings& settings)
    // The block's thread is made below, once the block's settings are in place.
    : Process(!refuseSecondMainBlock())
    , mainProgram_(std::move(mainProgram))
    , starter_(&detail::ownContext())
{
    // Counted before any process of the run is made (the destructor uncounts it).
    platform::countSimulationStarted();
    setName("Simulation");
    auto context = std::make_shared<detail::Context>();
    context->block = this;
    context->settings = settings;
    context->generator = starter_->generator;
    auto* set = new detail::NoticeSet;
    set->setName("SQS");
    set->setContentTracking(settings.contentTracking);
    context->set = set;
    context->notices = set;
    detail::KernelAccess::setContext(*this, context);
    detail::bind(context.get());
    Process::start();
    // The block's own notice at time 0, first in the empty set: the block is
    // the current process from now on, and the activation hands nothing over.
    activateNow();
    if (flag != 0) {
        // From here on the block's thread holds the processor.
        context->runner = this;
        resume();
    }
}

Simulation::~Simulation()
{
    platform::countSimulationEnded();
    detail::Context& context = *detail::KernelAccess::contextOf(*this);
    // The processes it owns go first, while their notices' set still exists.
    context.destroyOwned();
    delete context.notices;
    context.set = nullptr;
    context.notices = nullptr;
    starter_->generator = context.generator;
    if (detail::boundContext() == &context)
        detail::bind(nullptr);
}

void Simulation::actions()
{
    if (mainProgram_)
        mainProgram_(*this);
}

void Simulation::stop()
{
    detail::Context& context = *detail::KernelAccess::contextOf(*this);
    if (!context.callerHoldsProcessor())
        return;
    Process* runner = context.runner;
    context.endRun(detail::RunEnd::stopped);
    // Nobody resumes the stopping process again: it waits to be destroyed.
    if (runner != nullptr)
        detail::KernelAccess::suspendForGood(*runner);
}

void Simulation::waitForRunEnd()
{
    detail::KernelAccess::contextOf(*this)->awaitRunEnd();
}

const Settings& Simulation::settings() const
{
    return detail::KernelAccess::contextOf(*this)->settings;
}

void Simulation::runUntil(double t)
{
    if (current() != this)
        return;
    reactivateAt(t);
}

int runSimulation(Simulation::MainProgram mainProgram)
{
    return runSimulation(Settings{}, std::move(mainProgram));
}

int runSimulation(const Settings& settings, Simulation::MainProgram mainProgram)
{
    std::exception_ptr failure;
    {
        Simulation block(1, std::move(mainProgram), settings);
        if (!block.hasThread())
            detail::fatalError("the system refused to create the main block's thread");
        detail::Context& context = *detail::KernelAccess::contextOf(block);
        block.waitForRunEnd();
        if (context.runEnd() == detail::RunEnd::stalled)
            detail::fatalError(context.stallReport().c_str());
        failure = context.failure();
    }
    if (failure)
        std::rethrow_exception(failure);
    return 0;
}

} // namespace sim

#include "fatal_error.h"

#include "context.h"
#include "platform/thread_layer.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace sim::detail {

namespace {

// The labels by host thread. Never destroyed: a fatal error may come while
// the program's statics are being destroyed.
struct RunLabels {
    std::mutex lock;
    std::map<std::thread::id, std::string> byHost;
};

RunLabels& runLabels()
{
    static auto* labels = new RunLabels;
    return *labels;
}

} // namespace

void setRunLabel(const std::string& label)
{
    RunLabels& labels = runLabels();
    std::lock_guard<std::mutex> guard(labels.lock);
    if (label.empty())
        labels.byHost.erase(std::this_thread::get_id());
    else
        labels.byHost[std::this_thread::get_id()] = label;
}

void fatalError(const char* reason)
{
    std::string label;
    if (const Context* context = boundContext()) {
        RunLabels& labels = runLabels();
        std::lock_guard<std::mutex> guard(labels.lock);
        auto found = labels.byHost.find(context->hostThread);
        if (found != labels.byHost.end())
            label = found->second + ": ";
    }
    std::fflush(stdout);
    std::fprintf(stderr, "simulation: %s%s\n", label.c_str(), reason);
    std::fflush(stderr);
    // Other process threads are suspended in the middle of their bodies; end
    // the program without running static destructors under them.
    platform::endProgramAtOnce(fatalExitStatus);
}

} // namespace sim::detail

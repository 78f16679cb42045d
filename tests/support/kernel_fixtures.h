#pragma once

// Small processes for kernel tests.

#include <simulation/process.h>

#include <functional>
#include <utility>

namespace sim::testing {

// A process whose body is a function given to it; without a thread when
// asked, for tests that only rank notices.
class ScriptedProcess : public Process {
public:
    using Body = std::function<void(ScriptedProcess&)>;

    explicit ScriptedProcess(Body body = {}, bool startThread = true)
        : Process(startThread)
        , body_(std::move(body))
    {
    }
    // Stop the thread while the body's captures still exist.
    ~ScriptedProcess() override { endThread(); }

    void actions() override
    {
        if (body_)
            body_(*this);
    }

private:
    Body body_;
};

} // namespace sim::testing

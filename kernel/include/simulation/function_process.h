#pragma once

#include <simulation/config.h>

#include <simulation/process.h>
#include <simulation/process_handle.h>

#include <concepts>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace sim {

namespace detail {

// Whether f is called with the process first: f(self, args...), or with
// the arguments alone.
template <typename F, typename... Args>
inline constexpr bool takesProcess = std::is_invocable_v<F&, Process&, Args&...>;

template <typename F, typename... Args> struct BodyResultOf {
    using type = std::invoke_result_t<F&, Args&...>;
};
template <typename F, typename... Args>
    requires takesProcess<F, Args...>
struct BodyResultOf<F, Args...> {
    using type = std::invoke_result_t<F&, Process&, Args&...>;
};

// A callable that a FunctionProcess can run with these arguments (as they
// are kept: decayed).
template <typename F, typename... Args>
concept FunctionBody = !std::derived_from<std::remove_cvref_t<F>, Process> &&
    (takesProcess<std::decay_t<F>, std::decay_t<Args>...> || std::is_invocable_v<std::decay_t<F>&, std::decay_t<Args>&...>);

} // namespace detail

// What a body made of f and its arguments returns.
template <typename F, typename... Args> using BodyResult = typename detail::BodyResultOf<F, Args...>::type;

// A process whose body is a callable with its arguments, kept (decayed, as
// std::thread keeps them) for as long as the process exists:
//
//     sim::FunctionProcess p([](sim::Process& self, int id) { self.hold(id); }, 3);
//     p.activateAt(0);
//
// The callable is given the process itself first when it takes a Process&
// there (the scheduling operations are the process's own members), else
// only the arguments, which it gets as lvalues. Everything else is as for a
// class derived from Process: the thread is made at construction, the body
// runs once activated, and the name reads "Process <address>" until it is
// set. The process is destroyed by another process or the program, never by
// itself; its destruction unwinds a suspended body while the callable and
// its arguments still exist.
//
// A body that returns a value keeps it: task() is a handle whose result()
// answers it once the body has returned.
template <typename F, typename... Args> class FunctionProcess final : public Process {
public:
    using Result = BodyResult<F, Args...>;

    template <typename G, typename... A>
        requires std::is_constructible_v<F, G&&>
    explicit FunctionProcess(G&& f, A&&... args)
        : body_(std::forward<G>(f))
        , args_(std::forward<A>(args)...)
    {
        if constexpr (!std::is_void_v<Result>)
            recordOf(*this) = std::make_shared<detail::ResultRecord<Result>>(*this);
    }
    ~FunctionProcess() override { endThread(); }

    FunctionProcess(const FunctionProcess&) = delete;
    FunctionProcess& operator=(const FunctionProcess&) = delete;

    void actions() override
    {
        if constexpr (std::is_void_v<Result>) {
            invoke();
        } else {
            Result value = invoke();
            static_cast<detail::ResultRecord<Result>&>(*recordOf(*this)).value.emplace(std::move(value));
        }
    }

    // The handle of this process, with the body's result.
    Task<Result> task()
        requires(!std::is_void_v<Result>)
    {
        return Task<Result>(recordOf(*this));
    }

private:
    static std::shared_ptr<detail::ProcessRecord>& recordOf(Process& p) { return p.record_; }

    Result invoke()
    {
        return std::apply(
            [this](auto&... args) -> Result {
                if constexpr (detail::takesProcess<F, Args...>)
                    return std::invoke(body_, static_cast<Process&>(*this), args...);
                else
                    return std::invoke(body_, args...);
            },
            args_);
    }

    F body_;
    std::tuple<Args...> args_;
};

template <typename G, typename... A>
FunctionProcess(G&&, A&&...) -> FunctionProcess<std::decay_t<G>, std::decay_t<A>...>;

} // namespace sim

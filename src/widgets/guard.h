#pragma once
// Every handler that Qt calls runs inside the guard: no exception may cross
// the event loop. The silent abort ends an operation after its own message;
// any other exception goes to the application's exception handler.

#include <concepts>
#include <exception>
#include <functional>
#include <utility>

namespace korva::widgets {

// Ends the current operation without a further message.
class Abort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

using ExceptionHandler = std::function<void(const std::exception &)>;

// Installs the handler (the error window does, at start-up) and returns the
// previous one. With none installed, the text is shown in an error dialog.
ExceptionHandler setExceptionHandler(ExceptionHandler handler);

// Hands an exception that no code handled to the installed handler; an Abort
// is dropped. Never throws.
void reportException(std::exception_ptr error) noexcept;

// Runs `f`, keeping every exception inside.
template <class F> void guarded(F &&f) noexcept
{
    try {
        std::forward<F>(f)();
    } catch (...) {
        reportException(std::current_exception());
    }
}

// Wraps a handler for QObject::connect: the result accepts the signal's
// arguments (or fewer, as Qt allows) and runs the handler guarded.
template <class F> auto guard(F f)
{
    return [f = std::move(f)]<class... A>(A &&...args) requires std::invocable<const F &, A...>
    {
        guarded([&] { std::invoke(f, std::forward<A>(args)...); });
    };
}

}  // namespace korva::widgets

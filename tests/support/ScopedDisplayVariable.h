#pragma once

#include <QByteArray>

#include <optional>

namespace quillfern {

// Sets or unsets DISPLAY for one test and puts the old value back afterwards, so code that
// connects to "the" X display reaches the test's server or none.
class ScopedDisplayVariable {
public:
    explicit ScopedDisplayVariable(const std::optional<QByteArray>& display)
        : saved_(qEnvironmentVariableIsSet("DISPLAY") ? std::optional<QByteArray>(qgetenv("DISPLAY")) : std::nullopt)
    {
        apply(display);
    }
    ~ScopedDisplayVariable() { apply(saved_); }

    ScopedDisplayVariable(const ScopedDisplayVariable&) = delete;
    ScopedDisplayVariable& operator=(const ScopedDisplayVariable&) = delete;

private:
    static void apply(const std::optional<QByteArray>& display)
    {
        if (display)
            qputenv("DISPLAY", *display);
        else
            qunsetenv("DISPLAY");
    }

    std::optional<QByteArray> saved_;
};

} // namespace quillfern

#pragma once

#include "platform/MainLoop.h"
#include "platform/MainThread.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

// Observable state. An owner declares a signal `willChange()` and one `xChanged()` signal per
// property, and assigns every property through assignObserved():
//
//   void Model::setCount(int value)
//   {
//       assignObserved(this, count_, value, &Model::countChanged, [this] { updateTotals(); });
//   }
//
// willChange() is emitted before every assignment, equal or not, so its slots still see the old
// value; then the value is stored, invariants and side effects run, and xChanged() is emitted.
// Views use a RedrawCoalescer to redraw once per turn from the new values.

namespace quillfern {

template <class Owner, class Field, class Value, class AfterStore>
void assignObserved(Owner* owner, Field& field, Value&& value, void (Owner::*changed)(), AfterStore&& afterStore)
{
    assertMainThread();
    emit owner->willChange();
    field = std::forward<Value>(value);
    std::forward<AfterStore>(afterStore)();
    emit(owner->*changed)();
}

template <class Owner, class Field, class Value>
void assignObserved(Owner* owner, Field& field, Value&& value, void (Owner::*changed)())
{
    assignObserved(owner, field, std::forward<Value>(value), changed, [] {});
}

// Calls `redraw` once on the turn after the first willChange() of any observed object; later
// changes in the same turn join that redraw, which reads the values as they are by then.
class RedrawCoalescer final : public QObject {
    Q_OBJECT
public:
    RedrawCoalescer(MainLoop& loop, std::function<void()> redraw, QObject* parent = nullptr)
        : QObject(parent)
        , loop_(loop)
        , redraw_(std::move(redraw))
    {
    }

    // Main thread. Watches an owner's willChange() until either goes away.
    template <class Owner>
    void observe(Owner* owner)
    {
        assertMainThread();
        connect(owner, &Owner::willChange, this, &RedrawCoalescer::noteChange);
    }

    bool isRedrawPending() const { return pending_; }

    // Main thread: a change is coming; schedules the redraw unless one is already scheduled.
    void noteChange()
    {
        if (pending_)
            return;
        pending_ = true;
        QPointer<RedrawCoalescer> self(this);
        loop_.post([self] {
            if (!self)
                return;
            self->pending_ = false;
            self->redraw_();
        });
    }

private:
    MainLoop& loop_;
    std::function<void()> redraw_;
    bool pending_ = false;
};

} // namespace quillfern

/*
 * Tests assignObserved through Counter, whose setters send every store through it, and
 * RedrawCoalescer through a manual main loop. Each test expects willChange before the store, then
 * the optional side effect, then the property's own signal, even for an equal value. Queued
 * redraws run only at runUntilIdle.
 */
#include "platform/Observable.h"

#include "support/ManualMainLoop.h"

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace quillfern {
namespace {

class Counter : public QObject {
    Q_OBJECT
public:
    int count() const { return count_; }
    QString label() const { return label_; }
    int total() const { return total_; }

    void setCount(int value)
    {
        // The side effect reads count_ after the store, so total_ is a running sum: setting 3 then
        // 4 gives 3 then 7.
        assignObserved(this, count_, value, &Counter::countChanged, [this] { total_ += count_; });
    }
    void setLabel(const QString& value) { assignObserved(this, label_, value, &Counter::labelChanged); }

signals:
    void willChange();
    void countChanged();
    void labelChanged();

private:
    int count_ = 0;
    QString label_;
    int total_ = 0; // kept by the setter's side effect
};

class ObservableTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualMainLoop loop{clock};
    Counter counter;
};

TEST_F(ObservableTest, WillChangeSeesTheOldValueAndChangedTheNewOne)
{
    std::vector<int> before;
    std::vector<int> after;
    QObject::connect(&counter, &Counter::willChange, [&] { before.push_back(counter.count()); });
    QObject::connect(&counter, &Counter::countChanged, [&] { after.push_back(counter.total()); });
    counter.setCount(3);
    counter.setCount(4);
    // willChange fires before the store, so it sees 0 before the first set and 3 before the
    // second.
    EXPECT_EQ(before, (std::vector<int>{0, 3}));
    EXPECT_EQ(after, (std::vector<int>{3, 7})); // side effects ran before the changed signal
}

TEST_F(ObservableTest, EqualAssignmentStillNotifies)
{
    // Stores the label first, so the later equal assignment is the one counted.
    counter.setLabel(QStringLiteral("same"));
    int willChange = 0;
    int changed = 0;
    QObject::connect(&counter, &Counter::willChange, [&] { ++willChange; });
    QObject::connect(&counter, &Counter::labelChanged, [&] { ++changed; });
    counter.setLabel(QStringLiteral("same"));
    EXPECT_EQ(willChange, 1);
    EXPECT_EQ(changed, 1);
}

TEST_F(ObservableTest, ChangesInOneTurnGiveOneRedrawWithTheFinalValues)
{
    std::vector<std::pair<int, QString>> redraws;
    RedrawCoalescer coalescer(loop, [&] { redraws.emplace_back(counter.count(), counter.label()); });
    coalescer.observe(&counter);

    counter.setCount(1);
    counter.setLabel(QStringLiteral("a"));
    counter.setCount(2);
    // Nothing redraws within the turn; the idle run gives one redraw with count 2 and label "a".
    EXPECT_TRUE(redraws.empty());
    loop.runUntilIdle();
    ASSERT_EQ(redraws.size(), 1u);
    EXPECT_EQ(redraws[0], std::make_pair(2, QStringLiteral("a")));

    // An equal value still counts as a change, so one more redraw is queued; the next idle run,
    // with no change, adds none.
    counter.setCount(2);
    loop.runUntilIdle();
    EXPECT_EQ(redraws.size(), 2u);
    loop.runUntilIdle();
    EXPECT_EQ(redraws.size(), 2u);
}

TEST_F(ObservableTest, GoneCoalescerDoesNotRedraw)
{
    int redraws = 0;
    auto* coalescer = new RedrawCoalescer(loop, [&] { ++redraws; });
    coalescer->observe(&counter);
    counter.setCount(5);
    // Deleting the coalescer before its queued redraw runs must drop that redraw, and later
    // changes must not reach it.
    delete coalescer;
    loop.runUntilIdle();
    counter.setCount(6);
    loop.runUntilIdle();
    EXPECT_EQ(redraws, 0);
}

} // namespace
} // namespace quillfern

#include "ObservableTest.moc"

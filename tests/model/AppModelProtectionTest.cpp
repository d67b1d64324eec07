// The crop editor's hold on a screenshot: what protecting and releasing leave in the model.

#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;

// Each step protects or releases one of two fixed ids, so a case can mix holds on a and b in any
// order.
enum class Step { protectA, protectB, releaseA, releaseB };

struct ProtectionCase {
    const char* name;
    std::vector<Step> steps;
    QSet<QUuid> expected;
};

TEST(AppModelProtectionTest, ProtectingAndReleasingLeaveOnlyTheHeldIds)
{
    const QUuid a = RecordBuilder::uuid(1);
    const QUuid b = RecordBuilder::uuid(2);
    // By these expectations, protecting an id twice still needs only one release to free it, and
    // releasing an id twice, or one never held, leaves the set empty.
    const std::vector<ProtectionCase> cases = {
        {"nothing held", {}, {}},
        {"one held", {Step::protectA}, {a}},
        {"held twice, one release frees it", {Step::protectA, Step::protectA, Step::releaseA}, {}},
        {"released twice", {Step::protectA, Step::releaseA, Step::releaseA}, {}},
        {"release of an id not held", {Step::releaseB}, {}},
        {"one released, the other kept", {Step::protectA, Step::protectB, Step::releaseA}, {b}},
    };
    for (const ProtectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh harness and model, so holds from one case never carry into the
        // next.
        ModelHarness h;
        AppModel& model = h.make();
        for (const Step step : c.steps) {
            switch (step) {
            case Step::protectA: model.protectItem(a); break;
            case Step::protectB: model.protectItem(b); break;
            case Step::releaseA: model.releaseItem(a); break;
            case Step::releaseB: model.releaseItem(b); break;
            }
        }
        // The whole set is compared, so any id still held beyond the expected ones fails the case.
        EXPECT_EQ(model.protectedItems(), c.expected);
    }
}

} // namespace
} // namespace quillfern

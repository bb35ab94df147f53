// Live recomputation: bursts of requests end in one run with the latest
// values, runs never nest, buttons flush and Cancel drops.
#include <QCoreApplication>
#include <QEvent>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "app/widgets/CoalescedRecompute.h"

TEST(CoalescedRecompute, BurstEndsInOneRunWithTheLatestValue)
{
    int value = 0;
    std::vector<int> seen;
    CoalescedRecompute recompute([&] { seen.push_back(value); }, nullptr);
    for (value = 1; value <= 5; ++value)
        recompute.Request();
    value = 5;
    EXPECT_TRUE(seen.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<int>{5});
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 1u);
}

namespace {
// Runs its action when an event posted to it arrives, as a queued key press would.
class CoalescedRecomputeTestPoster : public QObject
{
public:
    explicit CoalescedRecomputeTestPoster(std::function<void()> action) : action(std::move(action)) {}
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        action();
        return true;
    }

private:
    std::function<void()> action;
};
}  // namespace

// A change already queued when the run's turn comes (the next step of a
// held key) is taken into that run instead of costing one more.
TEST(CoalescedRecompute, AChangeQueuedBehindTheWaitingRunJoinsIt)
{
    int value = 1;
    std::vector<int> seen;
    CoalescedRecompute recompute([&] { seen.push_back(value); }, nullptr);
    CoalescedRecomputeTestPoster next([&] {
        value = 2;
        recompute.Request();
    });
    recompute.Request();
    QCoreApplication::postEvent(&next, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<int>{2});
}

TEST(CoalescedRecompute, RequestsDuringARunGiveOneMoreRunNeverANestedOne)
{
    int depth = 0;
    int maxDepth = 0;
    int runs = 0;
    CoalescedRecompute* self = nullptr;
    CoalescedRecompute recompute(
        [&] {
            ++runs;
            maxDepth = std::max(maxDepth, ++depth);
            if (runs == 1) {
                // A slow run that lets the loop deliver more changes.
                self->Request();
                self->Request();
                QCoreApplication::processEvents();
                self->Flush();
            }
            --depth;
        },
        nullptr);
    self = &recompute;
    recompute.Request();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_FALSE(recompute.IsPending());
}

TEST(CoalescedRecompute, FlushRunsAWaitingRequestAndDropForgetsIt)
{
    int runs = 0;
    CoalescedRecompute recompute([&] { ++runs; }, nullptr);
    recompute.Flush();
    EXPECT_EQ(runs, 0);
    recompute.Request();
    recompute.Flush();
    EXPECT_EQ(runs, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    recompute.Request();
    recompute.Drop();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

#include "engine/core/signal.h"

#include <gtest/gtest.h>

using vel::Signal;

TEST(Signal, EmitsToListenersInConnectionOrder) {
    Signal<int> s;
    std::vector<int> got;
    s.connect([&](int v) { got.push_back(v); });
    s.connect([&](int v) { got.push_back(v * 10); });
    s.emit(3);
    EXPECT_EQ(got, (std::vector<int>{3, 30}));
}

TEST(Signal, DisconnectDuringEmitIsSafe) {
    Signal<> s;
    int a = 0, b = 0, c = 0;
    Signal<>::Id ida = 0, idb = 0;
    ida = s.connect([&] {
        ++a;
        s.disconnect(ida);
        s.disconnect(idb);
    });
    idb = s.connect([&] { ++b; });
    s.connect([&] {
        ++c;
        s.connect([&] { ++c; });
    });
    s.emit();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);  // removed by an earlier listener of the same emit
    EXPECT_EQ(c, 1);  // the listener connected during the emit waits for the next one
    s.emit();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(s.listener_count(), 3u);
}

// A layout pass asked for while one runs waits for it and runs after it,
// once however many times it was asked.
#include <gtest/gtest.h>

#include <QList>
#include <functional>

#include "toolkit/layout_pass.h"

TEST(LayoutPass, NestedRequestsRunAfterTheCurrentPass) {
    struct Case {
        const char* name;
        int nestedAsks;  // requests made during the first pass
        int passes;      // passes that run
    };
    const Case cases[] = {{"none", 0, 1}, {"one", 1, 2}, {"three", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutPass pass;
        QList<int> depths;
        int depth = 0;
        std::function<void()> layout = [&] {
            ++depth;
            depths.append(depth);
            if (depths.size() == 1)
                for (int i = 0; i < c.nestedAsks; ++i) pass.run(layout);
            EXPECT_TRUE(pass.running());
            --depth;
        };
        pass.run(layout);
        EXPECT_EQ(depths.size(), c.passes);
        EXPECT_EQ(depths, QList<int>(c.passes, 1)) << "no pass runs inside another";
        EXPECT_FALSE(pass.running());
    }
}

TEST(LayoutPass, ALayoutThatAlwaysAsksAgainStopsAndTheNextRequestRuns) {
    LayoutPass pass;
    int runs = 0;
    std::function<void()> layout = [&] {
        ++runs;
        pass.run(layout);
    };
    pass.run(layout);
    EXPECT_EQ(runs, LayoutPass::kMaxPasses);
    EXPECT_FALSE(pass.running());
    pass.run([&] { ++runs; });
    EXPECT_EQ(runs, LayoutPass::kMaxPasses + 1);
}

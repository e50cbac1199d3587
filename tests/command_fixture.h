// A freshly loaded Quorbel.p and a stand-in host, for tests of the module's behaviour.
#pragma once

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "standin/host.h"
#include "standin/module.h"

namespace quorbel::testing {

inline const char *builtModulePath() { return QUORBEL_MODULE_PATH; }

class CommandTest : public ::testing::Test {
  protected:
    // Adds the points to the mesh and selects them in the order given.
    void selectPoints(std::initializer_list<standin::Position> positions) {
        for (const standin::Position &p : positions) {
            host_.mesh().selectPoint(host_.mesh().addPoint(p));
        }
    }

    int run(std::string_view command) { return host_.run(module_, command); }

    // A sound module never breaks the host's protocol, on any path.
    void TearDown() override {
        for (const std::string &fault : host_.faults()) {
            ADD_FAILURE() << "host protocol fault: " << fault;
        }
    }

    standin::LoadedModule module_{builtModulePath()};
    standin::Host host_;
};

inline void expectNear(const standin::Position &actual, const standin::Position &expected, double tolerance = 1e-12) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], tolerance)
            << "component " << i;
    }
}

}  // namespace quorbel::testing

// A freshly loaded Quorbel.p and a stand-in host, for tests of the module's behaviour.
#pragma once

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "standin/host.h"
#include "standin/module.h"
#include "standin/system.h"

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

    int run(std::string_view command) { return host_.run(*module_, command); }
    int run(std::string_view command, std::string_view panelScript) {
        host_.setPanelScript(panelScript);
        return run(command);
    }

    // Unloads the module and loads it again, as the host does when it restarts.
    void reloadModule() {
        module_.reset();
        module_.emplace(builtModulePath());
    }

    // The one panel of the last run, and one of its controls by label or "#N".
    const standin::PanelRecord &panel() const {
        if (host_.panels().size() != 1) {
            throw std::logic_error("the last run made " + std::to_string(host_.panels().size()) + " panels");
        }
        return *host_.panels()[0];
    }
    const standin::ControlRecord &control(std::string_view label) const {
        const standin::ControlRecord *found = panel().find(label);
        if (found == nullptr) {
            throw std::logic_error("the panel has no control " + std::string(label));
        }
        return *found;
    }

    // The last run reported `text`: on the clipboard, and in one box with "Copied".
    void expectReported(const std::string &text) const {
        expectOneMessage(standin::Op::Info, text, "Copied");
        EXPECT_EQ(standin::clipboardText(), std::optional<std::string>(text));
    }

    // The last run reported nothing: no box, the clipboard as it was.
    void expectNothingReported(const std::string &clipboardBefore) const {
        EXPECT_EQ(standin::clipboardText(), std::optional<std::string>(clipboardBefore));
        for (const standin::Message &message : host_.messages()) {
            EXPECT_NE(message.second, std::optional<std::string>("Copied")) << message.first;
        }
    }

    // The single message of the last run.
    void expectOneMessage(standin::Op service, const std::string &first,
                          const std::optional<std::string> &second = std::nullopt) const {
        ASSERT_EQ(host_.messages().size(), 1u);
        EXPECT_EQ(host_.messages()[0].service, service);
        EXPECT_EQ(host_.messages()[0].first, first);
        EXPECT_EQ(host_.messages()[0].second, second);
    }

    // A sound module never breaks the host's protocol, on any path.
    void TearDown() override {
        for (const std::string &fault : host_.faults()) {
            ADD_FAILURE() << "host protocol fault: " << fault;
        }
    }

    std::optional<standin::LoadedModule> module_{std::in_place, builtModulePath()};
    standin::Host host_;
};

inline void expectNear(const standin::Position &actual, const standin::Position &expected, double tolerance = 1e-12) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], tolerance)
            << "component " << i;
    }
}

}  // namespace quorbel::testing

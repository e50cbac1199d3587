// The validator's cases: a selection, a host and a user, drawn from a seed. A case is a
// pure function of (seed, command, index), so any one of them can be replayed alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/host.h"

namespace quorbel::validator {

struct PolygonCase {
    std::uint32_t type;
    std::vector<int> points;
    std::uint32_t flags;
};

struct Case {
    std::uint64_t seed = 0;
    int index = 0;
    std::string command;

    unsigned build = standin::Host::kDefaultBuild;
    int selectionMode = QB_MODE_POINTS;
    const char *layout = "";  // how the coordinates were drawn
    std::vector<standin::Position> points;
    std::vector<int> selectedPoints;  // in selection order
    std::vector<PolygonCase> polygons;
    std::vector<int> selectedPolygons;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> selectedEdges;

    std::optional<standin::Service> withdrawn;
    bool editBeginFails = false;
    bool editBeginExFails = false;
    bool panelCreateFails = false;
    // The counts an inconsistent host answers, by standin::ElementKind.
    std::array<std::optional<int>, 3> reportedCounts{};
    std::string argument;
    std::string panelScript;
};

Case makeCase(std::uint64_t seed, std::string_view command, int index);

// How big a case is, to pick the smallest of those that fail.
std::size_t caseSize(const Case &c);

// One line: what the selection, the host and the user were.
std::string describeCase(const Case &c);

// Sets up `host` as the case says: the mesh, its selection and the host's behaviour.
void applyCase(const Case &c, standin::Host &host);

}  // namespace quorbel::validator

// quorbel_svg_bench: the picture of a run on a mesh of 10^6 points stays under a megabyte
// and takes under a second, zoomed to a selection or drawn whole.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/facts.h"
#include "cli/picture/picture.h"
#include "interface/host_api.h"

namespace {

using quorbel::cli::Picture;
using quorbel::cli::View;

constexpr int kSide = 1000;  // a grid of kSide * kSide points
constexpr std::size_t kMostBytes = 1000000;
constexpr double kMostSeconds = 1.0;

// The grid of unit quads in the x-y plane, made once.
const Picture &gridPicture() {
    static const Picture grid = [] {
        Picture picture;
        picture.title = quorbel::factsOf(quorbel::CommandId::SetQuorbel).name;
        picture.points.reserve(static_cast<std::size_t>(kSide) * kSide);
        for (int j = 0; j < kSide; ++j) {
            for (int i = 0; i < kSide; ++i) {
                picture.points.push_back({static_cast<double>(i), static_cast<double>(j), 0.0});
            }
        }
        picture.polygons.reserve(static_cast<std::size_t>(kSide - 1) * (kSide - 1));
        for (int j = 0; j + 1 < kSide; ++j) {
            for (int i = 0; i + 1 < kSide; ++i) {
                const int a = j * kSide + i;
                picture.polygons.push_back({QB_POLYGON_FACE, {a, a + 1, a + kSide + 1, a + kSide}});
            }
        }
        return picture;
    }();
    return grid;
}

void render(benchmark::State &state, const Picture &picture, View view) {
    std::size_t bytes = 0;
    double slowest = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string svg = quorbel::cli::renderSvg(picture, view);
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["slowest_s"] = slowest;
    if (bytes >= kMostBytes) {
        state.SkipWithError("the picture is a megabyte or more");
    } else if (slowest >= kMostSeconds) {
        state.SkipWithError("the picture took a second or more");
    }
}

// SetQuorbel on two pairs in the middle of the grid: zoomed to them, the rest clipped.
void BM_SvgZoomedToASelection(benchmark::State &state) {
    Picture picture = gridPicture();
    const int middle = kSide / 2 * kSide + kSide / 2;
    picture.selection = {middle, middle + 1, middle + kSide, middle + kSide + 2};
    picture.moves = {{middle + 1, {500.5, 500.0, 0.0}}, {middle + kSide + 2, {500.5, 501.0, 0.0}}};
    picture.run = quorbel::cli::PictureRun{quorbel::CommandId::SetQuorbel,
                                           QB_MODE_POINTS,
                                           "",
                                           {{"Length", 0.5, std::nullopt}, {"sel", std::nullopt, "1 : 2"}},
                                           {},
                                           std::nullopt,
                                           true};
    render(state, picture, View::Auto);
}

// Nothing selected: the whole grid, its fine detail merged.
void BM_SvgWholeMesh(benchmark::State &state) { render(state, gridPicture(), View::Auto); }

// Every point selected and moved: numbers, dots and arrows beyond what can show are merged.
void BM_SvgEveryPointMoved(benchmark::State &state) {
    Picture picture = gridPicture();
    picture.selection.reserve(picture.points.size());
    picture.moves.reserve(picture.points.size());
    for (std::size_t i = 0; i < picture.points.size(); ++i) {
        picture.selection.push_back(static_cast<int>(i));
        const quorbel::meshio::Position &p = picture.points[i];
        picture.moves.push_back({static_cast<int>(i), {p[0] + 0.25, p[1] + 0.25, p[2]}});
    }
    render(state, picture, View::Auto);
}

// The grid's corners, by index: the selection starts at some of them where a command
// needs its first points to span a plane, as the grid's first points do not.
constexpr int kOrigin = 0;                       // (0, 0)
constexpr int kRightCorner = kSide - 1;          // (kSide - 1, 0)
constexpr int kTopCorner = (kSide - 1) * kSide;  // (0, kSide - 1)
constexpr int kFarCorner = kSide * kSide - 1;    // (kSide - 1, kSide - 1)

// Each command with every point selected (every horizontal edge, for GetLength's edges
// mode): its construction merged past what the drawing can show. The selection begins
// with `first`, then holds every other point in mesh order.
void BM_SvgSelectAll(benchmark::State &state, quorbel::CommandId command, int mode,
                     std::vector<quorbel::cli::PictureSetting> settings, std::vector<int> first) {
    const quorbel::CommandFacts &facts = quorbel::factsOf(command);
    Picture picture = gridPicture();
    picture.title = facts.name;
    if (mode == QB_MODE_EDGES) {
        for (int j = 0; j < kSide; ++j) {
            for (int i = 0; i + 1 < kSide; ++i) {
                picture.edges.emplace_back(j * kSide + i, j * kSide + i + 1);
            }
        }
    } else {
        picture.selection = first;
        picture.selection.reserve(picture.points.size());
        for (int i = 0; i < static_cast<int>(picture.points.size()); ++i) {
            if (std::find(first.begin(), first.end(), i) == first.end()) {
                picture.selection.push_back(i);
            }
        }
    }
    picture.run = quorbel::cli::PictureRun{command,
                                           mode,
                                           "",
                                           std::move(settings),
                                           {},
                                           facts.measuring ? std::optional<std::string>("1") : std::nullopt,
                                           !facts.measuring};
    render(state, picture, View::Auto);
}

// The step that "var" gives every point: each ray of its own.
constexpr double kEvenStep = 90.0 / (static_cast<double>(kSide) * kSide - 2);

BENCHMARK_CAPTURE(BM_SvgSelectAll, SetQuorbel, quorbel::CommandId::SetQuorbel, QB_MODE_POINTS,
                  {{"Length", 0.5, std::nullopt}, {"sel", std::nullopt, "1 : 2"}}, {})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SvgSelectAll, SetRightAngle, quorbel::CommandId::SetRightAngle, QB_MODE_POINTS,
                  {{"", std::nullopt, "nearCB"}, {"rot", 0.0, std::nullopt}}, {})
    ->Unit(benchmark::kMillisecond);
// The quarter ellipse over the whole grid: U up the left side, V along the bottom.
BENCHMARK_CAPTURE(BM_SvgSelectAll, SetVecByEllipseAngle, quorbel::CommandId::SetVecByEllipseAngle, QB_MODE_POINTS,
                  {{"rot", kEvenStep, std::nullopt}}, {kTopCorner, kOrigin, kRightCorner})
    ->Unit(benchmark::kMillisecond);
// The right angle at the origin, from the bottom side to the left side.
BENCHMARK_CAPTURE(BM_SvgSelectAll, SetDivAngle, quorbel::CommandId::SetDivAngle, QB_MODE_POINTS, {},
                  {kRightCorner, kOrigin, kTopCorner})
    ->Unit(benchmark::kMillisecond);
// The span along the top side, its tangents from the bottom corners.
BENCHMARK_CAPTURE(BM_SvgSelectAll, MovPntCrvInterpPos, quorbel::CommandId::MovPntCrvInterpPos, QB_MODE_POINTS, {},
                  {kOrigin, kTopCorner, kFarCorner, kRightCorner})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SvgSelectAll, GetLength, quorbel::CommandId::GetLength, QB_MODE_POINTS, {}, {})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SvgSelectAll, GetLengthEdges, quorbel::CommandId::GetLength, QB_MODE_EDGES, {}, {})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SvgSelectAll, GetAngle, quorbel::CommandId::GetAngle, QB_MODE_POINTS, {}, {})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgZoomedToASelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgWholeMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgEveryPointMoved)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

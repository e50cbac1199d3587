// The module as the host finds it: its descriptor, startup and registry.
#include "standin/module.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "command_fixture.h"

namespace quorbel {
namespace {

using standin::LoadedModule;
using standin::ModuleError;
using testing::builtModulePath;

// Loads the built module and holds its descriptor and command registry against fixed values. One
// table gives the expected commands in order, and a shared helper compares a loaded module with
// it, both after a single load and over repeated loads. Other tests look at the raw server records
// for shared data and at the error for a path that cannot be loaded.
TEST(ModuleDescriptor, HoldsTheValuesTheHostChecks) {
    const LoadedModule module(builtModulePath());
    const QbModuleDescriptor &descriptor = module.descriptor();
    EXPECT_EQ(descriptor.syncWord, 0x04121994u);
    EXPECT_EQ(descriptor.version, 3u);
    EXPECT_EQ(descriptor.machine, 0x300u);
    EXPECT_EQ(descriptor.reserved, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(module.token()), 4u);
}

// The two tag lists run in parallel: entry i of `tagTexts` belongs to entry i of `tagCodes`, as
// "spnt" does to 0x50000.
struct ExpectedCommand {
    std::string name;
    std::vector<std::string> tagTexts;
    std::vector<std::uint32_t> tagCodes;
};

// The registry in its order; the measuring commands carry no enable condition.
const std::vector<ExpectedCommand> kRegistry = {
    {"SetQuorbel", {"spnt", "Zindeltools"}, {0x50000, 0x20000}},
    {"SetRightAngle", {"spnt", "Zindeltools"}, {0x50000, 0x20000}},
    {"SetVecByEllipseAngle", {"spnt", "Zindeltools"}, {0x50000, 0x20000}},
    {"SetDivAngle", {"spnt", "Zindeltools"}, {0x50000, 0x20000}},
    {"GetLength", {"Zindeltools"}, {0x20000}},
    {"GetAngle", {"Zindeltools"}, {0x20000}},
    {"MovPntCrvInterpPos", {"spnt", "Zindeltools"}, {0x50000, 0x20000}},
};

void expectRegistry(const LoadedModule &module) {
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(module.commands().size(), kRegistry.size());
    for (std::size_t i = 0; i < kRegistry.size(); ++i) {
        const standin::CommandRecord &command = module.commands()[i];
        SCOPED_TRACE(command.name);
        EXPECT_EQ(command.className, "CommandSequence");
        EXPECT_EQ(command.name, kRegistry[i].name);
        std::vector<std::string> texts;
        std::vector<std::uint32_t> codes;
        for (const standin::TagRecord &tag : command.tags) {
            texts.push_back(tag.text);
            codes.push_back(tag.code);
        }
        EXPECT_EQ(texts, kRegistry[i].tagTexts);
        EXPECT_EQ(codes, kRegistry[i].tagCodes);
    }
}

// The temporary module lives until the end of the full expression, so it outlasts the whole
// comparison.
TEST(ModuleRegistry, ListsTheCommandsInOrderWithTheirTags) { expectRegistry(LoadedModule(builtModulePath())); }

TEST(ModuleRegistry, RecordsShareOneClassTextAndOneTagList) {
    const LoadedModule module(builtModulePath());
    const QbServerRecord *servers = module.descriptor().servers;
    const std::size_t getLength = 4;
    for (std::size_t i = 1; i < kRegistry.size(); ++i) {
        EXPECT_EQ(servers[i].className, servers[0].className);
        // Records 4 and 5 are the measuring commands, with the shorter tag list. Record 5 is
        // therefore compared with record 4, while record 6 goes back to the list of record 0. A
        // command inserted before them in the table shifts `getLength`.
        const bool measuring = i == getLength || i == getLength + 1;
        EXPECT_EQ(servers[i].tags, measuring ? servers[getLength].tags : servers[0].tags) << i;
    }
}

TEST(ModuleRegistry, IsTheSameOverLoadAndUnloadCycles) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // The module is local to the loop body, so each one is destroyed before the next is
        // loaded.
        const LoadedModule module(builtModulePath());
        EXPECT_NE(module.token(), nullptr);
        expectRegistry(module);
    }
}

TEST(ModuleLoading, AFileThatIsNoModuleIsReportedByName) {
    try {
        const LoadedModule module("/nonexistent/Quorbel.p");
        FAIL() << "loaded a file that does not exist";
    } catch (const ModuleError &error) {
        // The message must contain the path as it was passed in; an exception of another type
        // would escape the handler and fail the test.
        EXPECT_NE(std::string(error.what()).find("/nonexistent/Quorbel.p"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace quorbel

// SetQuorbel: give pairs of selected points an exact distance, the second point of
// each pair moved along the line from the first. The length comes from the panel.
#include <array>
#include <cstdint>

#include "catalog/panels.h"
#include "commands/commands.h"
#include "geometry/pair_length.h"
#include "geometry/selected_point.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/panel.h"
#include "host/point_command.h"
#include "host/report.h"

namespace quorbel {

namespace {

namespace texts = panels::set_quorbel;

constexpr const CommandFacts &kFacts = factsOf(CommandId::SetQuorbel);
constexpr std::array<int, 6> kPresetLefts = {10, 50, 90, 130, 170, 210};
constexpr int kPairingModes = texts::kPairingCount;
static_assert(kPairingModes == static_cast<int>(PairingMode::Circle) + 1, "one item for each pairing rule");

// What the panel remembers while the module stays loaded: set when it is loaded, so a
// reload starts afresh, and changed only when the panel is accepted.
struct Remembered {
    double length = texts::kInitialLength;  // metres
    int initialChoice = texts::kInitialChoice;
};
Remembered gRemembered;

// The gathered points the panel shows, and the length and pairing chosen in it.
struct Placement {
    double length;
    const QbMessageServices *messages;
    SelectedPoint *points;
    int count;
    int pairingMode;
};

struct PanelWork {
    double firstPairLength;
    double rememberedLength;  // taken when the panel is built
    QbGlobalLookup global;
    Placement *placement;
    QbControl *length;
    QbControl *initialChoice;
    QbControl *pairingChoice;
    std::array<QbControl *, texts::kPresetLengths.size()> presets;
    QbControl *clipboard;
    PanelPosition position;
};

void showInitialValue(PanelWork &work) {
    const bool recent = controlInt(work.initialChoice, QB_CONTROL_VALUE) != 0;
    setControlFloat(work.length, QB_CONTROL_VALUE, recent ? work.rememberedLength : work.firstPairLength);
}

void onInitialChoice(QbControl * /*control*/, void *userData) { showInitialValue(*static_cast<PanelWork *>(userData)); }

void onPreset(QbControl *control, void *userData) {
    PanelWork &work = *static_cast<PanelWork *>(userData);
    for (std::size_t i = 0; i < work.presets.size(); ++i) {
        if (work.presets[i] == control) {
            setControlFloat(work.length, QB_CONTROL_VALUE, texts::kPresetLengths[i]);
            return;
        }
    }
}

void onClipboard(QbControl * /*control*/, void *userData) {
    const PanelWork &work = *static_cast<PanelWork *>(userData);
    reportValue(work.global, *work.placement->messages, controlFloat(work.length, QB_CONTROL_VALUE));
}

int onKey(PanelWork &work, std::uint16_t key) {
    if (key == QB_KEY_TAB) {
        activateControl(work.length);
        return 1;
    }
    if (key >= '1' && key <= '6') {
        setControlFloat(work.length, QB_CONTROL_VALUE, texts::kPresetLengths[static_cast<std::size_t>(key - '1')]);
        return 1;
    }
    if (key == 'a') {
        setControlInt(work.initialChoice, QB_CONTROL_VALUE, controlInt(work.initialChoice, QB_CONTROL_VALUE) ^ 1);
        showInitialValue(work);
        return 1;
    }
    if (key == 's') {
        const int next = controlInt(work.pairingChoice, QB_CONTROL_VALUE) + 1;
        setControlInt(work.pairingChoice, QB_CONTROL_VALUE, next == kPairingModes ? 0 : next);
        return 1;
    }
    return 0;
}

// Builds the panel, opens it, and on acceptance stores the length and the pairing mode
// in the placement and the length and the initial-value choice in the remembered settings.
int runOptionPanel(QbGlobalLookup global, Placement &placement) {
    PanelWork work{};
    work.firstPairLength = firstPairLength(placement.points, placement.count);
    work.rememberedLength = gRemembered.length;
    work.global = global;
    work.placement = &placement;

    const auto build = [&](QbPanelServices &services, QbPanel panel) {
        const QbControlDescription floatField = floatDescription();
        const QbControlDescription initialItems = choiceDescription(texts::kInitialItems);
        const QbControlDescription pairingItems = choiceDescription(texts::kPairingItems);
        const QbControlDescription presetButton = buttonDescription(40);
        const QbControlDescription clipboardButton = buttonDescription(90);
        work.length = services.addControl(panel, "FloatControl", &floatField, texts::kLengthLabel);
        work.initialChoice = services.addControl(panel, "ChoiceControl", &initialItems, texts::kInitialLabel);
        work.pairingChoice = services.addControl(panel, "ChoiceControl", &pairingItems, texts::kPairingLabel);
        for (std::size_t i = 0; i < work.presets.size(); ++i) {
            work.presets[i] = services.addControl(panel, "ButtonControl", &presetButton, texts::kPresetLabels[i]);
        }
        work.clipboard = services.addControl(panel, "ButtonControl", &clipboardButton, texts::kClipboardLabel);

        setControlInt(work.length, QB_CONTROL_WIDTH, 140);
        setControlInt(work.clipboard, QB_CONTROL_LEFT, 160);
        setControlInt(work.clipboard, QB_CONTROL_TOP, 0);
        setControlInt(work.length, QB_CONTROL_TOP, 0);
        setControlInt(work.length, QB_CONTROL_LEFT, 10);
        setControlInt(work.initialChoice, QB_CONTROL_LEFT, 4);
        setControlInt(work.pairingChoice, QB_CONTROL_LEFT, 111);
        setControlInt(work.initialChoice, QB_CONTROL_TOP, 20);
        setControlInt(work.pairingChoice, QB_CONTROL_TOP, 20);
        for (std::size_t i = 0; i < work.presets.size(); ++i) {
            setControlInt(work.presets[i], QB_CONTROL_LEFT, kPresetLefts[i]);
        }
        for (QbControl *preset : work.presets) {
            setControlInt(preset, QB_CONTROL_TOP, 40);
        }

        setControlInt(work.initialChoice, QB_CONTROL_VALUE, gRemembered.initialChoice);
        setControlInt(work.pairingChoice, QB_CONTROL_VALUE, static_cast<int>(preselectedPairing(placement.count)));
        setControlFloat(work.length, QB_CONTROL_VALUE,
                        gRemembered.initialChoice != 0 ? gRemembered.length : work.firstPairLength);

        setControlUserData(work.clipboard, &work);
        setControlUserData(work.initialChoice, &work);
        for (QbControl *preset : work.presets) {
            setControlUserData(preset, &work);
        }
        setControlEvent(work.clipboard, onClipboard);
        setControlEvent(work.initialChoice, onInitialChoice);
        for (QbControl *preset : work.presets) {
            setControlEvent(preset, onPreset);
        }
    };
    const auto accept = [&] {
        placement.pairingMode = controlInt(work.pairingChoice, QB_CONTROL_VALUE);
        gRemembered.initialChoice = controlInt(work.initialChoice, QB_CONTROL_VALUE);
        placement.length = controlFloat(work.length, QB_CONTROL_VALUE);
        gRemembered.length = placement.length;
    };
    return runPanel(global, texts::kTitle, work, panelKeys<PanelWork, onKey>, build, accept);
}

}  // namespace

int activateSetQuorbel(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    PointCommand<SelectedPoint> command(global, context, kFacts);
    if (!command.begin() || !command.scan()) {
        return command.result();
    }
    // The panel shows the first pair's length, so it opens on what the scan delivered;
    // a delivery too short for a pair is refused once the panel has closed.
    Placement placement{0.0, &command.messages(), command.records(), command.count(), 0};
    if (!command.panelAccepted(runOptionPanel(global, placement)) || !command.acceptDelivery()) {
        return command.result();
    }
    // A pairing index that names no rule pairs nothing.
    PairingMode mode{};
    if (!pairingModeAt(mode, placement.pairingMode)) {
        return command.refuseSilently();
    }
    // Computed once into the records and checked before the first move, so that the edit
    // is never left half done: a length typed as not a number, or one that overflows,
    // moves nothing.
    if (setPairLengths(mode, placement.points, placement.count, placement.length) != PairResult::Placed) {
        return command.refuse(kOutOfRange);
    }
    forEachPairedPoint(mode, placement.count, [&](int point) {
        const SelectedPoint &moved = placement.points[point];
        command.edit().move(hostPointId(moved.id), positionOf(moved));
    });
    command.edit().keep();
    return QB_RESULT_OK;
}

}  // namespace quorbel

// SetVecByEllipseAngle: lay the fourth and later selected points on the quarter
// ellipse that the first three define, by the angle step chosen in the panel.
#include <array>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "catalog/messages.h"
#include "catalog/panels.h"
#include "commands/commands.h"
#include "geometry/ellipse.h"
#include "geometry/selected_point.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/panel.h"
#include "host/point_command.h"

namespace quorbel {

namespace {

constexpr const CommandFacts &kFacts = factsOf(CommandId::SetVecByEllipseAngle);
constexpr const char *kNoEllipse = messages::set_vec_by_ellipse_angle::kNoEllipse;

namespace texts = panels::set_vec_by_ellipse_angle;
constexpr double kPi = std::numbers::pi;

// What the panel remembers while the module stays loaded: set when it is loaded, so a
// reload starts afresh, and changed only when the panel is accepted.
struct Remembered {
    double angle = texts::kInitialAngle;  // radians
};
Remembered gRemembered;

struct PanelWork {
    double varAngle;  // the step that divides the quarter ellipse evenly for the count
    QbControl *angle;
    std::array<QbControl *, texts::kButtonLabels.size()> buttons;
    PanelPosition position;
};

void onButton(QbControl *control, void *userData) {
    PanelWork &work = *static_cast<PanelWork *>(userData);
    for (std::size_t i = 0; i < work.buttons.size(); ++i) {
        if (work.buttons[i] == control) {
            setControlFloat(work.angle, QB_CONTROL_VALUE,
                            i == texts::kVarButton ? work.varAngle : texts::kPresetAngles[i]);
            return;
        }
    }
}

int onKey(PanelWork &work, std::uint16_t key) {
    if (key == QB_KEY_TAB) {
        // The angle is read through an integer record: the panel system decides what
        // an angle reads as there.
        if (controlInt(work.angle, QB_CONTROL_VALUE) == 0) {
            activateControl(work.angle);
        }
        return 1;
    }
    if (key >= '1' && key <= '7') {
        setControlFloat(work.angle, QB_CONTROL_VALUE, texts::kPresetAngles[static_cast<std::size_t>(key - '1')]);
        return 1;
    }
    return 0;
}

// On acceptance the angle field becomes the step and the remembered angle.
int runOptionPanel(QbGlobalLookup global, int counted, double &r_step) {
    PanelWork work{};
    work.varAngle = evenEllipseStep(counted, kPi / 2);
    const auto build = [&](QbPanelServices &services, QbPanel panel) {
        const QbControlDescription angle = angleDescription();
        const QbControlDescription buttonField = buttonDescription(24);
        work.angle = services.addControl(panel, "AngleControl", &angle, texts::kAngleLabel);
        for (std::size_t i = 0; i < work.buttons.size(); ++i) {
            work.buttons[i] = services.addControl(panel, "ButtonControl", &buttonField, texts::kButtonLabels[i]);
        }
        // The buttons stand 20 apart.
        for (std::size_t i = 0; i < work.buttons.size(); ++i) {
            setControlInt(work.buttons[i], QB_CONTROL_LEFT, 10 + 20 * static_cast<int>(i));
        }
        for (QbControl *button : work.buttons) {
            setControlInt(button, QB_CONTROL_TOP, 24);
        }
        setControlFloat(work.angle, QB_CONTROL_VALUE, gRemembered.angle);
        for (QbControl *button : work.buttons) {
            setControlUserData(button, &work);
            setControlEvent(button, onButton);
        }
    };
    const auto accept = [&] {
        r_step = controlFloat(work.angle, QB_CONTROL_VALUE);
        gRemembered.angle = r_step;
    };
    return runPanel(global, texts::kTitle, work, panelKeys<PanelWork, onKey>, build, accept);
}

}  // namespace

int activateSetVecByEllipseAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    PointCommand<SelectedPoint> command(global, context, kFacts);
    double step = 0.0;
    if (!command.begin() || !command.panelAccepted(runOptionPanel(global, command.counted(), step)) ||
        !command.gather()) {
        return command.result();
    }

    SelectedPoint *points = command.records();
    const int count = command.count();
    EllipseFrame frame{};
    // Computed once into the records and checked before the first move, so that the edit
    // is never left half done.
    switch (layPointsOnEllipse(frame, points, count, step)) {
    case EllipseResult::Placed: break;
    case EllipseResult::NoEllipse: return command.refuse(kNoEllipse);
    case EllipseResult::OutOfRange: return command.refuse(kOutOfRange);
    }
    forEachLaidPoint(count, [&](int k) { command.edit().move(hostPointId(points[k].id), positionOf(points[k])); });
    command.edit().keep();

    char text[96];
    static_cast<void>(std::snprintf(text, sizeof text, messages::set_vec_by_ellipse_angle::kPlacedFormat,
                                    frame.ru * frame.ru, frame.rv * frame.rv, step * kDegreesPerRadian));
    command.messages().info(text, nullptr);
    return QB_RESULT_OK;
}

}  // namespace quorbel

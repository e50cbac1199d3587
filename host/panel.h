// The option panels' shared scaffolding: one build-open-read-destroy sequence, the
// open callback, the closing keys, and small helpers over the control value records.
#pragma once

#include <cstdint>

#include "host/panel_placement.h"
#include "host/services.h"
#include "interface/host_api.h"

namespace quorbel {

inline constexpr int kPanelWidth = 160;
inline constexpr int kPanelHeight = 100;
inline constexpr std::uint16_t kKeyClose = 100;  // "d", as Enter

// ---- Control values ----

void setControlInt(QbControl *control, int tag, int value);
void setControlFloat(QbControl *control, int tag, double value);
void setControlPointer(QbControl *control, int tag, void *pointer);
int controlInt(QbControl *control, int tag);
double controlFloat(QbControl *control, int tag);

// Descriptions for addControl: whole, zeroed records with one kind set. The angle
// range is 0 to 360 degrees; a button's height is left to the panel system.
QbControlDescription floatDescription();
QbControlDescription choiceDescription(const char *const *items);
QbControlDescription angleDescription();
QbControlDescription buttonDescription(int width);

// A control's user data (always the panel's working record) and its event function.
void setControlUserData(QbControl *control, void *record);
void setControlEvent(QbControl *control, QbControlEventFunc event);

// Gives the field the keyboard focus.
void activateControl(QbControl *control);

// ---- Keys ----

// Enter (the host's Return code too) and "d" close the panel: true when `key` was one of them (handled).
bool handleClosingKey(const QbPanelServices &services, QbPanel panel, std::uint16_t key);

// The panel's services record and its working record, as a key handler receives them.
template <class Record>
Record &panelRecord(void *userData) {
    return *static_cast<Record *>(static_cast<QbPanelServices *>(userData)->userData);
}

// The panel's key handler for a command whose own keys ownKeys(record, key) takes,
// giving 1 for a key it used: the closing keys come first, as on every panel.
template <class Record, int (*OwnKeys)(Record &, std::uint16_t)>
int panelKeys(QbPanel panel, void *userData, std::uint16_t key) {
    if (handleClosingKey(*static_cast<QbPanelServices *>(userData), panel, key)) {
        return 1;
    }
    return OwnKeys(panelRecord<Record>(userData), key);
}

// ---- The panel run ----

namespace panel_detail {
void setPanelInt(const QbPanelServices &services, QbPanel panel, int tag, int value);
void setPanelPointer(const QbPanelServices &services, QbPanel panel, int tag, void *pointer);

// The open callback: the left edge is set only as the panel opens.
template <class Record>
void openPanel(QbPanel panel, void *userData) {
    auto &services = *static_cast<QbPanelServices *>(userData);
    setPanelInt(services, panel, QB_PANEL_LEFT, static_cast<Record *>(services.userData)->position.x);
}
}  // namespace panel_detail

// Runs one option panel. `Record` is the command's working record, whose last field is
// `PanelPosition position`. build(services, panel) adds and sets the controls;
// accept() reads the controls back and stores them, called only when the user
// accepted. Gives non-zero when accepted; 0 when cancelled, or when the panel services
// are missing or no panel could be made. The panel is destroyed in every case.
template <class Record, class Build, class Accept>
int runPanel(QbGlobalLookup global, const char *title, Record &record, QbPanelKeyFunc keys, Build &&build,
             Accept &&accept) {
    auto *services = lookupService<QbPanelServices>(global, QB_SERVICE_PANELS);
    if (services == nullptr) {
        return 0;
    }
    QbPanel panel = services->create(title, nullptr);
    if (panel == nullptr) {
        return 0;
    }
    // The callbacks reach the working record through the services record.
    services->globalLookup = global;
    services->userData = &record;
    panelPlacement(record.position);
    build(*services, panel);
    panel_detail::setPanelPointer(*services, panel, QB_PANEL_USER_DATA, services);
    panel_detail::setPanelPointer(*services, panel, QB_PANEL_KEY_FUNC, reinterpret_cast<void *>(keys));
    panel_detail::setPanelPointer(*services, panel, QB_PANEL_OPEN_FUNC,
                                  reinterpret_cast<void *>(&panel_detail::openPanel<Record>));
    panel_detail::setPanelInt(*services, panel, QB_PANEL_WIDTH, kPanelWidth);
    panel_detail::setPanelInt(*services, panel, QB_PANEL_HEIGHT, kPanelHeight);
    panel_detail::setPanelInt(*services, panel, QB_PANEL_TOP, record.position.y);
    const int accepted = services->open(panel, QB_PANEL_OPEN_FLAGS);
    if (accepted != 0) {
        accept();
    }
    services->destroy(panel);
    return accepted;
}

}  // namespace quorbel

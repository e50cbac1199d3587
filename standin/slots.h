// The reserved slots of the host tables the stand-in hands out: each one a trap that
// records its call as a fault naming the table and the slot, and does nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "interface/host_api.h"

namespace quorbel::standin {

// The tables whose slots the stand-in names.
enum class Table : std::uint8_t {
    CommandContext,
    MeshEdit,
    Messages,
    StateQuery,
    PanelServices,
    PanelDrawing,  // the record behind the panel services' drawing pointer
    Control,
};

// Slots of the mesh edit table past the last one declared: the host's table goes on,
// so the stand-in's does too, and a module that reads past it hits a trap.
inline constexpr std::size_t kMeshEditSlotsBeyond = 8;

// A mesh edit table as the stand-in hands it out: the declared slots, then more.
struct HostMeshEdit {
    QbMeshEdit table;
    QbReservedSlot beyond[kMeshEditSlotsBeyond];
};
static_assert(offsetof(HostMeshEdit, beyond) == sizeof(QbMeshEdit), "the slots beyond follow the table");

// "mesh edit slot 128 (deletes a point)": the table, the slot's offset in bytes, and
// what the host keeps there where that is known.
std::string slotName(Table table, std::size_t offset);

// Makes every reserved slot of the record a trap. The panel services' drawing pointer
// is pointed at a record of traps.
void trapReservedSlots(QbCommandContext &context);
void trapReservedSlots(HostMeshEdit &edit);
void trapReservedSlots(QbMessageServices &messages);
void trapReservedSlots(QbStateQuery &query);
void trapReservedSlots(QbPanelServices &services);
void trapReservedSlots(QbControl &control);

}  // namespace quorbel::standin

/*
 * Fills the reserved slots of the host tables with functions that report their own call. For each
 * table kind a constant array holds one function per slot number, and a slot's byte distance from
 * the start of its record picks the entry. The trapReservedSlots overloads take a record's
 * reserved members through this lookup, and slotName turns the same pair of table and byte offset
 * into readable text.
 */
#include "standin/slots.h"

#include <array>
#include <utility>

#include "standin/host.h"

namespace quorbel::standin {

namespace {

constexpr std::size_t kSlotSize = sizeof(QbReservedSlot);

// Enough slots for the longest table of each kind, counted from its start.
constexpr std::size_t kMeshEditSlots = sizeof(HostMeshEdit) / kSlotSize;
constexpr std::size_t kPanelDrawingSlots = 16;
// The trap array of every table kind has this length. A table longer than the mesh edit one would
// index past its end, so this value has to grow with it.
constexpr std::size_t kMostSlots = kMeshEditSlots;

// Table and slot are template arguments because a plain function pointer carries no data; the
// instance itself is what remembers the place.
template <Table T, std::size_t Slot>
void trap() {
    reservedSlotCalled(T, Slot * kSlotSize);
}

// One trap per slot, so that each knows which slot was called.
template <Table T, std::size_t... Slots>
constexpr std::array<QbReservedSlot, sizeof...(Slots)> makeTraps(std::index_sequence<Slots...> /*slots*/) {
    // The pack expands in ascending order, so entry i is the trap for slot i.
    return {{&trap<T, Slots>...}};
}

template <Table T>
constexpr std::array<QbReservedSlot, kMostSlots> kTraps = makeTraps<T>(std::make_index_sequence<kMostSlots>{});

// The slot must lie inside the record. With 8-byte slots, one that starts 24 bytes in gives index
// 3, and its trap reports 3 * 8 = 24 again.
template <class Record>
std::size_t slotIndex(const Record &record, const QbReservedSlot &slot) {
    const auto offset =
        static_cast<std::size_t>(reinterpret_cast<const char *>(&slot) - reinterpret_cast<const char *>(&record));
    return offset / kSlotSize;
}

template <Table T, class Record>
void trapSlot(Record &record, QbReservedSlot &slot) {
    slot = kTraps<T>[slotIndex(record, slot)];
}

template <Table T, class Record, std::size_t N>
void trapSlots(Record &record, QbReservedSlot (&slots)[N]) {
    // One lookup is enough for the whole array, since its elements follow each other without gaps.
    const std::size_t first = slotIndex(record, slots[0]);
    for (std::size_t i = 0; i < N; ++i) {
        slots[i] = kTraps<T>[first + i];
    }
}

// The record the panel services' drawing pointer names; its layout is the host's and
// not known here, so every slot of it is a trap.
struct PanelDrawing {
    QbReservedSlot slots[kPanelDrawingSlots];
};

// Returning by value is fine here: a trap knows its place from its template arguments, not from
// the address of the record.
PanelDrawing makePanelDrawing() {
    PanelDrawing drawing{};
    trapSlots<Table::PanelDrawing>(drawing, drawing.slots);
    return drawing;
}

PanelDrawing gPanelDrawing = makePanelDrawing();

const char *tableName(Table table) {
    switch (table) {
    case Table::CommandContext: return "command context";
    case Table::MeshEdit: return "mesh edit";
    case Table::Messages: return "messages";
    case Table::StateQuery: return "state query";
    case Table::PanelServices: return "panel services";
    case Table::PanelDrawing: return "panel drawing";
    case Table::Control: return "control";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// What the host keeps in a slot, where that is known; null where it is not.
const char *slotUse(Table table, std::size_t offset) {
    switch (table) {
    case Table::CommandContext:
        switch (offset) {
        case 16: return "command lookup";
        case 24: return "command execute";
        case 40: return "evaluate";
        case 48: return "undo-group begin";
        case 56: return "undo-group end";
        default: return nullptr;
        }
    case Table::MeshEdit:
        switch (offset) {
        case QB_MESH_EDIT_DELETE_POINT_OFFSET: return "deletes a point";
        case QB_MESH_EDIT_DELETE_POLYGON_OFFSET: return "deletes a polygon";
        default: return nullptr;
        }
    case Table::PanelServices:
        switch (offset) {
        case 24: return "handle";
        case 32: return "draw";
        case 48: return "get";
        case 72: return "next control";
        default: return nullptr;
        }
    case Table::Control: return offset == 0 ? "draw" : nullptr;
    case Table::Messages:
    case Table::StateQuery:
    case Table::PanelDrawing: return nullptr;
    }
    return nullptr;
}

}  // namespace

// Without a known use the parentheses are left out: panel services at 48 gives "panel services
// slot 48 (get)", at 56 just "panel services slot 56".
std::string slotName(Table table, std::size_t offset) {
    std::string name = std::string(tableName(table)) + " slot " + std::to_string(offset);
    if (const char *use = slotUse(table, offset)) {
        name += std::string(" (") + use + ")";
    }
    return name;
}

void trapReservedSlots(QbCommandContext &context) {
    trapSlot<Table::CommandContext>(context, context.reserved16);
    trapSlot<Table::CommandContext>(context, context.reserved24);
    trapSlot<Table::CommandContext>(context, context.reserved40);
    trapSlot<Table::CommandContext>(context, context.reserved48);
    trapSlot<Table::CommandContext>(context, context.reserved56);
}

void trapReservedSlots(HostMeshEdit &edit) {
    // Indexes are counted from `edit`, not from the array in hand. The table is its first member,
    // so the declared slots keep their own offsets and `beyond` carries on from
    // sizeof(QbMeshEdit).
    QbMeshEdit &table = edit.table;
    trapSlots<Table::MeshEdit>(edit, table.reserved72);
    trapSlots<Table::MeshEdit>(edit, table.reserved152);
    trapSlots<Table::MeshEdit>(edit, table.reserved288);
    trapSlots<Table::MeshEdit>(edit, table.reserved336);
    trapSlot<Table::MeshEdit>(edit, table.reserved360);
    trapSlots<Table::MeshEdit>(edit, table.reserved376);
    trapSlots<Table::MeshEdit>(edit, edit.beyond);
}

void trapReservedSlots(QbMessageServices &messages) { trapSlots<Table::Messages>(messages, messages.reserved24); }

void trapReservedSlots(QbStateQuery &query) {
    trapSlots<Table::StateQuery>(query, query.reserved0);
    trapSlot<Table::StateQuery>(query, query.reserved56);
}

void trapReservedSlots(QbPanelServices &services) {
    trapSlot<Table::PanelServices>(services, services.reserved24);
    trapSlot<Table::PanelServices>(services, services.reserved32);
    trapSlot<Table::PanelServices>(services, services.reserved48);
    trapSlot<Table::PanelServices>(services, services.reserved72);
    // Every services record shares this one static record, so the pointer stays valid for the
    // whole run and nobody frees it.
    services.drawing = &gPanelDrawing;
}

void trapReservedSlots(QbControl &control) { trapSlot<Table::Control>(control, control.reserved0); }

}  // namespace quorbel::standin

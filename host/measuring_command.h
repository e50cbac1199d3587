// The start that the measuring commands share, as PointCommand is the placing commands':
// the edit begun for the selection mode, the count and its refusal, the one allocation,
// and the edit ended around the report.
#pragma once

#include <cstddef>
#include <optional>

#include "geometry/length.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/measurement.h"
#include "host/record_buffer.h"
#include "host/report.h"
#include "interface/host_api.h"

namespace quorbel {

// What a measuring run counts.
enum class Counted { Points, Edges, Polygons };

// One run of a measuring command in one selection mode. Each step is true when the run
// goes on; when it is false the run has ended (the edit ended as the refusal says) and
// result() is the activation's result:
//   begin(minimum, tooFew)   begins the edit (with editBeginEx for edges, whose
//                            selection only it offers), counts what `Counted` names,
//                            and below `minimum` refuses with `tooFew` by info, or
//                            silently where it is null;
//   allocate(size, noMemory) the run's one allocation, `size` records (by default one
//                            for each counted element), refusing with `noMemory` by
//                            error, or silently where it is null.
//   findPolygon(none, tooSmall) the first selected polygon of a kind that is measured, with
//                            its points, refusing by info with `none` where there is
//                            none and with `tooSmall` where it has too few points.
// The run ends with report(), the edit discarded and then the value reported, or with
// one of the refusals.
template <class Record, std::size_t Alignment = alignof(Record)>
class MeasuringCommand {
  public:
    MeasuringCommand(const Measurement &m, Counted counted) : m_(m), counted_(counted) {}

    [[nodiscard]] bool begin(int minimum, const char *tooFew) {
        edit_.emplace(counted_ == Counted::Edges ? m_.command->editBeginEx(0, 0, 0, QB_EDIT_SELECT_MODE)
                                                 : m_.command->editBegin(0, 0, QB_EDIT_SELECT_MODE));
        if (edit_->table() == nullptr) {
            return end(QB_RESULT_MISSING_SERVICE);
        }
        count_ = countSelected();
        return count_ >= minimum || end(refuseOrNot(tooFew));
    }

    [[nodiscard]] bool allocate(const char *noMemory) { return allocate(count_, noMemory); }
    [[nodiscard]] bool allocate(int size, const char *noMemory) {
        records_.emplace(size);
        return static_cast<bool>(*records_) || end(noMemory != nullptr ? refuseWithError(noMemory) : refuseSilently());
    }

    [[nodiscard]] bool findPolygon(const char *none, const char *tooSmall) {
        const QbMeshEdit &table = *edit_->table();
        const FoundPolygon found = findSelectedPolygon(table, m_.build, measurableType);
        polygon_ = found.id != nullptr ? table.polyInfo(table.state, found.id) : nullptr;
        if (polygon_ == nullptr) {
            return end(refuse(none));
        }
        polygonKind_ = polygonKind(found.type);
        return (polygon_->pointCount >= kLeastMeasuredPolygonPoints && polygon_->points != nullptr) ||
               end(refuse(tooSmall));
    }

    int result() const { return result_; }
    // What findPolygon() found.
    const QbPolygonInfo &polygon() const { return *polygon_; }
    PolygonKind foundKind() const { return polygonKind_; }
    // Whether the edit has ended: a refusal or a report has ended the run.
    bool ended() const { return !edit_ || edit_->table() == nullptr; }
    const QbMeshEdit &table() const { return *edit_->table(); }
    unsigned build() const { return m_.build; }
    // What begin() counted.
    int counted() const { return count_; }
    Record *records() const { return records_->data(); }
    int capacity() const { return records_->capacity(); }

    // The edit discarded, then the value reported. Gives the activation's result.
    int report(double value) {
        edit_->discard();
        reportValue(m_.global, *m_.messages, value);
        return QB_RESULT_OK;
    }
    // The value reported while the edit is open, then the edit discarded.
    int reportBeforeEnding(double value) {
        reportValue(m_.global, *m_.messages, value);
        edit_->discard();
        return QB_RESULT_OK;
    }
    // The edit discarded, then `text` shown by info: an answer that is no value.
    int tell(const char *text) {
        edit_->discard();
        m_.messages->info(text, nullptr);
        return QB_RESULT_OK;
    }
    int refuse(const char *text) { return quorbel::refuse(*edit_, *m_.messages, text); }
    int refuseWithError(const char *text) { return quorbel::refuseWithError(*edit_, *m_.messages, text); }
    int refuseSilently() { return quorbel::refuseSilently(*edit_); }

  private:
    int countSelected() const {
        switch (counted_) {
        case Counted::Points: return edit_->selectedPointCount();
        case Counted::Edges: return edit_->selectedEdgeCount();
        case Counted::Polygons: break;
        }
        const QbMeshEdit &table = *edit_->table();
        return table.polyCount(table.state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    }
    int refuseOrNot(const char *text) { return text != nullptr ? refuse(text) : refuseSilently(); }
    bool end(int result) {
        result_ = result;
        return false;
    }

    const Measurement &m_;
    Counted counted_;
    std::optional<EditGuard> edit_;
    int count_ = 0;
    std::optional<RecordBuffer<Record, Alignment>> records_;
    const QbPolygonInfo *polygon_ = nullptr;
    PolygonKind polygonKind_ = PolygonKind::Face;
    int result_ = QB_RESULT_OK;
};

}  // namespace quorbel

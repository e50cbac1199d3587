// The point-placing commands' start, for the two kinds of record they gather.
#include "host/point_command.h"

#include "host/gather.h"
#include "host/services.h"

namespace quorbel {

namespace {

// The overloads let scan() stay one template: the record type picks the gathering at compile time.
int gatherInto(const QbMeshEdit &edit, unsigned build, SelectedPoint *records, int capacity) {
    return gatherSelectedPoints(edit, build, records, capacity);
}

int gatherInto(const QbMeshEdit &edit, unsigned build, QbPointId *records, int capacity) {
    return gatherSelectedIds(edit, build, records, capacity);
}

}  // namespace

template <class Record>
bool PointCommand<Record>::begin() {
    // The messages come before the edit, so a missing service ends the run with no edit to
    // discard, and later refusals have something to report through.
    if (showsMessages()) {
        messages_ = lookupMessages(global_);
        if (messages_ == nullptr) {
            return end(QB_RESULT_MISSING_SERVICE);
        }
        build_ = hostBuild(global_);
    }
    edit_.emplace(context_.editBegin(0, 0, QB_EDIT_SELECT_MODE));
    if (edit_->table() == nullptr) {
        return end(QB_RESULT_MISSING_SERVICE);
    }
    counted_ = edit_->selectedPointCount();
    return counted_ >= facts_.minimum || refuseTooFew();
}

template <class Record>
bool PointCommand<Record>::scan() {
    // The buffer is also empty for a count of zero, which begin() has already turned away when the
    // minimum is at least 1.
    records_.emplace(counted_);
    if (!*records_) {
        return end(showsMessages() ? refuseWithError(*edit_, *messages_, facts_.noMemory) : refuseSilently());
    }
    // A command that shows no messages looks nothing up before its first scan.
    if (!showsMessages()) {
        build_ = hostBuild(global_);
    }
    gathered_ = gatherInto(*edit_->table(), build_, records_->data(), records_->capacity());
    return true;
}

template <class Record>
bool PointCommand<Record>::acceptDelivery() {
    // The scan may deliver fewer points than were counted: with a minimum of 3, 4 counted but 2
    // gathered is refused here.
    return gathered_ >= facts_.minimum || refuseTooFew();
}

template <class Record>
Vector3d PointCommand<Record>::readPosition(QbPointId id) const {
    return readPointPosition(*edit_->table(), build_, id);
}

// The member definitions are visible only here, so another record type needs its own instantiation
// and a gatherInto overload.
template class PointCommand<SelectedPoint>;
template class PointCommand<QbPointId>;

}  // namespace quorbel

// The start that the five point-placing commands share: the look-ups, the edit, the
// count and its refusal, the one allocation and the gathering.
#pragma once

#include <cstddef>
#include <optional>

#include "catalog/facts.h"
#include "geometry/selected_point.h"
#include "geometry/vector.h"
#include "host/edit.h"
#include "host/record_buffer.h"
#include "interface/host_api.h"

namespace quorbel {

// The records a command gathers: SelectedPoint (positions and identifiers) or QbPointId.
template <class Record>
inline constexpr std::size_t kRecordAlignment = alignof(Record);
template <>
inline constexpr std::size_t kRecordAlignment<SelectedPoint> = kSelectedPointAlignment;

// One run of a point-placing command. Each step is true when the run goes on; when it
// is false the run has ended (the edit ended as the refusal says) and result() is the
// activation's result:
//   begin()   looks up the messages (where the command shows them) and reads the host
//             build, begins the edit, counts the selected points and refuses below the
//             minimum with `tooFew`;
//   gather()  allocates one record for each counted point, refusing with `noMemory`
//             when it cannot, gathers them, and refuses a scan that delivered fewer than
//             the minimum as a selection that small is refused.
// A command's panel runs between the two, or, where the panel shows the gathered points,
// between scan() and acceptDelivery(), the two halves of gather(); panelAccepted() takes
// what the panel run gave, and ends the run silently when it was cancelled.
template <class Record>
class PointCommand {
  public:
    PointCommand(QbGlobalLookup global, void *context, const CommandFacts &facts)
        : global_(global), context_(*static_cast<const QbCommandContext *>(context)), facts_(facts) {}

    [[nodiscard]] bool begin();
    [[nodiscard]] bool gather() { return scan() && acceptDelivery(); }
    [[nodiscard]] bool scan();
    [[nodiscard]] bool acceptDelivery();
    [[nodiscard]] bool panelAccepted(int accepted) { return accepted != 0 || end(refuseSilently()); }

    int result() const { return result_; }

    EditGuard &edit() { return *edit_; }
    // Only for a command that shows messages.
    const QbMessageServices &messages() const { return *messages_; }
    int counted() const { return counted_; }
    // The gathered records, [0, count()), in delivery order.
    Record *records() const { return records_->data(); }
    int count() const { return gathered_; }
    // One point's position, read by the build's rule.
    Vector3d readPosition(QbPointId id) const;

    // Ends the run: the message by info, then the edit discarded. Gives the result.
    int refuse(const char *text) { return quorbel::refuse(*edit_, *messages_, text); }
    int refuseSilently() { return quorbel::refuseSilently(*edit_); }

  private:
    bool showsMessages() const { return facts_.showsMessages; }
    bool end(int result) {
        result_ = result;
        return false;
    }
    bool refuseTooFew() { return end(showsMessages() ? refuse(facts_.tooFew) : refuseSilently()); }

    QbGlobalLookup global_;
    const QbCommandContext &context_;
    CommandFacts facts_;
    const QbMessageServices *messages_ = nullptr;
    unsigned build_ = 0;
    std::optional<EditGuard> edit_;
    int counted_ = 0;
    std::optional<RecordBuffer<Record, kRecordAlignment<Record>>> records_;
    int gathered_ = 0;
    int result_ = QB_RESULT_OK;
};

extern template class PointCommand<SelectedPoint>;
extern template class PointCommand<QbPointId>;

}  // namespace quorbel

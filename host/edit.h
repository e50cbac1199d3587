// One begun mesh edit, ended exactly once.
#pragma once

#include "catalog/messages.h"
#include "geometry/vector.h"
#include "interface/host_api.h"

namespace quorbel {

// Owns a begun edit. The command ends it with keep() or discard() at the point its
// steps name; a path that forgets is discarded when the guard goes out of scope, so no
// edit is ever left open or ended twice.
class EditGuard {
  public:
    explicit EditGuard(QbMeshEdit *edit) : edit_(edit) {}
    EditGuard(const EditGuard &) = delete;
    EditGuard &operator=(const EditGuard &) = delete;
    ~EditGuard() { discard(); }

    // The open edit's table; null once ended.
    QbMeshEdit *table() const { return edit_; }

    void keep() { end(QB_DONE_KEEP); }
    void discard() { end(QB_DONE_DISCARD); }

    int selectedPointCount() const { return edit_->pointCount(edit_->state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED); }
    int selectedEdgeCount() const {
        return edit_->countSelectedEdges(edit_->state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    }

    void move(QbPointId id, const Vector3d &position) const {
        const double xyz[3] = {position.x, position.y, position.z};
        edit_->pntMove(edit_->state, id, xyz);
    }

  private:
    void end(int code) {
        if (edit_ != nullptr) {
            QbMeshEdit *const edit = edit_;
            edit_ = nullptr;
            edit->done(edit->state, code, 0);
        }
    }

    QbMeshEdit *edit_;
};

// The refusal of a run whose new place or measured value is not a finite number.
inline constexpr const char *kOutOfRange = messages::kOutOfRange;

// A refused run: its message shown first (info, or error for "err"; no second line),
// then the edit discarded. Gives the activation's result.
inline int refuse(EditGuard &edit, const QbMessageServices &messages, const char *text) {
    messages.info(text, nullptr);
    edit.discard();
    return QB_RESULT_OK;
}

inline int refuseWithError(EditGuard &edit, const QbMessageServices &messages, const char *text) {
    messages.error(text, nullptr);
    edit.discard();
    return QB_RESULT_OK;
}

inline int refuseSilently(EditGuard &edit) {
    edit.discard();
    return QB_RESULT_OK;
}

}  // namespace quorbel

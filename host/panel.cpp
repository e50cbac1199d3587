/*
 * Turns plain numbers and pointers into the tagged records that the host's controls and panels
 * exchange, and back again. Each control value or description starts as a zeroed union stamped
 * with its type code, has the fields of one kind filled in, and is then sent through the control
 * or returned for adding one. Panel attributes take a shorter way, straight through the services'
 * set with no record around them. Nothing is kept between calls.
 */
#include "host/panel.h"

#include <cstring>

namespace quorbel {

namespace {

// Whole and zeroed: the host may write any part of the kind it answers with.
QbValue zeroedValue(std::int32_t type) {
    QbValue record;
    std::memset(&record, 0, sizeof record);
    record.type = type;
    return record;
}

// The type is stamped after the clearing, which would otherwise wipe it. The remaining bytes of
// the 48 stay zero, so fields that a kind does not set, such as the angle's width, reach the host
// as 0.
QbControlDescription zeroedDescription(std::int32_t type) {
    QbControlDescription description;
    std::memset(&description, 0, sizeof description);
    description.type = type;
    return description;
}

// The angle controls' range in whole degrees.
constexpr std::int32_t kAngleMinimum = 0;
constexpr std::int32_t kAngleMaximum = 360;

}  // namespace

void setControlInt(QbControl *control, int tag, int value) {
    QbValue record = zeroedValue(QB_VALUE_INT);
    record.integer.value = value;
    control->set(control, tag, &record);
}

void setControlFloat(QbControl *control, int tag, double value) {
    QbValue record = zeroedValue(QB_VALUE_FLOAT);
    record.number.value = value;
    control->set(control, tag, &record);
}

// Pointers travel under the integer type code but in the pointer kind, whose value sits at offset
// 8 and not at 4, so setControlInt cannot stand in for this.
void setControlPointer(QbControl *control, int tag, void *pointer) {
    QbValue record = zeroedValue(QB_VALUE_INT);
    record.pointer.value = pointer;
    control->set(control, tag, &record);
}

// The type set beforehand tells the host which kind is asked for. If the host writes nothing, the
// zeroed record makes the result 0.
int controlInt(QbControl *control, int tag) {
    QbValue record = zeroedValue(QB_VALUE_INT);
    control->get(control, tag, &record);
    return record.integer.value;
}

double controlFloat(QbControl *control, int tag) {
    QbValue record = zeroedValue(QB_VALUE_FLOAT);
    control->get(control, tag, &record);
    return record.number.value;
}

QbControlDescription floatDescription() { return zeroedDescription(QB_CONTROL_FLOAT); }

QbControlDescription choiceDescription(const char *const *items) {
    QbControlDescription description = zeroedDescription(QB_CONTROL_CHOICE);
    description.choice.items = items;
    description.choice.vertical = 0;
    return description;
}

// Only the range is in degrees: the control's value travels as radians, so the maximum of 360
// corresponds to about 6.283 in controlFloat.
QbControlDescription angleDescription() {
    QbControlDescription description = zeroedDescription(QB_CONTROL_ANGLE);
    description.angle.minimum = kAngleMinimum;
    description.angle.maximum = kAngleMaximum;
    return description;
}

QbControlDescription buttonDescription(int width) {
    QbControlDescription description = zeroedDescription(QB_CONTROL_BUTTON);
    description.button.width = width;
    description.button.height = 0;
    return description;
}

void setControlUserData(QbControl *control, void *record) { setControlPointer(control, QB_CONTROL_USER_DATA, record); }

void setControlEvent(QbControl *control, QbControlEventFunc event) {
    setControlPointer(control, QB_CONTROL_EVENT, reinterpret_cast<void *>(event));
}

void activateControl(QbControl *control) { setControlInt(control, QB_CONTROL_ACTIVATE, 0); }

bool handleClosingKey(const QbPanelServices &services, QbPanel panel, std::uint16_t key) {
    if (key != QB_KEY_ENTER && key != QB_KEY_RETURN && key != kKeyClose) {
        return false;
    }
    services.close(panel);
    return true;
}

namespace panel_detail {

// Integer tags take an address, here that of the local copy, which is gone once this returns.
// Pointer tags take the pointer itself, with no further indirection.
void setPanelInt(const QbPanelServices &services, QbPanel panel, int tag, int value) {
    services.set(panel, tag, &value);
}

void setPanelPointer(const QbPanelServices &services, QbPanel panel, int tag, void *pointer) {
    services.set(panel, tag, pointer);
}

}  // namespace panel_detail

}  // namespace quorbel

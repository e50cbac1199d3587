#include "host/panel.h"

namespace quorbel {

namespace {

QbValue intValue(int value) {
    QbValue record{};
    record.type = QB_VALUE_INT;
    record.value.integer = value;
    return record;
}

}  // namespace

void setControlInt(QbControl *control, int tag, int value) {
    QbValue record = intValue(value);
    control->set(control, tag, &record);
}

void setControlFloat(QbControl *control, int tag, double value) {
    QbValue record{};
    record.type = QB_VALUE_FLOAT;
    record.value.number = value;
    control->set(control, tag, &record);
}

void setControlPointer(QbControl *control, int tag, void *pointer) {
    QbValue record{};
    record.type = QB_VALUE_INT;
    record.value.pointer = pointer;
    control->set(control, tag, &record);
}

int controlInt(QbControl *control, int tag) {
    QbValue record = intValue(0);
    control->get(control, tag, &record);
    return record.value.integer;
}

double controlFloat(QbControl *control, int tag) {
    QbValue record{};
    record.type = QB_VALUE_FLOAT;
    control->get(control, tag, &record);
    return record.value.number;
}

void setControlUserData(QbControl *control, void *record) { setControlPointer(control, QB_CONTROL_USER_DATA, record); }

void setControlEvent(QbControl *control, QbControlEventFunc event) {
    setControlPointer(control, QB_CONTROL_EVENT, reinterpret_cast<void *>(event));
}

void activateControl(QbControl *control) { setControlInt(control, QB_CONTROL_ACTIVATE, 0); }

bool handleClosingKey(const QbPanelServices &services, QbPanel panel, std::uint16_t key) {
    if (key != QB_KEY_ENTER && key != kKeyClose) {
        return false;
    }
    services.close(panel);
    return true;
}

namespace panel_detail {

void setPanelInt(const QbPanelServices &services, QbPanel panel, int tag, int value) {
    services.set(panel, tag, &value);
}

void setPanelPointer(const QbPanelServices &services, QbPanel panel, int tag, void *pointer) {
    services.set(panel, tag, pointer);
}

}  // namespace panel_detail

}  // namespace quorbel

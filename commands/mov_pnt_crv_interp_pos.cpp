// MovPntCrvInterpPos: move the fifth and later selected points onto the cubic Hermite
// span from the second to the third, at equal parameter steps. Shows no message.
#include "commands/commands.h"
#include "geometry/hermite_span.h"
#include "host/point_command.h"

namespace quorbel {

namespace {

constexpr int kControlPoints = kSpanControlPoints;
// Shows no messages, so its start refuses silently.
constexpr const CommandFacts &kFacts = factsOf(CommandId::MovPntCrvInterpPos);
static_assert(kFacts.minimum == kControlPoints + 1 && !kFacts.showsMessages);

}  // namespace

int activateMovPntCrvInterpPos(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    PointCommand<QbPointId> command(global, context, kFacts);
    if (!command.begin() || !command.gather()) {
        return command.result();
    }

    // Spread what the host delivered: a host that delivers fewer points than it counted
    // gets them spread evenly.
    const QbPointId *id = command.records();
    // Read one by one, so that the host is asked in selection order whatever the
    // compiler's order of arguments.
    Vector3d control[kControlPoints];
    for (int k = 0; k < kControlPoints; ++k) {
        control[k] = command.readPosition(id[k]);
    }
    HermiteSpan span{};
    hermiteSpan(span, control[0], control[1], control[2], control[3]);
    const int moved = command.count() - kControlPoints;
    // Checked before the first move, so that the edit is never left half done.
    if (!spanStaysFinite(span, moved)) {
        return command.refuseSilently();
    }
    // Handed to the host a batch at a time: a host call between every two points would
    // leave the latency of each point's computation exposed.
    constexpr int kBatch = 64;
    Vector3d batch[kBatch];
    int batched = 0;
    const auto handOn = [&](int next) {
        for (int j = 0; j < batched; ++j) {
            command.edit().move(id[kControlPoints + next - batched + j], batch[j]);
        }
        batched = 0;
    };
    walkSpan(span, moved, [&](int i, const Vector3d &position) {
        batch[batched++] = position;
        if (batched == kBatch) {
            handOn(i + 1);
        }
    });
    handOn(moved);
    command.edit().keep();
    return QB_RESULT_OK;
}

}  // namespace quorbel

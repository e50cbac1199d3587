// The LWO2 reader and writer on any bytes.
#include <cstdint>

#include "fuzz/mesh_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    quorbel::fuzz::checkMeshFile(data, size, quorbel::meshio::Format::Lwo2);
    return 0;
}

// quorbel-host info's work: what a mesh file holds, told.
#pragma once

#include <string>

#include "meshio/mesh_file.h"

namespace quorbel::cli {

// A mesh file's format, layers, selection sets and bounds, as text or JSON; `name` is
// the file as the report calls it.
std::string describeMesh(const meshio::MeshFile &file, const std::string &name, bool json);

}  // namespace quorbel::cli

// The system's file calls for the readers and writers of mesh files, on either platform,
// and the text of an errno value as their messages give it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quorbel::meshio {

inline std::string errnoText(int error) { return std::generic_category().message(error); }

}  // namespace quorbel::meshio

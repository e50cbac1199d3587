// The export attribute the module hands to QB_DECLARE_MODULE_DESCRIPTOR for its one
// exported symbol; everything else is hidden.
#pragma once

#if defined(_WIN32)
#define QUORBEL_EXPORT __declspec(dllexport)
#else
#define QUORBEL_EXPORT __attribute__((visibility("default")))
#endif

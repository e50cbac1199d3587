// The exit statuses of every verb of quorbel-host.
#pragma once

namespace quorbel::cli {

inline constexpr int kExitDone = 0;            // the command did its work; validate: every check held
inline constexpr int kExitBadInput = 1;        // bad input: nothing was run, nothing written
inline constexpr int kExitMissingService = 2;  // the activation returned 2: a host service was missing
inline constexpr int kExitCheckFailed = 3;     // validate: a check failed against the module
inline constexpr int kExitNotChecked = 4;      // validate: a check's child process could not be started
inline constexpr int kExitNothingDone = 5;     // the command refused or was cancelled: nothing changed

}  // namespace quorbel::cli

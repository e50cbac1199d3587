// quorbel-host validate's report: the validator's findings, told.
#pragma once

#include <string>

#include "validator/validate.h"

namespace quorbel::cli {

// The validator's report, as text and as JSON.
std::string describeValidation(const validator::Report &report);
std::string validationJson(const validator::Report &report);

}  // namespace quorbel::cli

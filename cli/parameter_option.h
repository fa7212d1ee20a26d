#pragma once

#include "arguments.h"
#include "core/parameter_store.h"

namespace cli {

/// The parameter store a command works with: the defaults, overlaid with the
/// parameter file of "--params FILE" when given.
/// @throws UsageError or core::Error when the file cannot be used
core::ParameterStore StoreFromOptions(const ParsedArguments &parsed);

} // namespace cli

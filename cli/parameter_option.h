#pragma once

#include "arguments.h"
#include "core/parameter_store.h"

namespace cli {

/// The parameter store a command works with: the defaults, overlaid with the
/// parameter file of "--params FILE" when given, read exactly as the window
/// loads a parameter file (calibration::LoadParameterFile: each of the
/// sixteen values the file holds as a number replaces its default, the rest
/// keep theirs).
/// @throws core::Error naming the file when it cannot be read, or when it
///         sets none of the sixteen values ("no parameter value was read
///         from "FILE"")
core::ParameterStore StoreFromOptions(const ParsedArguments &parsed);

} // namespace cli

#pragma once

#include "arguments.h"
#include "core/parameter_store.h"

namespace cli {

/// The parameter store a command works with: the defaults, overlaid with the
/// parameter file of "--params FILE" when given, read as the window loads a
/// parameter file (calibration::LoadParameterFile: each of the sixteen
/// values the file holds as a number replaces its default, a missing one
/// keeps it). Where the window only lists the keys whose values do not
/// read, the command line refuses the file.
/// @throws core::Error naming the file when it cannot be read; when a key
///         of a set holds no number, naming the section, the key and the
///         text ("cannot use the parameter file "FILE": section [54-CJ], key
///         a: '-2531700,5' is not a number"); or when it sets none of the
///         sixteen values ("no parameter value was read from "FILE"") unless
///         @p otherSectionsRead: the file held something else the command
///         uses (sites)
core::ParameterStore StoreFromOptions(const ParsedArguments &parsed,
                                      bool otherSectionsRead = false);

} // namespace cli

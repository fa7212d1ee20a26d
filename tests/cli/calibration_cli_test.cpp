// Command-line tests of tessaro-cli's calibration commands.
#include "cli/cli.h"

#include <gtest/gtest.h>

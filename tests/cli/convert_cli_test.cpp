// Command-line tests of tessaro-cli's convert commands.
#include "cli/cli.h"

#include <gtest/gtest.h>

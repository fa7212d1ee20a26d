#pragma once

// The test name of a row of a parameterised test: its `name` field.

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

/// Names each row of a parameterised test by its `name` field (a string or
/// a C string), for INSTANTIATE_TEST_SUITE_P. Row names are unique, so a
/// failure names one row.
struct RowName {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row> &info) const {
        return std::string(info.param.name);
    }
};

} // namespace testing_support

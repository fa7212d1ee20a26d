#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Point names given more than once, as the solve reports name them.
namespace core {

/// The names that more than one entry of @p names has, each once, in the
/// order of first use; an empty name is no name.
inline std::vector<std::string> RepeatedNames(const std::vector<std::string_view> &names) {
    std::map<std::string_view, int> uses;
    for (std::string_view name : names) {
        ++uses[name];
    }
    std::vector<std::string> repeated;
    for (std::string_view name : names) {
        int &count = uses[name];
        if (!name.empty() && count > 1) {
            repeated.emplace_back(name);
            count = 0; // named once
        }
    }
    return repeated;
}

/// The report's line on @p repeated names, whose residuals @p listedIn
/// ("上表", "残差表") lists in input order; empty when there are none.
inline std::string RepeatedNamesNote(const std::vector<std::string> &repeated,
                                     std::string_view listedIn) {
    if (repeated.empty()) {
        return {};
    }
    std::string text = "注意：点名重复：";
    for (std::size_t i = 0; i < repeated.size(); ++i) {
        text += (i == 0 ? "" : "、") + repeated[i];
    }
    text += "；同名的点都参与了解算，";
    text += listedIn;
    text += "按输入顺序列出，请核对是否重复输入或点名有误。\n";
    return text;
}

} // namespace core

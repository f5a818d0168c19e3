#include "UConfigList.h"

#include "Common/UStringHelpers.h"

#include <algorithm>

std::vector<TConfigListItem> ConfigListItemsFromRootPaths(std::vector<std::string> ARootPaths)
{
    std::stable_sort(ARootPaths.begin(), ARootPaths.end(),
                     [](const std::string& A, const std::string& B) { return LowerCase(A) < LowerCase(B); });
    std::vector<TConfigListItem> items;
    items.reserve(ARootPaths.size());
    for (const std::string& path : ARootPaths) {
        const size_t lastSeparator = path.rfind('\\');
        TConfigListItem item;
        item.Name = lastSeparator == std::string::npos ? path : path.substr(lastSeparator + 1);
        item.Indent = static_cast<int>(std::count(path.begin(), path.end(), '\\'));
        items.push_back(item);
    }
    return items;
}

int ConfigListItemTextLeft(int AIndent)
{
    return 2 + 14 * std::max(AIndent, 0);
}

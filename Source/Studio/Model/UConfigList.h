#pragma once

#include <string>
#include <vector>

// One entry of the configuration box: the configuration's name and how many ancestors it has.
struct TConfigListItem {
    std::string Name;
    int Indent = 0;
    bool operator==(const TConfigListItem&) const = default;
};

// Orders configurations by their root paths (the names from the topmost ancestor down to the
// configuration, joined by backslashes), ignoring case, so that each configuration follows
// its parent and its siblings' subtrees. Each item shows the path's last name, indented by
// the number of backslashes in the path.
std::vector<TConfigListItem> ConfigListItemsFromRootPaths(std::vector<std::string> ARootPaths);

// Where the configuration box writes an item's name, in pixels from the item's left edge.
int ConfigListItemTextLeft(int AIndent);

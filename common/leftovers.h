// Removing temporary files an interrupted run left in a folder.
#pragma once

#include <string>

// Removes the plain files of `folder` that match `wildcard` and that `ours`
// recognises by name, whatever their attributes. Returns how many went.
int RemoveLeftovers(const char* folder, const char* wildcard,
                    bool (*ours)(const std::string& name));

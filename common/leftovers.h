// Removing temporary files an interrupted run left in a folder.
#pragma once

#include <string>
#include <vector>

#include "common/reason.h"

// Removes the plain files of `folder` that match `wildcard` and that `ours`
// recognises by name, whatever their attributes. Returns how many went; each
// that stays (a folder that lets us create but not delete, an entry that
// cannot be looked at) goes to `stuck` with its reason, and so does a search
// that stopped, under the wildcard, as what it did not list may be there still.
int RemoveLeftovers(const char* folder, const char* wildcard, bool (*ours)(const std::string& name),
                    std::vector<FileReason>* stuck);

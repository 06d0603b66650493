// Symbolic links, with which a tool gives a device a stable path (for
// example /tmp/ttyGW0 pointing at the pty slave of the moment).
#pragma once

#include <string>

namespace corvane::devtools {

// Makes `linkPath` a symbolic link to `target`, replacing a symbolic link
// already there in one step (so that a reader never sees the path missing).
// Refuses, with a reason in `error`, when something other than a symbolic
// link is at `linkPath`.
bool ReplaceSymlink(const std::string& target, const std::string& linkPath,
                    std::string* error = nullptr);

// Removes `linkPath` if it is a symbolic link; leaves anything else alone.
// True when no symbolic link is there afterwards.
bool RemoveSymlink(const std::string& linkPath);

// The target of the symbolic link at `linkPath`, or "" when there is none.
std::string ReadSymlink(const std::string& linkPath);

}  // namespace corvane::devtools

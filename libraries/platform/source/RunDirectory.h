#pragma once

#include <string>

namespace VeltraPlatform {

// The directory of the suite's named objects: VELTRA_RUN_DIR, else /tmp/veltra.
// It and its subdirectories are shared by all users (mode 1777).
class RunDirectory {
public:
    static std::string path();
    // The path of <run dir>/<area>/<name>, creating the directories when missing.
    // The name is used as one file name: '/' and '\' become '_'. Empty when the
    // directories cannot be made or the name is empty, "." or "..".
    static std::string entry(const std::string& area, const std::string& name);

private:
    static bool ensureDirectory(const std::string& dir);
    static bool makeParents(const std::string& dir);
};

} // namespace VeltraPlatform

#pragma once

#include <string>

namespace VeltraPlatform {

// The directory of the suite's named objects: VELTRA_RUN_DIR, else /run/veltra for
// root and /tmp/veltra-<uid> for any other user. It and its areas are made with
// mode 0755 (root) or 0700 (other users); one that exists is used only when it is a
// real directory owned by root or the effective user that neither group nor others
// may write, since whoever can change it could plant names in it.
class RunDirectory {
public:
    static std::string path();
    // The path of <run dir>/<area>/<name>, making the directories when missing.
    // The name is used as one file name: '/' and '\' become '_'. Empty when the
    // name is empty, "." or "..", or when a directory is refused or cannot be made;
    // error is then the errno value and reason a sentence naming the path and why.
    static std::string entry(const std::string& area, const std::string& name, int& error,
                             std::string& reason);
    // Empty when the run directory and the areas of locks and mail slots can be
    // used (they are made when missing); else why not.
    static std::string whyRefused();

private:
    static int prepare(const std::string& area, std::string& reason);
};

} // namespace VeltraPlatform

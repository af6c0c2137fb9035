#pragma once

#include <string>

namespace VeltraPlatform {

// The programs run as root on hosts that other people log into, so a name that
// another user could have planted (a symbolic link, a hard link, a FIFO, a file of
// theirs) must never be followed, written through or waited on.
//
// A file or directory is trusted when root or the effective user owns it and
// neither group nor others may write it, and every directory above it is owned by
// root or the effective user and is either not writable by group or others or
// sticky. Symbolic links on the way are followed only when root or the effective
// user owns them.
class Trust {
public:
    // What an opened file is for.
    enum class Intent {
        Read,   // an existing file, read only; a link is followed
        Append, // read and append, created when missing; a link is never followed
        Create, // a new file only (fails with EEXIST when the name exists)
        ReadOwn, // read only, a file this program or its helper made: as for Append
    };

    // Empty when path is trusted; else a sentence naming the path at fault and why
    // ("/tmp/x is writable by group or others").
    static std::string whyUntrusted(const std::string& path);
    static bool isTrusted(const std::string& path) { return whyUntrusted(path).empty(); }
    // Whether the directory that holds path's last name is trusted.
    static bool isTrustedDirectoryOf(const std::string& path);
    // root or the effective user.
    static bool isOwnUser(unsigned uid);

    // Opens a regular file for intent, close-on-exec, without ever blocking on a
    // FIFO or a device. Only Read follows a link at the last name; in
    // a directory that is not trusted an existing file must also have one link and
    // be owned by the effective user. Returns 0 with the descriptor in fd, else an
    // errno value with fd -1 and a sentence naming the path and why in reason.
    static int openFile(const std::string& path, Intent intent, unsigned mode, int& fd,
                        std::string& reason);

    // Makes the directory with mode (set through the opened directory, so that no
    // name swapped in meanwhile is changed), or takes an existing one only when it
    // is a real directory owned by root or the effective user that neither group
    // nor others may write. The directory above must exist. Returns 0, else an
    // errno value and a sentence naming the directory and why in reason.
    static int makeDirectory(const std::string& path, unsigned mode, std::string& reason);
};

} // namespace VeltraPlatform

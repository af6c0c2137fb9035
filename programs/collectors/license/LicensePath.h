#pragma once

#include <string>
#include <vector>

namespace Veltra {

// A list of license files and servers (port@host). Stored configurations separate
// the entries with ';'; FlexNet tools on UNIX take them separated with ':'.
class LicensePath {
public:
    // The separator the status tool takes between entries.
    static constexpr char TOOL_SEPARATOR = ':';

    // The entries of a list separated with ';' or ':', empty ones left out.
    static std::vector<std::string> split(const std::string& list);
    // A server entry (port@host or @host), never a file name.
    static bool isServer(const std::string& entry);
    // The entries as the status tool takes them.
    static std::string forTool(const std::string& list);
};

} // namespace Veltra

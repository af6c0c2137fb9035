#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Veltra {

class CommandOutput;

// The running text log of a license interface. A status output entered into it is
// kept, not copied: the log is read whole, if ever, while the outputs it holds may
// be large.
class LogText {
public:
    void append(std::string_view text);
    // Appends `text`, a part of `output`, which the log keeps readable.
    void append(const std::shared_ptr<const CommandOutput>& output, std::string_view text);
    // The whole log, joined when it is asked for.
    const std::string& str() const;

private:
    struct Kept {
        // Where in the own text it stands.
        std::size_t at;
        std::shared_ptr<const CommandOutput> output;
        std::string_view text;
    };

    std::string own_;
    std::vector<Kept> kept_;
    mutable std::string joined_;
    mutable bool joinedCurrent_ = false;
};

} // namespace Veltra

#pragma once

#include "programs/collectors/license/SharedText.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace Veltra {

// What one user on one host holds of a feature. Its key in the users map is the
// user name, the byte 0xA3 and the host. A large status text holds tens of
// thousands of these: the host is read back from the key rather than kept twice
// (also where the display starts with it), and the texts most checkouts repeat
// are shared.
struct UserUsage {
    std::int32_t used = 0;
    std::int32_t queued = 0;
    // The display words after the host, kept by the table's owner; see display().
    std::string_view displayWords;
    SharedText version;
    // Host part of the server named in the checkout.
    SharedText server;
    SharedText vendor;
    // Seconds since 1970.
    std::int32_t startTime = 0;
    std::uint16_t serverPort = 0;
    // A plain checkout's display starts with the host; a token-based one's does not.
    bool displayFromHost = false;
    std::int32_t handle = 0;
    // Length of the user name at the start of the key: a user name may hold the
    // byte 0xA3 itself.
    std::uint32_t userLength = 0;

    // The user name of this entry's users-map key.
    std::string_view userOf(std::string_view key) const {
        return key.substr(0, std::min<std::size_t>(userLength, key.size()));
    }
    // The host of this entry's users-map key.
    std::string_view hostOf(std::string_view key) const {
        return userLength < key.size() ? key.substr(userLength + 1) : std::string_view();
    }
    // The display of this entry with its users-map key.
    std::string display(const std::string& key) const {
        return joinDisplay(hostOf(key), displayWords, displayFromHost);
    }

    // The words alone, or, from the host, the host with each ':' made '_', a blank
    // and the words; no words give an empty display.
    static std::string joinDisplay(std::string_view host, std::string_view words, bool fromHost) {
        if (!fromHost || words.empty()) {
            return std::string(words);
        }
        std::string display(host);
        std::replace(display.begin(), display.end(), ':', '_');
        display += ' ';
        display += words;
        return display;
    }
};

} // namespace Veltra

#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace VeltraCorelib {

// Process-wide table of local-machine facts keyed by small ids, collected once on the
// first look-up; plus the local groups and their members.
class SystemQuery {
public:
    enum Id : std::int32_t {
        ID_COMPUTER_NAME = 0,
        ID_SHORT_COMPUTER_NAME = 1,
        ID_OS_NAME = 2,
        ID_OS_VERSION_NAME = 3,
        ID_VERSION_NUMBER = 4,
        ID_SYSTEM_KEYBOARD = 5,
        ID_USER_KEYBOARD = 6,
        ID_KEYBOARD_TYPE = 7,
        ID_ARCHITECTURE = 8,
        ID_DOMAIN = 9,
        ID_USER_NAME = 10,
        ID_SESSION_ID = 11,
        ID_DISPLAY = 12,
        ID_BITNESS = 13,
        ID_BYTE_ORDER = 14,
        ID_MAJOR_VERSION = 15,
        ID_MINOR_VERSION = 16,
    };

    // The text of an id; the empty text for an id the machine gives no value for.
    static std::string get(std::int32_t id);
    static std::int32_t getBitness();

    static std::string getComputerName() { return get(ID_COMPUTER_NAME); }
    static std::string getOsVersionName() { return get(ID_OS_VERSION_NAME); }
    static std::string getArchitecture() { return get(ID_ARCHITECTURE); }
    static std::string getDomain() { return get(ID_DOMAIN); }
    static std::string getUserName() { return get(ID_USER_NAME); }

    static std::set<std::string> getLocalGroups();
    // Members without their domain prefix (everything up to the first '\').
    static std::set<std::string> getLocalGroupMembers(const std::string& group);
    // The local groups whose members include the user (exact comparison).
    static std::set<std::string> getUserGroups(const std::string& user);

    // Keyboard text "layout:short" for the language code stored in the given value;
    // "[unknown]" when the code or its layout cannot be read.
    static std::string keyboardText(const std::string& hive, const std::string& keyPath,
                                    const std::string& valueName);

    // Test seam: forgets the facts and groups so that the next look-up collects them
    // again (from the host-facts provider then in use).
    static void reset();
};

} // namespace VeltraCorelib

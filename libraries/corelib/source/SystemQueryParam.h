#pragma once

#include "libraries/corelib/source/ImsMessageParameter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VeltraCorelib {

// One request for a system parameter read from the suite's registry key, and the
// suite's parameters resolved once per process (environment, registry, fallbacks).
class SystemQueryParam : public ImsMessageParameter {
public:
    enum Type : std::int32_t {
        TYPE_INT64 = 17,
        TYPE_UINT64 = 18,
        TYPE_DOUBLE = 19,
        TYPE_STRING = 20,
        TYPE_STRING_LIST = 21,
    };
    enum Result : std::int32_t {
        RESULT_OK = 0,
        RESULT_NOT_FOUND = 3,
        RESULT_WRONG_TYPE = 4,
        RESULT_FAILED = 6,
    };

    // The resolved parameters, in this order.
    struct Resolved {
        std::string programDirectory;
        std::string programFile;
        std::string moduleType; // "Client", "Server" or empty
        std::string installDirectory;
        std::string configurationDirectory;
        std::string tempDirectory;
    };

    // `key` is a subkey, ':' and a path ("Client:InstallDir"). The type code follows
    // from the output variable, so a request can never write a variable of another type.
    SystemQueryParam(const std::string& key, std::int64_t* output, bool perUser = false);
    SystemQueryParam(const std::string& key, std::uint64_t* output, bool perUser = false);
    SystemQueryParam(const std::string& key, double* output, bool perUser = false);
    SystemQueryParam(const std::string& key, std::string* output, bool perUser = false);
    SystemQueryParam(const std::string& key, std::vector<std::string>* output,
                     bool perUser = false);
    ~SystemQueryParam() override;

    const std::string& getKey() const { return key_; }
    std::int32_t getType() const { return type_; }
    bool isPerUser() const { return perUser_; }
    std::int32_t getResult() const { return result_; }

    // Resolves the six parameters once per process; re-entry while resolving returns.
    static void resolveAll();
    static const Resolved& getResolved();

    static std::string getInstallDir();
    static std::string getConfigurationDir();
    static std::string getTempDir();

    static void readRegistry(SystemQueryParam& request);

    // From start upwards: the first of dir/Configuration and dir/etc that exists.
    static std::string findConfigurationDir(const std::string& start);
    // Test seam: findConfigurationDir never looks above `directory` (at its parent or
    // further up); empty, as at process start, sets no such limit. reset() keeps it.
    // Returns the previous one.
    static std::string setSearchCeiling(const std::string& directory);

    // Test seam: forgets the resolved parameters, as at process start.
    static void reset();

private:
    SystemQueryParam(const std::string& key, std::int32_t type, void* output, bool perUser);

    void read();

    std::string key_;
    std::int32_t type_;
    void* output_;
    bool perUser_;
    std::int32_t result_ = RESULT_OK;
};

} // namespace VeltraCorelib

#pragma once

#include "programs/collectors/skerrow/PollSource.h"
#include "shared/library/common/CommandLine.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/DebugLine.h"
#include "shared/library/common/SmartPointer.h"
#include "shared/library/logger/ApplicationContext.h"
#include "shared/library/logger/LogCommons.h"
#include "shared/library/logger/LoggerUnit.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Veltra {

class LicenseInterface;
class ProductNameGenerator;
class UsageBlock;
class UsageDataFile;
class UsageHeader;
struct UsageRow;

// The poller: reads skerrow.conf, then polls each configured FlexNet source once
// and appends one sealed block to the usage data file of that source and hour.
class Skerrow {
public:
    // Program and module numbers of the poller in the logger's tables.
    static constexpr int PROGRAM_ID = 22;
    static constexpr int MODULE_ID = 26;

    // Parses the command line (program path first) and reads the log version
    // from the environment.
    Skerrow(int argc, const char* const* argv);
    virtual ~Skerrow();
    Skerrow(const Skerrow&) = delete;
    Skerrow& operator=(const Skerrow&) = delete;

    // Logging, configuration and sources; false when the program cannot run.
    bool configure();
    // One pass over the sources; a failed source is logged and the pass goes on.
    // Always true.
    bool runSources();
    // Polls one source; false when it failed (then its data file is untouched).
    bool run(const PollSource& source);

    std::string usage();
    void loadMessages();
    // a; b only when b and c are both non-empty; c when non-empty.
    static std::vector<std::string> makeSpecList(const std::string& a, const std::string& b,
                                                 const std::string& c);
    // Makes path + ".gz" the license layer's log of all input data.
    void openCompleteLog(const std::string& path);

private:
    bool startLogging();
    void reportRefusedRunDirectory();
    void readOptions();
    bool readDirectories();
    bool prepareDirectory(const std::string& key, std::string& directory, const char* complaint);
    void readSettings();
    void startCompleteLog();
    void closeCompleteLog();
    bool readSources(const std::list<std::string>& names);
    bool readSource(const std::string& name);
    bool requireKey(int result, const std::string& key);

    bool findLicense(const PollSource& source, std::string& license);
    bool chooseStatusCommand(const PollSource& source, std::string& command);
    bool createInterface(const PollSource& source, const std::string& command);
    bool poll(const std::string& license, const std::string& command);
    std::size_t collectLists(std::string& servers, std::string& vendors, std::string& customers);
    std::string productNameNow();

    bool writeBlock(const PollSource& source, const std::string& servers,
                    const std::string& vendors, const std::string& customers);
    void reportUnusableFile(const UsageDataFile& file, const char* failedStep);
    static unsigned lockWaitMilliseconds();
    UsageHeader makeHeader(const std::string& servers, const std::string& vendors,
                           const std::string& customers) const;
    void writeFeatures(UsageBlock& block, const std::string& servers);
    void writeUsage(UsageBlock& block, const std::string& servers);
    bool isExcluded(const std::string& servers, const UsageRow& row);

    bool wantsDebug(int level) const;
    template <class... Parts> void debug(int level, const Parts&... parts) {
        DebugLine::write(logger_.get(), level, parts...);
    }
    void log(int severity, int number, const ParamStream& parameters = ParamStream());

    ApplicationContext context_;
    SmartPointer<LoggerUnit> logger_;
    SmartPointer<ConfReader> conf_;
    CommandLine::OptionList options_;

    std::string configurationFile_;
    std::string tempDir_;
    std::string workingDir_;
    std::vector<std::string> dummyVendors_;
    std::string globalStatusCommand_;
    std::list<PollSource> sources_;

    DateTime start_;
    DateTime end_;
    std::string prefix_ = "flex";
    std::string suffix_ = "data";
    LogCommons logCommons_;
    SmartPointer<LicenseInterface> interface_;
    std::string includeExcludeFile_;
    std::string moduleName_;
    bool useFqdnNames_ = false;

    // Of the source being polled: its generator, product name and the client facts.
    std::unique_ptr<ProductNameGenerator> generator_;
    std::string productName_;
    std::string clientDomain_;
    std::string clientHost_;
    std::string clientArch_;
    std::string clientOs_;
    std::vector<std::string> clientIps_;
};

} // namespace Veltra

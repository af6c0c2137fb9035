#pragma once

#include "programs/utilities/brackwen/BrackwenCollector.h"
#include "programs/utilities/brackwen/BrackwenSource.h"
#include "programs/utilities/brackwen/ComponentXml.h"
#include "programs/utilities/brackwen/ProductRule.h"
#include "shared/library/common/CommandLine.h"
#include "shared/library/licensedata/LicenseUseFilter.h"
#include "shared/library/logger/ApplicationContext.h"
#include "shared/library/logger/LogCommons.h"

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Veltra {

// The patcher: runs the configured collectors, loads and filters the source files
// they leave, writes one generated entry per source into the component XML files
// of the collector components, deletes expired source files and starts the
// configuration builder. One pass per process.
class Brackwen {
public:
    using Collector = BrackwenCollector;
    using Source = BrackwenSource;
    using Sources = std::set<Source>;
    // Grouped FlexNet sources by their license-file text.
    using Groups = std::map<std::string, std::vector<Source>>;
    using Document = ComponentXml::Document;

    // Exit codes of the program.
    static constexpr int EXIT_OK = 0;
    static constexpr int EXIT_INIT_FAILED = 2;
    static constexpr int EXIT_SIGNALLED = 10;
    static constexpr int EXIT_RUN_FAILED = 20;
    static constexpr int EXIT_ALREADY_RUNNING = 21;

    // Name of the single-instance lock.
    static const char* const INSTANCE_LOCK;
    // Executables carry no suffix on this system.
    static const char* const EXECUTABLE_SUFFIX;
    static constexpr int DEFAULT_COLLECTOR_TIMEOUT = 60;
    // Pause between two looks at the running collectors.
    static constexpr unsigned COLLECTOR_POLL_MILLISECONDS = 25;

    enum NameCase { CASE_UPPER = 0, CASE_LOWER = 1, CASE_CAPITALIZED = 2 };

    Brackwen();
    virtual ~Brackwen();
    Brackwen(const Brackwen&) = delete;
    Brackwen& operator=(const Brackwen&) = delete;

    // Sets the stop flag; nothing else (a signal handler).
    static void onSignal(int signal);
    static bool stopRequested();
    // Test seam: clears the stop flag.
    static void resetStopRequested();

    // Logging, command line, brackwen.conf and every setting; false when the
    // program cannot run.
    bool init(int argc, const char* const* argv);
    bool initLogging(int argc, const char* const* argv);
    bool readConfigFile();
    bool readConfiguration();
    void loadLogMessages();
    bool readCollection();
    // Test seam: the settings are read from this configuration (the read* steps
    // below), without the logging, directories and collectors that init needs.
    void useConfiguration(const SmartPointer<ConfReader>& configuration);
    void readPatchOptions();
    void readFixedConfiguration();
    void readProductConfiguration();
    void readProductNameSettings();
    void applyNameCase(std::string& name) const;

    // Collectors, sources, patch, expiry, then the configuration builder, whose
    // start decides the result.
    bool run();
    bool runCollectors();
    bool loadSources();
    bool loadCollectorSources(const Collector& collector);
    void loadSource(const std::string& path, const std::string& type);
    // The vendor filter, then the sources of the run: what loadSource does with a
    // source it has read. False when it is excluded or its type and path are there.
    bool addSource(const Source& source);
    bool isExcludedDaemon(const std::string& vendor) const;
    void deleteExpiredSources();
    bool runWrenfold();
    bool isSimpleFlex(const std::string& licenseFile, const std::string& statusCommand);

    // Component XML patching.
    bool patch();
    void groupSources();
    Groups findLicenseFile() const;
    void removeGroupedSources(const Groups& groups);
    bool patchSource(const Source& source);
    bool loadComponentXml(const std::string& type);
    void openComponentXml(const std::string& type, const std::string& component,
                          const std::string& file);
    // What openComponentXml does with a parsed file: it needs a top object and, for
    // "flex", its list object, whose generated objects go; then the document is kept
    // for patching and saving. False (logged) when it is refused and not kept.
    bool adoptComponentXml(const std::string& type, const std::string& component,
                           const std::string& file, std::unique_ptr<Document> document);
    bool buildFlexObjects(const Source& source);
    Document* findDocument(const std::string& type, const std::string& component) const;
    bool saveComponentXml();
    bool saveXmlFile(const std::string& type, const std::string& component,
                     const Document& document);
    static std::string commonLicenseFileDir(const std::string& licenseFiles);
    std::string lookupSetting(const std::string& type, const std::string& productName,
                              const std::string& key, const std::string& defaultValue) const;

    // What init read, for callers and tests.
    const std::list<Collector>& getCollectors() const { return collectors_; }
    const Sources& getSources() const { return sources_; }
    const std::vector<std::string>& getExcludedDaemons() const { return excludedDaemons_; }
    bool usesLicenseUseFilter() const { return useLicenseUseFilter_; }
    bool runsCollectors() const { return runCollectors_; }
    int getCollectorTimeout() const { return collectorTimeout_; }
    int getNameCase() const { return nameCase_; }
    const std::string& getProductNameFormat() const { return productNameFormat_; }
    const std::string& getServersSeparator() const { return serversSeparator_; }
    const std::string& getConfigurationDirectory() const { return configurationDirectory_; }
    const std::string& getBinDirectory() const { return binDirectory_; }
    const std::string& getWrenfoldProgram() const { return wrenfoldProgram_; }
    bool usesFqdnNames() const { return useFqdnNames_; }
    bool fullSimpleFlexCheck() const { return fullSimpleFlexCheck_; }
    const std::map<std::string, std::map<std::string, std::string>>& getFixedConfiguration() const {
        return fixedConfiguration_;
    }
    const std::map<std::string, std::vector<ProductRule>>& getProductConfiguration() const {
        return productConfiguration_;
    }

private:
    struct Servers {
        std::string full;
        std::string withPorts;
        std::string shortHosts;
    };

    bool readConfigurationDirectory();
    bool readBinDirectory();
    bool findWrenfold();
    void readExcludedDaemons();
    bool readCollector(const std::string& name, bool wow64, Collector& collector);
    int readExpiry(const std::string& key, const std::string& collector) const;
    bool findCollectorProgram(const std::string& key, bool wow64, std::string& program);
    bool readBool(const std::string& key);
    void convertNameCase(std::string& name) const;
    void readProductNameSetting(const std::string& name, const std::string& defaultValue,
                                std::string& value);

    bool isIncludedSource(const Source& source) const;
    void deleteExpiredSourcesOf(const Collector& collector, long long now);

    Servers makeServerLists(const Source& source, const std::vector<std::string>& servers) const;
    bool chooseStatusCommand(const Source& source, const std::string& productName,
                             std::string& command) const;
    std::string trustedOwnStatusCommand(const Source& source) const;
    std::string makeObjectName(const Source& source, const std::string& collectorHost,
                               const std::string& vendor, const Servers& servers) const;
    bool writeTolvaneObjects(const Source& source, const std::string& name,
                             const std::string& productName, const std::string& command,
                             const std::string& arguments);
    bool writeDebugFileObjects(const Source& source, const std::string& name,
                               const std::string& productName, std::string command);
    std::string componentPath(const std::string& type, const std::string& component) const;
    void keepPairUnchanged(const std::string& type);

    ApplicationContext context_;
    LogCommons logCommons_;
    CommandLine::OptionList options_;

    bool useFqdnNames_ = false;
    std::map<std::string, std::map<std::string, std::string>> fixedConfiguration_;
    std::string configurationDirectory_;
    std::string binDirectory_;
    std::string wrenfoldProgram_;
    std::vector<std::string> excludedDaemons_;
    std::map<std::string, std::vector<ProductRule>> productConfiguration_;
    std::string productNameFormat_ = "%servers%;%vendor%";
    std::string serversSeparator_ = ",";
    int nameCase_ = CASE_LOWER;
    std::list<Collector> collectors_;
    bool runCollectors_ = true;
    // Source type -> component -> XML file name.
    std::map<std::string, std::map<std::string, std::string>> componentFiles_;
    Sources sources_;
    // A source directory could not be listed in this run.
    bool unlistedDirectory_ = false;
    std::map<std::string, std::map<std::string, std::unique_ptr<Document>>> documents_;
    // Generated object name -> the source it was generated for, in this run.
    std::map<std::string, std::string> generatedNames_;
    int collectorTimeout_ = DEFAULT_COLLECTOR_TIMEOUT;
    LicenseUseFilter licenseUseFilter_;
    bool useLicenseUseFilter_ = true;
    bool fullSimpleFlexCheck_ = false;
};

} // namespace Veltra

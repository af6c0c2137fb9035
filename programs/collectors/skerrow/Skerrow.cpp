/*
 * Polls the configured license sources once and appends one block of usage data per source to its
 * data file. The constructor takes the options and the log version, configure() fills the
 * directories, settings and source list, and runSources() then works through that list. For each
 * source, run() finds the license and the status command, polls, derives the product name from the
 * rows and writes the block. The generator, the interface, the poll times and the product name are
 * members that each source sets anew, so sources are handled strictly one after another. The
 * input-data log and the log version are process-wide.
 */
#include "Skerrow.h"

#include "libraries/corelib/source/ZoneSetting.h"
#include "libraries/platform/source/FileSystem.h"
#include "libraries/platform/source/HostFacts.h"
#include "libraries/platform/source/Trust.h"
#include "programs/collectors/license/FlexInterface.h"
#include "programs/collectors/license/LicenseInterface.h"
#include "programs/collectors/license/LicensePath.h"
#include "programs/collectors/license/UsageHeader.h"
#include "programs/collectors/license/UsageRow.h"
#include "programs/collectors/skerrow/ClientInfo.h"
#include "programs/collectors/skerrow/DataFileName.h"
#include "programs/collectors/skerrow/FileGZ.h"
#include "programs/collectors/skerrow/LogVersion.h"
#include "programs/collectors/skerrow/ProductNameGenerator.h"
#include "programs/collectors/skerrow/UsageBlock.h"
#include "programs/collectors/skerrow/UsageDataFile.h"
#include "shared/library/common/ConfReader.h"
#include "shared/library/common/FileException.h"
#include "shared/library/common/FileOps.h"
#include "shared/library/common/FileUtils.h"
#include "shared/library/common/Monopoly.h"
#include "shared/library/common/ProcessRunner.h"
#include "shared/library/common/StringUtils.h"
#include "shared/library/common/SystemInfo.h"
#include "shared/library/logger/LogMessenger.h"
#include "shared/library/logger/LoggerCentre.h"
#include "shared/library/logger/Logging.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace Veltra {

namespace {

const char* const MODULE_NAME = "Skerrow";
const char* const DEFAULT_DEBUG_LOG = "SkerrowDebugLog.log";
const char* const CONFIGURATION_FILE = "skerrow.conf";
const char* const MESSAGE_MODULES = "skerrow,configuration";
const char* const SOURCES_KEY = "skerrow.sources";
// Write, create, keep the old content, in place, no lock file.
const unsigned short COMPLETE_LOG_ACCESS = 0x7A;

// Numbers handed to log() together with the parameters of the message. They are written out one by
// one, with gaps, so adding an entry does not shift the others.
enum Message {
    MSG_PASS_STARTED = 1,
    MSG_SOURCE_FAILED = 2,
    MSG_NO_INTERFACE = 3,
    MSG_USAGE_FAILED = 4,
    MSG_NO_RECORDS = 5,
    MSG_KEY_MISSING = 6,
    MSG_CATALOGUE_FAILED = 7,
    MSG_FILE_UNUSABLE = 8,
    MSG_DIRECTORY_UNUSABLE = 9,
    MSG_STATUS_INVALID = 10,
    MSG_SOURCE_INVALID = 12,
    MSG_NO_STATUS_COMMAND = 13,
    MSG_DATA_DISCARDED = 14,
    MSG_UNFINISHED_BLOCK_CUT = 15,
    MSG_STATUS_EXIT_CODE = 16,
    MSG_TEMP_DIRECTORY_REFUSED = 17,
    MSG_FILE_UNUSABLE_REASON = 20,
    MSG_BLOCK_WRITTEN_CLOSE_FAILED = 21,
    MSG_NAME_SHORTENED = 24,
    MSG_RUN_DIRECTORY_REFUSED = 28,
    MSG_LICENSE_FILE_REFUSED = 32,
    MSG_RUNNER_UNTRUSTED = 33,
    MSG_DUPLICATE_SOURCE = 36,
    MSG_ZONE_SETTING_UNUSABLE = 37
};

const char* const TEMP_DIR_KEY = "skerrow.temp-dir";
const char* const TEMP_DIR_COMPLAINT = "Temp directory not accessible.";

// The parameters keep the order of the arguments. A message with a third value appends it to the
// returned stream, as poll() does for the exit code.
ParamStream params(const std::string& first) {
    ParamStream stream;
    stream << first;
    return stream;
}

ParamStream params(const std::string& first, const std::string& second) {
    ParamStream stream;
    stream << first << second;
    return stream;
}

// Adds value to the ','-joined list unless the list has it already.
void addDistinct(std::string& list, std::set<std::string>& seen, const std::string& value) {
    // The set answers whether the value is known, so the list is never searched as text, where
    // "lic1" would also be found inside "lic10". The values a, b, a give "a,b".
    if (!seen.insert(value).second) {
        return;
    }
    if (!list.empty()) {
        list += ',';
    }
    list += value;
}

// No items give an empty string, and one item gets no separator. findLicense() uses this to put
// the remaining license files back into the ';' form.
std::string joinWith(const std::vector<std::string>& items, char separator) {
    std::string joined;
    for (const std::string& item : items) {
        if (!joined.empty()) {
            joined += separator;
        }
        joined += item;
    }
    return joined;
}

// The DNS domain for fully qualified server names: only a real one, never the
// "N/A" stand-in or the work group that the client facts give in its place.
std::string realDnsDomain(const std::string& domain, const std::string& host) {
    if (domain.empty() || domain == ClientInfo::NO_DOMAIN || domain == host) {
        return std::string();
    }
    // A domain that passed the tests above may still be a work group; only a match with the DNS
    // domain of the platform proves it real.
    return domain == VeltraPlatform::HostFacts::current().dnsDomain() ? domain : std::string();
}

// The status tool's output (with user and host names) is written into the temp
// directory: made 0700 when new, and used only when no other user can write it or
// a directory above it. Empty when ready, else why not.
std::string makePrivateDirectory(const std::string& directory) {
    const std::string path = FileUtils::removeTrailingSeparator(directory);
    std::string reason;
    if (VeltraPlatform::Trust::makeDirectory(path, 0700, reason) != 0) {
        return reason;
    }
    // The check follows the creation, so it covers a directory made just now as well as one that
    // was there before, along with the directories above it.
    return VeltraPlatform::Trust::whyUntrusted(path);
}

// The ppu field closes FEATURES and USAGE lines above log version 2.
void endRowLine(UsageBlock& block, const UsageRow& row) {
    if (LogVersion::get() > 2) {
        block.add(":");
        block.add(row.ppu);
    }
    block.endLine();
}

} // namespace

Skerrow::Skerrow(int argc, const char* const* argv) : moduleName_(MODULE_NAME) {
    CommandLine::parse(argc, argv, options_);
    if (!options_.empty()) {
        options_.pop_front();
    }
    // Read in the constructor, before configure() looks at the options, so a -v on the command
    // line wins. A variable that is set but empty gives version 0, not DEFAULT.
    const char* version = std::getenv(LogVersion::ENVIRONMENT_NAME);
    if (version != nullptr) {
        LogVersion::setFromText(version);
    }
}

// After a complete pass runSources() has closed the input-data log already and the call below
// finds nothing to do. The close comes before the catalogue is detached, so a failure to close is
// still logged with the catalogue in place.
Skerrow::~Skerrow() {
    // Also when configuration failed after opening it: the gzip stream is completed.
    closeCompleteLog();
    // The catalogue is a member: no messenger may look into it once it is gone.
    LogMessenger::setLogCommons(nullptr);
}

std::string Skerrow::usage() {
    debug(1, "Wrote USAGE to stdout.");
    return "Skerrow usage\n\nSkerrow [-c <configuration file>] <FlexLM log file>\n";
}

// The order of the steps matters. Logging comes first because the reader is built with the logger
// centre, the options name the file to read, and the message catalogue is found through a key of
// that file. The directories must be ready before the input-data log is opened and before a source
// is polled. False means that the pass cannot start.
bool Skerrow::configure() {
    if (!startLogging()) {
        return false;
    }
    conf_ = SmartPointer<ConfReader>(new ConfReader(context_.loggerCentre));
    context_.confReader = conf_;
    readOptions();
    conf_->buildFromFile(configurationFile_);
    loadMessages();
    LogMessenger::setLogCommons(&logCommons_);
    LoggerCentre::configure(context_);
    reportRefusedRunDirectory();
    // These two numbers are handed to shared code, which can then report a refused license file or
    // an untrusted runner under this module's own messages.
    FlexInterface::setRefusedFileMessage(MSG_LICENSE_FILE_REFUSED);
    setUntrustedRunnerMessage(MSG_RUNNER_UNTRUSTED);

    long debugLevel = 0;
    conf_->getInteger("skerrow.log.debug-level", debugLevel);
    LoggerUnit::setDebugLevel(static_cast<int>(debugLevel));
    std::string zoneSetting;
    // Only an unusable setting is reported, and only as a warning: the pass goes on. The text that
    // was read goes into the message.
    if (VeltraCorelib::ZoneSetting::read(zoneSetting) == VeltraCorelib::ZoneSetting::Unusable) {
        log(LogSink::SEVERITY_WARNING, MSG_ZONE_SETTING_UNUSABLE, params(zoneSetting));
    }
    bool inputData = false;
    conf_->getBool("skerrow.log.input-data", inputData);
    if (!readDirectories()) {
        return false;
    }
    readSettings();
    // The global command is required even when each source names its own, because
    // chooseStatusCommand() falls back to it. Whether the file exists is tested there, not here.
    if (!requireKey(conf_->getFileName("skerrow.collect.status-command", globalStatusCommand_),
                    "skerrow.collect.status-command")) {
        std::cerr << "Unable to get status command from configuration" << std::endl;
        return false;
    }
    std::list<std::string> names;
    if (!requireKey(conf_->getSubObjects(SOURCES_KEY, names), SOURCES_KEY)) {
        return false;
    }
    // Opened only once the directories, the status command and the source list are known, so a
    // configuration that fails earlier leaves no input-data log behind. It can still fail in
    // readSources(); the destructor then closes the log.
    if (inputData) {
        startCompleteLog();
    }
    if (!readSources(names)) {
        return false;
    }
    debug(1, "Got ", sources_.size(), " input source(s).");
    return true;
}

bool Skerrow::startLogging() {
    std::string debugLog;
    if (SystemInfo::getSystemValue("SkerrowDebugLog", debugLog) != SystemInfo::FOUND) {
        debugLog = DEFAULT_DEBUG_LOG;
    }
    context_.logFileName = debugLog;
    context_.programId = PROGRAM_ID;
    context_.moduleId = MODULE_ID;
    if (!Logging::startup(context_)) {
        return false;
    }
    // From here on log() and the debug calls have a logger. Before this line log() drops its
    // message silently.
    logger_ = context_.loggerUnit;
    // At the start-up debug level: without a configuration directory there is no other.
    for (const std::string& line : SystemInfo::getPassedOver()) {
        debug(1, line);
    }
    return true;
}

// The poll goes on without named locks and mail slots: each fails at once, log
// lines are written without the rotation lock and rotation waits.
void Skerrow::reportRefusedRunDirectory() {
    const std::string reason = Monopoly::whyLocationRefused();
    if (reason.empty()) {
        return;
    }
    log(LogSink::SEVERITY_ERROR, MSG_RUN_DIRECTORY_REFUSED, params(reason));
    std::cerr << "The run directory cannot be used: " << reason << std::endl;
}

// The last -c wins when it is given more than once. The system settings are initialised here, and
// the default skerrow.conf looked up, only when there is no -c. An option -v with an empty value
// sets log version 0.
void Skerrow::readOptions() {
    bool haveFile = false;
    for (const CommandLine::Option& option : options_) {
        if (option.first == "c") {
            configurationFile_ = option.second;
            haveFile = true;
        } else if (option.first == "v") {
            LogVersion::setFromText(option.second.c_str());
        }
    }
    if (haveFile) {
        return;
    }
    SystemInfo::init();
    configurationFile_ = SystemInfo::getConfigurationFile(CONFIGURATION_FILE);
}

bool Skerrow::readDirectories() {
    // Only the parent is made here. The temp directory itself is left to makePrivateDirectory(),
    // which creates it with mode 0700; made along with its parents, it would not get that mode
    // from the start.
    if (!prepareDirectory(TEMP_DIR_KEY, tempDir_, TEMP_DIR_COMPLAINT, true)) {
        return false;
    }
    const std::string refused = makePrivateDirectory(tempDir_);
    if (!refused.empty()) {
        log(LogSink::SEVERITY_FATAL, MSG_TEMP_DIRECTORY_REFUSED, params(tempDir_, refused));
        std::cerr << TEMP_DIR_COMPLAINT << ' ' << refused << std::endl;
        return false;
    }
    // Handed over only after the check above, so the license interface never gets a temp directory
    // that was refused.
    LicenseInterface::setTempDirectory(tempDir_);
    return prepareDirectory("skerrow.working-dir", workingDir_,
                            "Working directory not accessible.", false);
}

bool Skerrow::prepareDirectory(const std::string& key, std::string& directory,
                               const char* complaint, bool parentOnly) {
    if (!requireKey(conf_->getDirName(key, directory), key)) {
        return false;
    }
    // The trailing separator is part of the result: dataFilePath() simply appends the file name to
    // the working directory.
    directory = FileUtils::ensureTrailingSeparator(FileUtils::normalizePath(directory));
    const std::string toMake = parentOnly ? FileUtils::getParentDirectory(directory) : directory;
    // An empty parent means that there is nothing to make and counts as success.
    if (toMake.empty() || FileUtils::makeDirectories(toMake)) {
        return true;
    }
    log(LogSink::SEVERITY_FATAL, MSG_DIRECTORY_UNUSABLE, params(directory));
    std::cerr << complaint << std::endl;
    return false;
}

// All these keys are optional. A missing one is not reported and does not stop configure(), unlike
// the keys that go through requireKey().
void Skerrow::readSettings() {
    std::string vendors;
    conf_->getString("skerrow.dummy-vendor", vendors, true, false);
    StringUtils::split(vendors, ',', dummyVendors_);
    // Written as "a, b" in configuration files; a blank is never part of a vendor name.
    for (std::string& vendor : dummyVendors_) {
        StringUtils::trim(vendor);
    }
    conf_->getFileName("skerrow.include_exclude", includeExcludeFile_);
    bool useFqdn = false;
    // Both halves are needed: the key must have been read without error and its value must be
    // true. Anything else leaves server names as they were reported.
    useFqdnNames_ = conf_->getBool("skerrow.use-fqdn-names", useFqdn) == ConfReader::OK && useFqdn;
    std::string text;
    // Read into a separate text first, so that prefix_, and suffix_ below, keep their earlier
    // values when the key cannot be read.
    if (conf_->getString("skerrow.datalog.prefix", text, true, false) == ConfReader::OK) {
        prefix_ = text;
    }
    if (conf_->getString("skerrow.datalog.suffix", text, true, false) == ConfReader::OK) {
        suffix_ = text;
    }
}

void Skerrow::startCompleteLog() {
    std::string directory;
    if (SystemInfo::getSystemValue("StartupLogDir", directory) != SystemInfo::FOUND) {
        directory = FileUtils::getCurrentDirectory();
    }
    directory = FileUtils::ensureTrailingSeparator(directory);
    // The log directory of the configuration takes the place of the start-up directory or the
    // current one chosen above.
    conf_->getDirName("Veltra.directories.log", directory);
    directory = FileUtils::ensureTrailingSeparator(FileUtils::normalizePath(directory));
    const DateTime now;
    // Time and process number keep the logs of separate runs apart: second 1000 and process 42
    // give "SkerrowComplete-1000-42.log", to which openCompleteLog() adds ".gz".
    openCompleteLog(directory + "SkerrowComplete-" + std::to_string(now.getSeconds()) + "-" +
                    std::to_string(VeltraPlatform::FileSystem::processId()) + ".log");
    debug(1, "Complete logging is now active. Will log all input data.");
}

void Skerrow::openCompleteLog(const std::string& path) {
    try {
        LicenseInterface::completeLog = SmartPointer<FileBase>(new FileGZ(path + ".gz"));
        LicenseInterface::completeLog->open(COMPLETE_LOG_ACCESS);
    } catch (const FileException& e) {
        log(LogSink::SEVERITY_ERROR, MSG_DATA_DISCARDED, params(path, e.getMessage()));
        debug(1, e.describe());
        // The input-data log is an extra: without it the poll still runs. The null pointer tells
        // closeCompleteLog() that there is nothing to close.
        LicenseInterface::completeLog = SmartPointer<FileBase>();
    } catch (...) {
        log(LogSink::SEVERITY_ERROR, MSG_DATA_DISCARDED, params(path, "Unknown"));
        LicenseInterface::completeLog = SmartPointer<FileBase>();
    }
}

// The last of the input data reach the disk only now: a full disk shows here.
void Skerrow::closeCompleteLog() {
    SmartPointer<FileBase>& completeLog = LicenseInterface::completeLog;
    if (!completeLog.isNull() && !completeLog->isClosed()) {
        try {
            completeLog->close();
        } catch (const Exception& e) {
            // The file's own error text is preferred because it can name the cause; the
            // exception's message stands in when that text is empty.
            const std::string reason = completeLog->getErrorText();
            log(LogSink::SEVERITY_ERROR, LicenseInterface::COMPLETE_LOG_CUT_SHORT,
                params(completeLog->getName(), reason.empty() ? e.getMessage() : reason));
            debug(1, e.describe());
        } catch (...) {
            debug(1, "Skerrow: Unable to close the input-data log.");
        }
    }
    // Letting go of the file here, whether the close succeeded or not, keeps a second call from
    // trying again. Both runSources() and the destructor call this method.
    completeLog.release();
}

bool Skerrow::readSources(const std::list<std::string>& names) {
    // Counts the entries per name. The count equals 2 just once, so three sources named "a" give
    // one warning, not two. Each of them is still read and added, with the values that the look-up
    // finds.
    std::map<std::string, int> uses;
    for (const std::string& name : names) {
        // The look-up by name finds the first of equal names only.
        if (++uses[name] == 2) {
            log(LogSink::SEVERITY_WARNING, MSG_DUPLICATE_SOURCE, params(name));
        }
        if (!readSource(name)) {
            return false;
        }
    }
    return true;
}

// True means that configuration may go on, not that a source was added: an inactive source is
// skipped with true. False stops configure() as a whole, so one bad source prevents the pass.
bool Skerrow::readSource(const std::string& name) {
    const std::string key = std::string(SOURCES_KEY) + "." + name;
    bool active = true;
    const int activeResult = conf_->getBool(key + ".active", active);
    if (activeResult == ConfReader::OK && !active) {
        return true;
    }
    // A missing key leaves the source active, but a value that cannot be read as true or false is
    // fatal, since guessing could poll a source that was meant to be off.
    if (activeResult != ConfReader::OK && activeResult != ConfReader::NOT_FOUND) {
        log(LogSink::SEVERITY_FATAL, MSG_SOURCE_INVALID,
            params(key + ".active", "it must be true or false"));
        return false;
    }
    PollSource source;
    source.name = name;
    if (!requireKey(conf_->getString(key + ".product-name", source.productName, true, false),
                    key + ".product-name")) {
        return false;
    }
    const bool haveLicenseFile =
        conf_->getFileName(key + ".license-file", source.licenseFile) == ConfReader::OK;
    conf_->getBool(key + ".token-based", source.tokenBased);
    const bool haveServer =
        conf_->getString(key + ".lmserver", source.lmserver, true, false) == ConfReader::OK;
    if (!haveLicenseFile && !haveServer) {
        // One of the two keys is enough. With neither, requireKey() gets a fixed NOT_FOUND, which
        // logs the missing key and returns false.
        return requireKey(ConfReader::NOT_FOUND, key + ".license-file");
    }
    // An empty statusCommand stands for the global command; that choice is made in
    // chooseStatusCommand() for each poll.
    if (conf_->getFileName(key + ".status-command", source.statusCommand) == ConfReader::OK) {
        debug(1, "Skerrow::configure: Got specific license status command executable \"",
              source.statusCommand, "\" for product \"", source.productName, "\".");
    } else {
        debug(1,
              "Skerrow::configure: Got no specific license status command executable for "
              "product \"",
              source.productName, "\". Using global status command executable \"",
              globalStatusCommand_, "\".");
    }
    sources_.push_back(source);
    return true;
}

// Any result other than OK is logged as a missing key, a value that could not be read included.
// The log entry names the key, so callers pass the full path of it.
bool Skerrow::requireKey(int result, const std::string& key) {
    if (result == ConfReader::OK) {
        return true;
    }
    log(LogSink::SEVERITY_FATAL, MSG_KEY_MISSING, params(key));
    return false;
}

// A failure here is logged but does not stop configure(): the pass goes on without the catalogue.
// The result is void for that reason.
void Skerrow::loadMessages() {
    debug(1, "Loading log messages...");
    std::string directory;
    if (conf_.isNull() ||
        conf_->getDirName("Veltra.directories.conf", directory) != ConfReader::OK) {
        log(LogSink::SEVERITY_ERROR, MSG_KEY_MISSING, params("Veltra.directories.conf"));
        return;
    }
    if (!logCommons_.loadMessages(directory, MESSAGE_MODULES)) {
        log(LogSink::SEVERITY_ERROR, MSG_CATALOGUE_FAILED, params(logCommons_.getErrorText()));
        return;
    }
    logCommons_.debugLoadResult(logger_.get());
}

// A source that fails is logged and the next one is tried, so one unreachable server does not cost
// the data of the others. The result is true even when each source failed; failures show in the
// log only.
bool Skerrow::runSources() {
    log(LogSink::SEVERITY_NOTICE, MSG_PASS_STARTED);
    for (const PollSource& source : sources_) {
        if (!run(source)) {
            log(LogSink::SEVERITY_WARNING, MSG_SOURCE_FAILED, params(source.productName));
        }
    }
    closeCompleteLog();
    return true;
}

std::vector<std::string> Skerrow::makeSpecList(const std::string& a, const std::string& b,
                                               const std::string& c) {
    std::vector<std::string> spec{a};
    // The second item counts only together with the third, while the third may stand alone: (a, x,
    // y) gives a, x, y; (a, x, empty) gives a; (a, empty, y) gives a, y.
    if (!b.empty() && !c.empty()) {
        spec.push_back(b);
    }
    if (!c.empty()) {
        spec.push_back(c);
    }
    return spec;
}

bool Skerrow::run(const PollSource& source) {
    debug(5, "Running poller");
    // A new generator for each source: with the old one, the servers and vendors of the previous
    // source would still fill the templates of this one. The template text is stored under the
    // module name, the key that later calls of generate() use.
    generator_.reset(new ProductNameGenerator());
    generator_->setParameter("type", moduleName_);
    generator_->addTemplates(moduleName_, source.productName);
    ClientInfo::getClientInfo(clientDomain_, clientHost_, clientArch_, clientOs_);
    // Looked up now, so no name look-up happens while the data file is locked.
    clientIps_.clear();
    ClientInfo::getIpAddresses(clientIps_);
    generator_->setParameter("domain", clientDomain_);
    generator_->setParameter("host", clientHost_);
    generator_->setParameter("arch", clientArch_);
    generator_->setParameter("os", clientOs_);

    std::string license;
    std::string command;
    // Each step needs the one before it, and the chain stops at the first that fails. The failing
    // step has logged its own reason, and runSources() adds the name of the source.
    if (!findLicense(source, license) || !chooseStatusCommand(source, command) ||
        !createInterface(source, command) || !poll(license, command)) {
        return false;
    }
    std::string servers;
    std::string vendors;
    std::string customers;
    if (collectLists(servers, vendors, customers) == 0) {
        log(LogSink::SEVERITY_WARNING, MSG_NO_RECORDS, params(source.productName));
        return false;
    }
    // These values are known only from the rows, so the final product name cannot be made before
    // the poll. An empty value, such as no customer, makes a template that uses it fail, and the
    // next template is tried.
    generator_->setParameter("server", servers);
    generator_->setParameter("cluster", servers);
    generator_->setParameter("vendor", vendors);
    generator_->setParameter("customer", customers);
    productName_ = generator_->generate(moduleName_);
    interface_->setProductName(productName_);
    return writeBlock(source, servers, vendors, customers);
}

bool Skerrow::findLicense(const PollSource& source, std::string& license) {
    std::vector<std::string> existing;
    for (const std::string& file : LicensePath::split(source.licenseFile)) {
        // Servers, directories and missing files drop out and the order of the rest is kept. If
        // only a.lic and b.lic exist, "a.lic;c.lic;b.lic" becomes "a.lic;b.lic".
        if (!LicensePath::isServer(file) && FileOps::exists(file) && !FileOps::isDirectory(file)) {
            existing.push_back(file);
        }
    }
    license = joinWith(existing, ';');
    if (!existing.empty()) {
        // Set only when a license file is used. With a license server, a template that asks for
        // "license-file" finds no value and is passed over.
        generator_->setParameter("license-file", license);
        debug(5, "Running with license file: \"", license, "\"");
        return true;
    }
    debug(5, "License file(s) not found: \"", source.licenseFile, "\" - trying license server");
    if (source.lmserver.empty()) {
        log(LogSink::SEVERITY_FATAL, MSG_SOURCE_INVALID,
            params(std::string(SOURCES_KEY) + "." + source.name + ".license-file",
                   "none of the license files \"" + source.licenseFile +
                       "\" exists, and no license server is configured"));
        return false;
    }
    license = source.lmserver;
    debug(5, "Using lm server info \"", source.lmserver, "\"");
    return true;
}

bool Skerrow::chooseStatusCommand(const PollSource& source, std::string& command) {
    // A specific command that does not exist is no error: the global one is tried instead. Only
    // when that is missing too does the source fail.
    if (!source.statusCommand.empty() && FileOps::exists(source.statusCommand)) {
        command = source.statusCommand;
        // The test comes first because productNameNow() builds the name from the templates, which
        // is wasted work when the line is not wanted.
        if (wantsDebug(1)) {
            debug(1, "Skerrow::run: Using specific status command executable \"", command,
                  "\" for product \"", productNameNow(), "\".");
        }
        return true;
    }
    command = globalStatusCommand_;
    if (FileOps::exists(command)) {
        return true;
    }
    log(LogSink::SEVERITY_FATAL, MSG_NO_STATUS_COMMAND, params(command));
    return false;
}

bool Skerrow::createInterface(const PollSource& source, const std::string& command) {
    debug(5, "Creating flex interface...");
    // The interface is made anew for each source, so the vendor list, the token setting and the
    // rules have to be given to it again each time.
    interface_ = LicenseInterface::create(LicenseInterface::TYPE_FLEX, command);
    if (interface_.isNull()) {
        log(LogSink::SEVERITY_WARNING, MSG_NO_INTERFACE);
        return false;
    }
    interface_->setVendorList(dummyVendors_);
    if (source.tokenBased) {
        interface_->setTokenBased();
    }
    interface_->setLogger(logger_);
    debug(5, "Adding includes and excludes...");
    // Rules that cannot be read are logged as an error, but the source is polled all the same.
    if (!includeExcludeFile_.empty() && !interface_->readIncludeExclude(includeExcludeFile_)) {
        log(LogSink::SEVERITY_ERROR, MSG_FILE_UNUSABLE, params(includeExcludeFile_));
    }
    return true;
}

bool Skerrow::poll(const std::string& license, const std::string& command) {
    debug(5, "Running poll...");
    // The two times enclose the status query. start_ also goes into the name of the data file and
    // the header, so it must be set before writeBlock() runs.
    start_.setNow();
    bool invalid = false;
    if (!interface_->getUsage(makeSpecList(license, "*", "*"), &invalid, true)) {
        log(LogSink::SEVERITY_ERROR, MSG_USAGE_FAILED, params(productNameNow(), command));
        return false;
    }
    const int exitCode = interface_->getStatusExitCode();
    // An exit code other than zero is only a warning; the data are still used unless the status
    // text is found invalid below.
    if (exitCode != 0) {
        ParamStream values = params(command, productNameNow());
        values << std::to_string(exitCode);
        log(LogSink::SEVERITY_WARNING, MSG_STATUS_EXIT_CODE, values);
    }
    if (invalid) {
        log(LogSink::SEVERITY_WARNING, MSG_STATUS_INVALID, params(command, productNameNow()));
        log(LogSink::SEVERITY_WARNING, MSG_DATA_DISCARDED,
            params("the status text of product \"" + productNameNow() + "\"",
                   "the poll was discarded"));
        return false;
    }
    // Reached only by a usable poll. After a failure end_ keeps its old value, which does no harm
    // because run() stops before a header is made.
    end_.setNow();
    debug(5, "Getting collected data...");
    return true;
}

std::string Skerrow::productNameNow() {
    // Made from the parameters known at the moment. Before collectLists() has run, a template with
    // "%server%" cannot be filled, so messages of that phase may show a later template's name or
    // "UnknownProduct".
    return generator_ ? generator_->generate(moduleName_) : std::string();
}

// The rows are visited, not listed; the first visit of a poll announces them. A
// server, vendor or customer is looked at once per run of rows that repeat it.
std::size_t Skerrow::collectLists(std::string& servers, std::string& vendors,
                                  std::string& customers) {
    const std::string domain = useFqdnNames_ ? realDnsDomain(clientDomain_, clientHost_) : "";
    std::set<std::string> seenServers;
    std::set<std::string> seenVendors;
    std::set<std::string> seenCustomers;
    // These views point into the rows and are kept from one callback to the next, so the text of a
    // row must stay in place for the whole visit.
    std::string_view lastServer;
    std::string_view lastVendor;
    std::string_view lastCustomer;
    std::size_t rows = 0;
    interface_->visitUsage(
        [&](const UsageRow& row) {
            // The last values start out empty and would equal an empty server or vendor in the
            // first row, so that row is recognised by its count instead.
            const bool first = rows++ == 0;
            if (first || row.server != lastServer) {
                lastServer = row.server;
                std::string server(row.server);
                // Fewer than two dots means that the name is not fully qualified: with the domain
                // "lab.test", "lic1" becomes "lic1.lab.test", while "lic1.lab.test" has two dots
                // and stays as it is.
                if (!domain.empty() && !server.empty() &&
                    StringUtils::countChar('.', server, 0, server.size()) < 2) {
                    server += "." + domain;
                }
                addDistinct(servers, seenServers, server);
            }
            if (first || row.vendor != lastVendor) {
                lastVendor = row.vendor;
                addDistinct(vendors, seenVendors, std::string(row.vendor));
            }
            if (!row.customer.empty() && row.customer != lastCustomer) {
                lastCustomer = row.customer;
                addDistinct(customers, seenCustomers, std::string(row.customer));
            }
        },
        true);
    interface_->normalizeList(vendors, ',');
    interface_->normalizeList(customers, ',');
    // The collected customers only decide whether the field is filled; what goes into it is the
    // license server as the interface gives it. Without any customer it stays empty.
    if (!customers.empty()) {
        customers = interface_->getLicenseServer();
    }
    return rows;
}

bool Skerrow::writeBlock(const PollSource& source, const std::string& servers,
                         const std::string& vendors, const std::string& customers) {
    // Built whole before the file is locked: other pollers of the file wait only
    // for the choice of header, the seal and the write.
    const std::string path = dataFilePath(source);
    debug(5, "Writing header...");
    // Whether the file is new is only a first estimate here, since another poller may create it
    // before the lock is held. finish() below gets the answer that holds under the lock.
    UsageBlock block(makeHeader(servers, vendors, customers), UsageDataFile::looksNew(path));
    debug(5, "Writing features...");
    writeFeatures(block, servers);
    debug(5, "Writing usage...");
    writeUsage(block, servers);
    block.addLine("@END");

    debug(5, "Opening log file...");
    UsageDataFile file(path);
    if (!file.open(lockWaitMilliseconds())) {
        reportUnusableFile(file, file.lockTimedOut()
                                     ? "Timed out waiting for the lock of output file \""
                                     : "Failed to open output file \"");
        return false;
    }
    // Opening the file has cut off an unfinished block at its end. The warning gives the size of
    // that piece and the path kept for it.
    if (file.getTornBytes() > 0) {
        log(LogSink::SEVERITY_WARNING, MSG_UNFINISHED_BLOCK_CUT,
            ParamStream() << file.getPath() << static_cast<long>(file.getTornBytes())
                          << file.getTornPath());
    }
    // The pieces are views that own no text, so block has to live until append() has written them.
    std::vector<std::string_view> pieces;
    if (!block.finish(file.isNew(), pieces)) {
        // A block without its seal could never be checked: it is not written at all.
        debug(1, "Skerrow: No seal for the block of \"", file.getPath(), "\"; nothing written.");
        std::cerr << "No seal for the block of output file \"" << file.getPath()
                  << "\"; nothing was written." << std::endl;
        return false;
    }
    if (!file.append(pieces)) {
        reportUnusableFile(file, "Failed to write output file \"");
        return false;
    }
    if (!file.close()) {
        reportUnusableFile(file, "Failed to close output file \"");
        // The whole block is in the file: the source did write its data.
        log(LogSink::SEVERITY_WARNING, MSG_BLOCK_WRITTEN_CLOSE_FAILED,
            params(productName_, file.getPath()));
        return true;
    }
    debug(5, "Log file closed.");
    debug(5, "Poll completed.");
    return true;
}

std::string Skerrow::dataFilePath(const PollSource& source) {
    bool shortened = false;
    const std::string name =
        DataFileName::make(prefix_, productName_, source.name, start_, suffix_, shortened);
    // The insert succeeds only the first time, so each source name is warned about once, however
    // often its file name is shortened.
    if (shortened && shortenedSources_.insert(source.name).second) {
        log(LogSink::SEVERITY_WARNING, MSG_NAME_SHORTENED, params(source.name, name));
    }
    return workingDir_ + name;
}

// FATAL 8, the reason why, and a line on the error stream: the failed step, the
// file, and the system's error text when there is one.
void Skerrow::reportUnusableFile(const UsageDataFile& file, const char* failedStep) {
    log(LogSink::SEVERITY_FATAL, MSG_FILE_UNUSABLE, params(file.getPath()));
    log(LogSink::SEVERITY_WARNING, MSG_FILE_UNUSABLE_REASON, params(file.getErrorText()));
    std::cerr << failedStep << file.getPath() << "\"." << std::endl;
    std::cerr << "  " << file.getErrorText() << std::endl;
}

// Another poller of the file holds its lock only while it writes a block; the
// wait is bounded like the status command itself.
unsigned Skerrow::lockWaitMilliseconds() {
    // The limit is in seconds and the lock wants milliseconds: a limit of 60 gives 60000.
    return static_cast<unsigned>(commandRunnerLimit().getSeconds()) * 1000u;
}

// Relies on run() having set the client facts and the product name, and on poll() having set both
// times. The header's time and its start are the same moment, the beginning of the poll, not the
// moment of writing.
UsageHeader Skerrow::makeHeader(const std::string& servers, const std::string& vendors,
                                const std::string& customers) const {
    UsageHeader header;
    header.logVersion = LogVersion::get();
    header.type = "flex";
    header.time = start_.getSeconds();
    header.tz = start_.describeZone();
    header.product = productName_;
    header.server = servers;
    header.vendor = vendors;
    header.customerId = customers;
    header.start = start_.getSeconds();
    header.end = end_.getSeconds();
    header.clientDomain = clientDomain_;
    header.clientOs = clientOs_;
    header.clientArch = clientArch_;
    header.clientHostname = clientHost_;
    header.clientIp = clientIps_;
    return header;
}

void Skerrow::writeFeatures(UsageBlock& block, const std::string& servers) {
    block.addLine("FEATURES:");
    // Feature and vendor together decide what counts as written: rows (f, v1), (f, v1), (f, v2)
    // give two lines. Version, total and ppu come from the first row of a pair. The set holds
    // views into the rows, like the lists in collectLists().
    std::set<std::pair<std::string_view, std::string_view>> written;
    std::pair<std::string_view, std::string_view> last;
    interface_->visitUsage(
        [&](const UsageRow& row) {
            // The rows of a feature follow each other: the rules and the written
            // pairs are consulted once per run of rows that repeat it.
            const std::pair<std::string_view, std::string_view> pair(row.feature, row.vendor);
            // The insert stands last on purpose: it records the pair, so it may run only once the
            // rules have let the row through.
            if (pair == last || isExcluded(servers, row) || !written.insert(pair).second) {
                return;
            }
            last = pair;
            block.addFields(row.feature, row.version, row.vendor, row.total);
            endRowLine(block, row);
        },
        false);
}

void Skerrow::writeUsage(UsageBlock& block, const std::string& servers) {
    block.addLine("USAGE:");
    // The last argument is false here and in writeFeatures() because collectLists() has made the
    // announcing visit already.
    interface_->visitUsage(
        [&](const UsageRow& row) {
            // A row needs a license in use or a request in the queue: used 0 with queued 2 is
            // written, 0 and 0 is not. A feature that nobody uses therefore shows under FEATURES
            // only.
            if (isExcluded(servers, row) || (row.used <= 0 && row.queued <= 0)) {
                return;
            }
            block.addFields(row.feature, row.version, row.vendor, row.total, row.used, row.user,
                            row.host, row.queued);
            endRowLine(block, row);
        },
        false);
}

bool Skerrow::isExcluded(const std::string& servers, const UsageRow& row) {
    // Without rules the answer is no at once, which spares a copy of the feature name for each
    // row. The rules are asked with the whole server list, not with the server of the row.
    if (interface_->getRules().empty() ||
        !interface_->isExcluded(servers, std::string(row.feature), std::string())) {
        return false;
    }
    debug(4, "Excluded feature \"", row.feature, "\" of product \"", productName_, "\"");
    return true;
}

bool Skerrow::wantsDebug(int level) const {
    return !logger_.isNull() && logger_->wantsDebug(level);
}

void Skerrow::log(int severity, int number, const ParamStream& parameters) {
    // Until startLogging() has set the logger there is nowhere to write, so the message is
    // dropped.
    if (!logger_.isNull()) {
        logger_->log(severity, number, parameters);
    }
}

} // namespace Veltra

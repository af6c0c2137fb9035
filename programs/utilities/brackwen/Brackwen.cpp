/*
 * Reads the start-up settings of the patcher and keeps them in the members that the later run
 * uses. The start-up path sets up logging, the option list and the configuration reader first,
 * then loads the configuration file, then derives directories, collectors, vendor exclusions and
 * naming rules from it. A missing directory, builder program or usable collector stops the start,
 * while most other gaps fall back to a default and leave a log line. Helpers here also explain a
 * refused filter file, tell an oversized expiry from an unreadable one, and keep placeholders
 * intact when names change case.
 */
#include "programs/utilities/brackwen/Brackwen.h"

#include "libraries/platform/source/FileSystem.h"
#include "programs/collectors/license/FlexInterface.h"
#include "programs/utilities/brackwen/BrackwenLog.h"
#include "programs/utilities/brackwen/BrackwenMessage.h"
#include "shared/library/common/ConfReader.h"
#include "shared/library/common/FileOps.h"
#include "shared/library/common/FileUtils.h"
#include "shared/library/common/InventoryOps.h"
#include "shared/library/common/ProcessRunner.h"
#include "shared/library/common/StringUtils.h"
#include "shared/library/common/SystemInfo.h"
#include "shared/library/common/TimeException.h"
#include "shared/library/common/TimeSpan.h"
#include "shared/library/logger/LogMessenger.h"
#include "shared/library/logger/LoggerCentre.h"
#include "shared/library/logger/Logging.h"

#include <cctype>
#include <csignal>
#include <cstring>
#include <sstream>

namespace Veltra {

namespace {

const char* const MODULE_NAME = "Brackwen";
const char* const DEBUG_LOG_VALUE = "BrackwenDebugLog";
const char* const DEFAULT_DEBUG_LOG = "BrackwenDebugLog.log";
const char* const CONFIGURATION_FILE = "brackwen.conf";
const char* const CONF_DIRECTORY_KEY = "Veltra.directories.conf";
const char* const BIN_DIRECTORY_KEY = "Veltra.directories.bin";
const char* const COLLECTION_KEY = "brackwen.collection";
const char* const FIXED_CONFIGURATION_KEY = "brackwen.fixed-configuration";
const char* const PRODUCT_CONFIGURATION_KEY = "brackwen.product-configuration";
const char* const PRODUCT_NAME_PREFIX = "brackwen.product-name.";
// Tried ahead of the plain bin directory when the process runs under WOW64; the trailing slash
// lets a file name be appended directly.
const char* const WOW64_DIRECTORY = "x64/";

// Written from a signal handler, hence volatile sig_atomic_t: a handler may store to that type
// without risking a half-written value.
volatile std::sig_atomic_t stopFlag = 0;

// A directory that happens to carry the program's name does not count as the program.
bool isProgramFile(const std::string& path) {
    return FileOps::exists(path) && !FileOps::isDirectory(path);
}

// Why the filter refused its file: the file cannot be read, or one of its lines is
// not a rule (the filter then keeps no rule at all).
std::string filterFailure(const std::string& path) {
    // The file is read a second time here, just to find a reason for the message; the caller's
    // filter is not touched.
    std::string text;
    const int error = VeltraPlatform::FileSystem::readFile(path, text);
    if (error != 0) {
        return std::string("it cannot be read: ") + std::strerror(error);
    }
    std::istringstream lines(text);
    std::string line;
    // A throwaway filter takes the rules one at a time, so the first line it refuses can be named.
    LicenseUseFilter probe;
    for (int number = 1; std::getline(lines, line); ++number) {
        StringUtils::trim(line);
        if (!line.empty() && line[0] != '#' && !probe.loadRule(line)) {
            return "line " + std::to_string(number) + " is not a rule (\"" + line + "\")";
        }
    }
    // Reached when the file could be read and the probe refused no single line, which includes a
    // file without rules.
    return "it is not a rule file";
}

// Parses the text again just for the exception code: TM_DAYS gives true, while any other
// TimeException, or a text that parses, gives false.
bool isTooLargeSpan(const std::string& text) {
    try {
        TimeSpan::parse(text);
    } catch (const TimeException& failure) {
        return failure.getCode() == TimeException::TM_DAYS;
    }
    return false;
}

// Checks the half-open range from begin up to, but not including, end. An empty range is refused,
// so "%%" is not a placeholder.
bool isPlaceholderName(const std::string& text, std::size_t begin, std::size_t end) {
    if (begin == end) {
        return false;
    }
    for (std::size_t at = begin; at < end; ++at) {
        // The cast matters: std::isalnum has undefined behaviour for a negative char value, which
        // a non-ASCII byte can be.
        const unsigned char ch = static_cast<unsigned char>(text[at]);
        if (std::isalnum(ch) == 0 && ch != '+' && ch != '-' && ch != '_') {
            return false;
        }
    }
    return true;
}

// Placeholders such as "%vendor%" are filled in later, by their exact spelling:
// they keep it whatever the name case. The case conversions keep every length.
void keepPlaceholders(const std::string& original, std::string& converted) {
    std::size_t start = original.find('%');
    while (start != std::string::npos) {
        const std::size_t end = original.find('%', start + 1);
        if (end == std::string::npos) {
            // A lone percent sign opens nothing, and what follows it stays converted.
            return;
        }
        if (!isPlaceholderName(original, start + 1, end)) {
            // The closing sign may itself open the next placeholder, so the search goes on from
            // it. In "50% %vendor%" the first pair, at 2 and 4, encloses a space and is refused;
            // the pair at 4 and 11 then encloses "vendor" and is restored.
            start = end;
            continue;
        }
        // The same offsets are used in both strings, which works because the conversion kept the
        // length. A conversion that changes lengths would put the text back in the wrong place.
        converted.replace(start, end - start + 1, original, start, end - start + 1);
        // Continues behind the closing sign, so that it is not taken for the start of another
        // placeholder.
        start = original.find('%', end + 1);
    }
}

} // namespace

const char* const Brackwen::INSTANCE_LOCK = "Brackwen";
const char* const Brackwen::EXECUTABLE_SUFFIX = "";

Brackwen::Brackwen() {
    // Each "flex" source concerns three components, each with its own XML file; the outer key is
    // the source type, the inner one the component.
    componentFiles_["flex"] = {
        {"tolvane", "tolvane.xml"}, {"penhal", "penhalcollector2.xml"}, {"skerrow", "skerrow.xml"}};
}

Brackwen::~Brackwen() {
    // Logged first, before the log is released at the end of this destructor.
    BrackwenLog::debug(1, "Application Brackwen has finished.");
    // The catalogue is a member: no messenger may look into it once it is gone.
    LogMessenger::setLogCommons(nullptr);
    BrackwenLog::release();
}

void Brackwen::onSignal(int) {
    stopFlag = 1;
}

bool Brackwen::stopRequested() {
    return stopFlag != 0;
}

void Brackwen::resetStopRequested() {
    stopFlag = 0;
}

// The order is fixed: initLogging creates the reader and the option list, readConfigFile uses
// both, and everything after it reads from the filled reader.
bool Brackwen::init(int argc, const char* const* argv) {
    if (!initLogging(argc, argv)) {
        return false;
    }
    readConfigFile();
    // Turns off running the collectors, not configuring them: the collection is still read and
    // must still yield at least one collector.
    if (CommandLine::removeOption(options_, "!")) {
        runCollectors_ = false;
    }
    // readCollection looks for programs below binDirectory_, which readConfiguration sets; the
    // short circuit keeps it from running without that directory.
    if (!readConfiguration() || !readCollection()) {
        return false;
    }
    // These three steps return nothing and cannot stop the start; absent entries leave empty maps
    // or default values.
    readFixedConfiguration();
    readProductConfiguration();
    readProductNameSettings();
    return true;
}

bool Brackwen::initLogging(int argc, const char* const* argv) {
    std::string debugLog;
    if (SystemInfo::getSystemValue(DEBUG_LOG_VALUE, debugLog) != SystemInfo::FOUND) {
        debugLog = DEFAULT_DEBUG_LOG;
    }
    context_.logFileName = debugLog;
    context_.programId = Logging::moduleIdForConfig(MODULE_NAME);
    context_.moduleId = Logging::moduleId(MODULE_NAME);
    // Both ids must be known before the logger starts; otherwise the start fails without a log
    // line from here.
    if (context_.programId == Logging::UNKNOWN_PROGRAM ||
        context_.moduleId == Logging::UNKNOWN_MODULE) {
        return false;
    }
    if (!Logging::startup(context_)) {
        return false;
    }
    // Follows a successful startup, since the unit comes from the context handed to it; the debug
    // lines below rely on it.
    BrackwenLog::set(context_.loggerUnit);
    // At the start-up debug level: without a configuration directory there is no other.
    for (const std::string& line : SystemInfo::getPassedOver()) {
        BrackwenLog::debug(1, line);
    }
    context_.confReader = SmartPointer<ConfReader>(new ConfReader(context_.loggerCentre));
    CommandLine::parse(argc, argv, options_);
    // The first parsed entry is dropped so that the option lookups do not meet it. The check is
    // needed because pop_front on an empty list is undefined.
    if (!options_.empty()) {
        options_.pop_front();
    }
    return true;
}

bool Brackwen::readConfigFile() {
    std::string path;
    // A path given with "c" is used as it is, and SystemInfo::init is then not called from here;
    // without one, SystemInfo supplies the path for brackwen.conf.
    if (!CommandLine::takeOption(options_, "c", path)) {
        SystemInfo::init();
        path = SystemInfo::getConfigurationFile(CONFIGURATION_FILE);
    }
    // A missing file shows later as missing keys.
    context_.confReader->buildFromFile(path);
    return true;
}

bool Brackwen::readConfiguration() {
    ConfReader& conf = *context_.confReader;
    // The catalogue is loaded before it is attached on the next line, so failures inside
    // loadLogMessages are logged without it, and the steps further down can use it.
    loadLogMessages();
    LogMessenger::setLogCommons(&logCommons_);
    LoggerCentre::configure(context_);
    // Hands this program's message numbers to shared code, for the cases where it refuses a
    // license file or a runner.
    FlexInterface::setRefusedFileMessage(BrackwenMessage::LICENSE_FILE_REFUSED);
    setUntrustedRunnerMessage(BrackwenMessage::RUNNER_UNTRUSTED);

    long debugLevel = 0;
    // Without a readable value the debug level from start-up stays in force.
    if (conf.getInteger("brackwen.log.debug-level", debugLevel) == ConfReader::OK) {
        LoggerUnit::setDebugLevel(static_cast<int>(debugLevel));
    }
    long timeout = DEFAULT_COLLECTOR_TIMEOUT;
    // The default is assigned again on failure, so the result does not depend on what the call
    // left in the variable.
    if (conf.getInteger("brackwen.collector-timeout", timeout) != ConfReader::OK) {
        timeout = DEFAULT_COLLECTOR_TIMEOUT;
    }
    collectorTimeout_ = static_cast<int>(timeout);
    BrackwenLog::debug(1, "Collector timeout set to ", collectorTimeout_, " seconds");
    readExcludedDaemons();
    // Evaluated left to right, stopping at the first failure: findWrenfold builds its candidate
    // paths from the directory that readBinDirectory stores.
    if (!readConfigurationDirectory() || !readBinDirectory() || !findWrenfold()) {
        return false;
    }
    readPatchOptions();
    return true;
}

void Brackwen::useConfiguration(const SmartPointer<ConfReader>& configuration) {
    context_.confReader = configuration;
}

void Brackwen::readPatchOptions() {
    fullSimpleFlexCheck_ = readBool("brackwen.full-simple-flex-check");
    useFqdnNames_ = readBool("brackwen.use-fqdn-names");
}

// Has no result on purpose of control flow: a missing directory key or a failed load is logged as
// an error and the start goes on.
void Brackwen::loadLogMessages() {
    BrackwenLog::debug(1, "Loading log messages...");
    std::string directory;
    if (context_.confReader->getDirName(CONF_DIRECTORY_KEY, directory) != ConfReader::OK) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::KEY_MISSING, CONF_DIRECTORY_KEY);
        return;
    }
    const std::string modules =
        StringUtils::lowerCopy(Logging::moduleName(context_.moduleId)) + ",configuration,brackwen";
    if (!logCommons_.loadMessages(directory, modules)) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::CATALOGUE_FAILED,
                         logCommons_.getErrorText());
        return;
    }
    logCommons_.debugLoadResult(BrackwenLog::get().get());
}

// Two sources of exclusions, of which one is used: a configured filter file wins, and
// "brackwen.excludeDaemons" is then not read, even when the filter could not be loaded.
void Brackwen::readExcludedDaemons() {
    const ConfReader& conf = *context_.confReader;
    std::string filterFile;
    if (conf.getFileName("brackwen.daemon-exclude-file", filterFile) == ConfReader::OK) {
        // A filter that could not be loaded has no rules and includes everything.
        if (!licenseUseFilter_.loadFilterFile(filterFile, true)) {
            BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::FILTER_UNUSABLE,
                             filterFile, filterFailure(filterFile) + "; no daemon is excluded");
        }
        return;
    }
    std::string daemons;
    if (conf.getString("brackwen.excludeDaemons", daemons, true, false) != ConfReader::OK) {
        BrackwenLog::debug(1, "Could not find configuration entry for excludeDaemons");
        daemons.clear();
    }
    // The names are stored in lower case: " VendorA,VendorB " becomes "vendora" and "vendorb".
    StringUtils::trim(daemons);
    StringUtils::toLower(daemons);
    StringUtils::split(daemons, ',', excludedDaemons_);
    // Switches from the rule filter, which is the default, to the plain list, also when that list
    // is empty.
    useLicenseUseFilter_ = false;
}

// loadLogMessages reads the same key and merely reports its absence as an error; here it is fatal.
// The directory is created when it does not exist.
bool Brackwen::readConfigurationDirectory() {
    std::string directory;
    if (context_.confReader->getDirName(CONF_DIRECTORY_KEY, directory) != ConfReader::OK) {
        BrackwenLog::log(LogSink::SEVERITY_FATAL, BrackwenMessage::KEY_MISSING, CONF_DIRECTORY_KEY);
        return false;
    }
    directory = FileUtils::ensureTrailingSeparator(directory);
    if (!FileUtils::makeDirectories(directory)) {
        BrackwenLog::log(LogSink::SEVERITY_FATAL, BrackwenMessage::DIRECTORY_UNUSABLE, directory);
        return false;
    }
    configurationDirectory_ = directory;
    return true;
}

bool Brackwen::readBinDirectory() {
    std::string directory;
    if (context_.confReader->getDirName(BIN_DIRECTORY_KEY, directory) != ConfReader::OK) {
        BrackwenLog::log(LogSink::SEVERITY_FATAL, BrackwenMessage::KEY_MISSING, BIN_DIRECTORY_KEY);
        return false;
    }
    // The separator is taken off for the check and the message, then put back below, because later
    // code appends file names directly to binDirectory_.
    directory = FileUtils::removeTrailingSeparator(directory);
    if (!FileOps::isDirectory(directory)) {
        BrackwenLog::log(LogSink::SEVERITY_FATAL, BrackwenMessage::NO_BIN_DIRECTORY, directory);
        return false;
    }
    binDirectory_ = FileUtils::ensureTrailingSeparator(directory);
    return true;
}

// A configured file name is taken without looking on disk. Otherwise the bin directory is
// searched, and "wrenfold" is preferred when both names are there.
bool Brackwen::findWrenfold() {
    std::string program;
    if (context_.confReader->getFileName("brackwen.wrenfold", program) == ConfReader::OK) {
        wrenfoldProgram_ = program;
        return true;
    }
    for (const char* name : {"wrenfold", "veltra_wrenfold"}) {
        program = binDirectory_ + name + EXECUTABLE_SUFFIX;
        if (isProgramFile(program)) {
            wrenfoldProgram_ = program;
            return true;
        }
    }
    BrackwenLog::log(LogSink::SEVERITY_FATAL, BrackwenMessage::NO_WRENFOLD);
    return false;
}

// A key that is missing or cannot be read counts as false.
bool Brackwen::readBool(const std::string& key) {
    bool value = false;
    return context_.confReader->getBool(key, value) == ConfReader::OK && value;
}

bool Brackwen::readCollection() {
    std::list<std::string> names;
    if (context_.confReader->getSubObjects(COLLECTION_KEY, names) != ConfReader::OK) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::NO_COLLECTION, COLLECTION_KEY);
        return false;
    }
    const bool wow64 = InventoryOps::isWow64();
    for (const std::string& name : names) {
        Collector collector;
        // A collector that cannot be read is left out and the others go on; readCollector has
        // already logged the reason.
        if (readCollector(name, wow64, collector)) {
            collectors_.push_back(collector);
        }
    }
    // One usable collector is enough. With none, the start fails, although the message is just a
    // notice.
    if (collectors_.empty()) {
        BrackwenLog::log(LogSink::SEVERITY_NOTICE, BrackwenMessage::NO_COLLECTORS);
        return false;
    }
    return true;
}

bool Brackwen::readCollector(const std::string& name, bool wow64, Collector& collector) {
    const ConfReader& conf = *context_.confReader;
    const std::string key = std::string(COLLECTION_KEY) + "." + name;
    collector.name = name;
    // The program is looked up first, so a collector without one is dropped before its source
    // directory would be created.
    if (!findCollectorProgram(key, wow64, collector.executable)) {
        return false;
    }
    if (conf.getString(key + ".type", collector.type, true, false) != ConfReader::OK) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::KEY_MISSING, key + ".type");
        return false;
    }
    std::string directory;
    if (conf.getDirName(key + ".source", directory) != ConfReader::OK) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::KEY_MISSING, key + ".source");
        return false;
    }
    directory = FileUtils::ensureTrailingSeparator(directory);
    if (!FileUtils::makeDirectories(directory)) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::DIRECTORY_UNUSABLE, directory);
        return false;
    }
    collector.sourceDirectory = directory;
    // Cannot fail the collector: readExpiry returns a usable value in every case.
    collector.expiry = readExpiry(key + ".expire", name);
    return true;
}

// An expiry too large for a time span means "keep for ever"; one that cannot be
// read keeps the files too, and says so: guessing a span could delete them.
int Brackwen::readExpiry(const std::string& key, const std::string& collector) const {
    const ConfReader& conf = *context_.confReader;
    TimeSpan expiry;
    const int result = conf.getTimeSpan(key, expiry);
    if (result == ConfReader::OK) {
        // A configured span of zero seconds equals NEVER_EXPIRES, so it keeps the files instead of
        // deleting them at once.
        return expiry.getSeconds();
    }
    if (result == ConfReader::NOT_FOUND) {
        // No entry means two days, 2 * 86400 = 172800 seconds, unlike an unreadable entry, which
        // keeps the files.
        return Collector::DEFAULT_EXPIRY;
    }
    std::string text;
    // The raw text is fetched because the failed call gave no span; it goes into the messages and
    // is parsed again by isTooLargeSpan.
    conf.getText(key, text);
    if (result == ConfReader::BAD_VALUE && isTooLargeSpan(text)) {
        BrackwenLog::debug(1, "Brackwen::readCollection: The expiry \"", text, "\" of \"",
                           collector,
                           "\" is beyond the time-span range - its sources never expire");
        return Collector::NEVER_EXPIRES;
    }
    BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::EXPIRY_UNREADABLE, text,
                     collector);
    return Collector::NEVER_EXPIRES;
}

bool Brackwen::findCollectorProgram(const std::string& key, bool wow64, std::string& program) {
    std::string value;
    if (context_.confReader->getString(key + ".exe", value, true, false) != ConfReader::OK) {
        BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::KEY_MISSING, key);
        return false;
    }
    const std::string file = value + EXECUTABLE_SUFFIX;
    // With the bin directory "/opt/bin/" and the value "skerrow", a WOW64 process tries
    // "/opt/bin/x64/skerrow" first and then "/opt/bin/skerrow"; any other process tries just the
    // second.
    if (wow64 && isProgramFile(binDirectory_ + WOW64_DIRECTORY + file)) {
        program = binDirectory_ + WOW64_DIRECTORY + file;
        return true;
    }
    if (isProgramFile(binDirectory_ + file)) {
        program = binDirectory_ + file;
        return true;
    }
    // Two warnings under WOW64, so that the log names both directories that were searched.
    if (wow64) {
        BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::NO_COLLECTOR_PROGRAM, value,
                         binDirectory_ + WOW64_DIRECTORY);
    }
    BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::NO_COLLECTOR_PROGRAM, value,
                     binDirectory_);
    return false;
}

void Brackwen::readFixedConfiguration() {
    const ConfReader& conf = *context_.confReader;
    std::list<std::string> types;
    // The result is not checked: without the section the list stays empty and the loop does
    // nothing.
    conf.getSubObjects(FIXED_CONFIGURATION_KEY, types);
    for (const std::string& type : types) {
        const std::string typeKey = std::string(FIXED_CONFIGURATION_KEY) + "." + type;
        std::list<std::string> keys;
        conf.getSubObjects(typeKey, keys);
        for (const std::string& key : keys) {
            std::string value;
            if (conf.getString(typeKey + "." + key, value, true, false) == ConfReader::OK) {
                // An entry "brackwen.fixed-configuration.flex.port" with the value "5" is stored
                // as fixedConfiguration_["flex"]["port"] = "5". A key without a readable string
                // gets no entry.
                fixedConfiguration_[type][key] = value;
            }
        }
    }
}

void Brackwen::readProductConfiguration() {
    const ConfReader& conf = *context_.confReader;
    std::list<std::string> types;
    conf.getSubObjects(PRODUCT_CONFIGURATION_KEY, types);
    for (const std::string& type : types) {
        const std::string typeKey = std::string(PRODUCT_CONFIGURATION_KEY) + "." + type;
        std::list<std::string> entries;
        conf.getSubObjects(typeKey, entries);
        for (const std::string& entry : entries) {
            const std::string entryKey = typeKey + "." + entry;
            ProductRule rule;
            if (conf.getString(entryKey + ".product-name", rule.productName, true, false) !=
                ConfReader::OK) {
                // An empty product name marks a rule that gives none; the rule is still kept,
                // together with its details.
                rule.productName.clear();
            }
            std::list<std::string> keys;
            conf.getSubObjects(entryKey + ".details", keys);
            for (const std::string& key : keys) {
                std::string value;
                if (conf.getString(entryKey + ".details." + key, value, true, false) ==
                    ConfReader::OK) {
                    rule.details[key] = value;
                }
            }
            // Rules keep the order in which the reader lists the entries; the entry's own name is
            // not stored.
            productConfiguration_[type].push_back(rule);
        }
    }
}

void Brackwen::readProductNameSettings() {
    readProductNameSetting("format", "%servers%;%vendor%", productNameFormat_);
    readProductNameSetting("servers-separator", ",", serversSeparator_);
    std::string nameCase;
    readProductNameSetting("case", "lower", nameCase);
    // Makes the setting itself case-insensitive: "Upper" selects CASE_UPPER.
    StringUtils::toLower(nameCase);
    if (nameCase == "upper") {
        nameCase_ = CASE_UPPER;
    } else if (nameCase == "lower") {
        nameCase_ = CASE_LOWER;
    } else if (nameCase == "capitalized") {
        nameCase_ = CASE_CAPITALIZED;
    } else {
        // An unknown word is not fatal: the warning names the word, the key and the replacement
        // "lower".
        BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::UNKNOWN_NAME_CASE, nameCase,
                         std::string(PRODUCT_NAME_PREFIX) + "case", "lower");
        nameCase_ = CASE_LOWER;
    }
}

void Brackwen::readProductNameSetting(const std::string& name, const std::string& defaultValue,
                                      std::string& value) {
    const std::string key = PRODUCT_NAME_PREFIX + name;
    if (context_.confReader->getString(key, value, true, false) == ConfReader::OK) {
        return;
    }
    // Assigned on every failure, so the caller's variable holds a defined value whichever way this
    // returns.
    value = defaultValue;
    BrackwenLog::debug(2, "NOTE: Failed to read configuration entry \"", key,
                       "\" - using default value \"", defaultValue, "\"");
}

// Converts the whole name, then copies the placeholders back from the original. In upper case
// "%servers%;abc" first becomes "%SERVERS%;ABC" and then "%servers%;ABC".
void Brackwen::applyNameCase(std::string& name) const {
    const std::string original = name;
    convertNameCase(name);
    keepPlaceholders(original, name);
}

void Brackwen::convertNameCase(std::string& name) const {
    switch (nameCase_) {
    case CASE_UPPER:
        StringUtils::toUpper(name);
        break;
    case CASE_CAPITALIZED:
        StringUtils::capitalize(name);
        break;
    // CASE_LOWER has no case of its own and lands here, as would any value outside the
    // enumeration, since nameCase_ is a plain int.
    default:
        StringUtils::toLower(name);
        break;
    }
}

} // namespace Veltra

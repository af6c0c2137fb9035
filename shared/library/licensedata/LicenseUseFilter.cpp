/*
 * Decides whether a value such as a vendor or host name counts, using include and exclude rules
 * read from a text file. loadFilterFile() feeds the lines to loadRule(), which splits off the
 * action word and lets KeyValueParser turn the rest into fields of a FilterRule. isIncluded()
 * later walks rules_ in load order and lets the first matching rule decide. Method names are
 * turned into an index by getMethodIndex(), and that index is also the field number inside a rule.
 */
#include "LicenseUseFilter.h"

#include "KeyValueParser.h"
#include "LineParser.h"

#include "libraries/corelib/source/Exception.h"
#include "libraries/corelib/source/FileTools.h"
#include "libraries/corelib/source/ParamStream.h"
#include "libraries/corelib/source/StringTools.h"
#include "libraries/corelib/source/SystemQuery.h"

#include <cctype>

namespace Veltra {

using VeltraCorelib::Logger;
using VeltraCorelib::ParamStream;
using VeltraCorelib::StringTools::toLowerCopy;

namespace {

// Core logger names are ten characters long.
const char* const kLoggerName = "LicenseUse";

ParamStream parameters(const std::string& first) {
    ParamStream stream;
    stream << first;
    return stream;
}

ParamStream parameters(const std::string& first, const std::string& second) {
    ParamStream stream;
    stream << first << second;
    return stream;
}

// The action word ends at the first blank or TAB; the rest of the line holds the
// pairs.
std::string splitActionWord(std::string& line) {
    const std::string::size_type blank = line.find_first_of(" \t");
    if (blank == std::string::npos) {
        std::string word = line;
        line.clear();
        return word;
    }
    std::string word = line.substr(0, blank);
    // Just one blank is removed: "include vendor=abc" leaves "vendor=abc". Further blanks stay in
    // front of the first name, where KeyValueParser accepts them.
    line.erase(0, blank + 1);
    return word;
}

// Method names are matched in lower case, whatever case the file writes them in;
// the values stay as written. A name runs from the start or a ',' to its '='.
void lowerMethodNames(std::string& pairs) {
    // For example, "Vendor=ABC,HOST=x" becomes "vendor=ABC,host=x". The names have to agree with
    // the lower-case entries of methodNames_ that the parser searches for.
    bool inName = true;
    for (char& c : pairs) {
        if (c == ',') {
            inName = true;
        } else if (c == '=') {
            inName = false;
        } else if (inName) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
}

// The word is compared as a whole and without regard to case, so "EXCLUDE" works but "excl" gives
// ActionNone, which loadRule() rejects.
int actionOf(const std::string& word) {
    const std::string lower = toLowerCopy(word);
    if (lower == "include") {
        return FilterRule::ActionInclude;
    }
    if (lower == "exclude") {
        return FilterRule::ActionExclude;
    }
    return FilterRule::ActionNone;
}

} // namespace

// The order of the names is part of the contract: a position in this list is used as the field
// number in FilterRule and compared with StartMethod and EndMethod. Counting from 0, "vendor" is
// 1, "start" is 20 and "end" is 21. A name inserted or moved here needs the same change in those
// constants.
LicenseUseFilter::LicenseUseFilter()
    : methodNames_{"customer-id", "vendor",       "package",
                   "product",     "feature",      "feature-version",
                   "component",   "lmgrd",        "domain",
                   "host",        "user",         "server",
                   "arch",        "os",           "client-domain",
                   "client-host", "client-user",  "client-arch",
                   "client-os",   "client-group", "start",
                   "end"},
      logger_(kLoggerName) {}

LicenseUseFilter::~LicenseUseFilter() = default;

bool LicenseUseFilter::loadFilterFile(const std::string& path, bool clear) {
    if (logger_.isEnabled(Logger::Debug)) {
        logger_.debug("LicenseUseFilter::loadFilterFile: Loading file \"%\"", parameters(path));
    }
    std::string text;
    // The file is read before anything is cleared, so an unreadable file leaves the rules loaded
    // earlier in force.
    if (!VeltraCorelib::FileTools::readFile(path, text)) {
        logger_.error("@license-use-filter.load-filter-file.failed-to-load-file{Unable to read "
                      "file \"%\"}",
                      parameters(path));
        return false;
    }
    if (clear) {
        logger_.debug("LicenseUseFilter::loadFilterFile: Clearing up previous rules.");
        rules_.clear();
    }
    LineParser lines(text);
    while (lines.advance()) {
        std::string line = lines.match();
        // Leading blanks are dropped first, so an indented '#' still starts a comment and a line
        // of blanks counts as empty.
        VeltraCorelib::StringTools::trimLeft(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!loadRule(line)) {
            logger_.error("@license-use-filter.load-filter-file.unrecognizable-rule{Unable to "
                          "recognize rule \"%\", please check documentation.}",
                          parameters(line));
            // One bad line discards the whole set, including rules kept from earlier files when
            // clear is false. With no rules left, isIncluded() answers true for everything.
            rules_.clear();
            return false;
        }
    }
    return true;
}

bool LicenseUseFilter::loadRule(const std::string& line) {
    // The rule keeps the full line for log messages, while the copy in pairs is cut down and
    // lowered for parsing.
    FilterRule rule(line);
    std::string pairs = line;
    const std::string word = splitActionWord(pairs);
    rule.setAction(actionOf(word));
    if (rule.getAction() == FilterRule::ActionNone) {
        logger_.error("@license-use-filter.load-rule.unknown-method{Unknown method \"%\" , "
                      "please check documentation.}",
                      parameters(word));
        return false;
    }
    if (logger_.isEnabled(Logger::Debug)) {
        logger_.debug("LicenseUseFilter::loadRule: Loading rule \"%\"", parameters(line));
    }
    lowerMethodNames(pairs);
    // An action word alone is a valid rule and is stored without any field set.
    if (!pairs.empty()) {
        // The loop has no exit condition of its own: assertNext() ends it by throwing
        // ParserUtil_AtEnd. That handler has to stand before the one for the general Exception, or
        // each normal end would reject the rule.
        try {
            // Quoting is switched off, so quote characters stay in the value and a ',' ends it
            // even between quotes. Text that is no known name is passed over as text before the
            // next key and does not make the rule fail.
            KeyValueParser parser(pairs, methodNames_, '=', ',', 0, 0);
            while (true) {
                parser.assertNext();
                const std::string method = parser.rest();
                const int index = getMethodIndex(method);
                if (index < 0) {
                    continue;
                }
                // Blanks around a value are never meant to be matched.
                std::string value = parser.match();
                VeltraCorelib::StringTools::trim(value);
                setRuleField(rule, static_cast<std::size_t>(index), value);
                if (logger_.isEnabled(Logger::Debug)) {
                    logger_.debug("LicenseUseFilter::loadRule: Match rule %=%",
                                  parameters(method, value));
                }
            }
        } catch (const IParser::ParserUtil_AtEnd&) {
            // The normal end of the pair list.
        } catch (const VeltraCorelib::Exception& e) {
            // A pair list the parser cannot read makes the whole rule unrecognizable.
            logger_.logException(e, Logger::Error);
            return false;
        }
    }
    // Reached after the whole pair list was read, so a rule that failed midway does not enter
    // rules_.
    rules_.push_back(rule);
    return true;
}

void LicenseUseFilter::setRuleField(FilterRule& rule, std::size_t index,
                                    const std::string& value) const {
    // The two time limits are stored as DateTime through their own setters; the other methods keep
    // their pattern as text.
    if (index == StartMethod) {
        rule.setStart(VeltraCorelib::DateTime(value));
        return;
    }
    if (index == EndMethod) {
        rule.setEnd(VeltraCorelib::DateTime(value));
        return;
    }
    rule.setField(index, value);
}

int LicenseUseFilter::getMethodIndex(const std::string& method) const {
    // Lowering and trimming make " Vendor " find "vendor", so callers need not normalise the name.
    // A result of -1 means the name is unknown.
    std::string name = toLowerCopy(method);
    VeltraCorelib::StringTools::trim(name);
    for (std::size_t i = 0; i < methodNames_.size(); ++i) {
        if (methodNames_[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool LicenseUseFilter::isIncluded(const std::string& method, const std::string& value) const {
    if (logger_.isEnabled(Logger::Debug)) {
        logger_.debug("LicenseUseFilter::isIncluded: Checking if %=% should be included.",
                      parameters(method, value));
    }
    const int index = getMethodIndex(method);
    // Rules cannot speak about an unknown method, so its values are included.
    if (index < 0) {
        return true;
    }
    // Order matters: with "exclude vendor=abc" before "include vendor=abc", asking for vendor
    // "abc" gives false, and swapping the two lines gives true.
    for (const FilterRule& rule : rules_) {
        if (rule.getAction() == FilterRule::ActionNone) {
            continue;
        }
        // "start" and "end" hold no pattern: their empty text matches only an empty value.
        const std::string pattern = rule.getField(static_cast<std::size_t>(index));
        // Both parts are needed: the rule has to apply to this machine and user, and its pattern
        // for the asked method has to match. A rule that fails either is passed over and the next
        // one is tried.
        if (isClientIncluded(rule) && match(value, pattern)) {
            return checkRuleMethod(rule);
        }
    }
    // Without a matching rule the value is included, so a file made up of include rules alone
    // excludes nothing.
    return true;
}

bool LicenseUseFilter::isClientIncluded(const FilterRule& rule) const {
    logger_.trace("LicenseUseFilter::isClientIncluded: Checking if this client has to be "
                  "excluded.");
    using VeltraCorelib::SystemQuery;
    struct Condition {
        FilterRule::Field field;
        std::string (*fact)();
    };
    // Pairs each client field with the function that supplies the local fact. A new client
    // condition that compares one text needs just a row here; groups are handled separately
    // because a user can have several.
    static const Condition conditions[] = {
        {FilterRule::ClientDomain, &SystemQuery::getDomain},
        {FilterRule::ClientHost, &SystemQuery::getComputerName},
        {FilterRule::ClientUser, &SystemQuery::getUserName},
        {FilterRule::ClientArch, &SystemQuery::getArchitecture},
        {FilterRule::ClientOs, &SystemQuery::getOsVersionName},
    };
    // A rule without client conditions holds everywhere.
    bool holds = true;
    for (const Condition& condition : conditions) {
        const std::string pattern = rule.getField(condition.field);
        // An empty pattern means the rule sets no such condition; it is skipped rather than
        // matched against the local fact.
        if (pattern.empty()) {
            continue;
        }
        // All the conditions given have to hold. After the first failure the && skips the
        // remaining lookups and matches.
        holds = holds && match(condition.fact(), pattern);
    }
    const std::string groupPattern = rule.getField(FilterRule::ClientGroup);
    if (!groupPattern.empty()) {
        logger_.trace("LicenseUseFilter::isClientIncluded: Matching groups.");
        // One matching group is enough, and a user without groups fails the condition. The result
        // is then combined with the conditions checked above.
        bool groupMatched = false;
        for (const std::string& group : SystemQuery::getUserGroups(SystemQuery::getUserName())) {
            if (match(group, groupPattern)) {
                groupMatched = true;
                break;
            }
        }
        holds = holds && groupMatched;
    }
    return holds;
}

bool LicenseUseFilter::match(const std::string& text, const std::string& pattern) const {
    // The text comes first and the pattern second; swapping them would treat the local fact or the
    // asked value as the wildcard pattern.
    const bool result = VeltraCorelib::StringTools::matchWildcard(text, pattern);
    if (logger_.isEnabled(Logger::Trace)) {
        ParamStream stream;
        stream << text << pattern << result;
        logger_.trace("LicenseUseFilter::match: Matching \"%\" to match rule \"%\". (%) ", stream);
    }
    return result;
}

bool LicenseUseFilter::checkRuleMethod(const FilterRule& rule) const {
    // isIncluded() has already skipped rules without an action, so whatever is not an exclude here
    // is an include.
    const bool exclude = rule.getAction() == FilterRule::ActionExclude;
    if (logger_.isEnabled(Logger::Debug)) {
        logger_.debug(exclude ? "LicenseUseFilter::checkRuleMethod: Excluded by rule \"%\""
                              : "LicenseUseFilter::checkRuleMethod: Included by rule \"%\"",
                      parameters(rule.getRuleText()));
    }
    return !exclude;
}

} // namespace Veltra

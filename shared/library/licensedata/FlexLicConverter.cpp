/*
 * Reads a FlexNet license text line by line into a tree of servers, vendors, increments and
 * packages, and can combine increments of the same name. parse classifies each line and hands it
 * to a method that fills in one entry through lineToNode. current_ is the shared cursor: it steps
 * down into the entry being filled and returns to the root after each line. The end of the text
 * arrives as an exception from getNextLine. postProcessIncrements works on the tree once it is
 * filled, and parse does not call it itself.
 */
#include "FlexLicConverter.h"

#include "libraries/corelib/source/DateTime.h"
#include "libraries/corelib/source/StringTools.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <set>

namespace Veltra {

namespace {

using VeltraCorelib::Logger;
using VeltraCorelib::ParamStream;
namespace StringTools = VeltraCorelib::StringTools;

const int64_t kMillisecondsPerDay = 86400000;
const int64_t kLastYear = 9999;
const int64_t kLastDay = 9999;
// Sorts increments without an ISSUED date before all dated ones.
const int64_t kNoDate = std::numeric_limits<int64_t>::min();

// The next word; runs of blanks and TABs separate like one. False at the end.
bool nextWord(WordParser& words, std::string& word) {
    do {
        if (!words.advance()) {
            return false;
        }
        word = words.match();
    } while (word.empty());
    return true;
}

ParamStream textParameter(const std::string& text) {
    ParamStream parameters;
    parameters << text;
    return parameters;
}

// A FlexNet date, day-month-year ("1-jan-2025"), as a core date value at 00:00:00,
// with the year as written.
struct LicenseDate {
    int64_t value = 0;
    int64_t year = 0;
};

// Out-of-range days and years are bounded first, so the date arithmetic never wraps.
LicenseDate readDate(const std::string& text) {
    std::string rest = text;
    // Each split takes a part off the front of rest: "1-jan-2025" yields "1", then "jan", and
    // leaves "2025" for the year.
    const std::string day = StringTools::splitFirst(rest, '-');
    const std::string month = StringTools::splitFirst(rest, '-');
    LicenseDate date;
    // Stored before the clamp, because the clamp also turns negative years into 0 and isExpired
    // treats only a written 0 as unlimited.
    date.year = StringTools::toInt32(rest);
    const int64_t year = std::clamp<int64_t>(date.year, 0, kLastYear);
    const int64_t dayNumber = std::clamp<int64_t>(StringTools::toInt32(day), 0, kLastDay);
    date.value =
        VeltraCorelib::DateTime(year, VeltraCorelib::DateTime::monthFromName(month), dayNumber)
            .getValue();
    return date;
}

// "permanent" and a year 0 ("1-jan-0", "01-jan-0000") never expire.
bool isExpired(const Node& increment) {
    // An increment without an expiry date counts as valid.
    if (!increment.hasAttribute("expires")) {
        return false;
    }
    const std::string expires = increment.getAttribute("expires");
    if (StringTools::compareNoCase(expires, "permanent") == 0) {
        return false;
    }
    const LicenseDate date = readDate(expires);
    if (date.year == 0) {
        return false;
    }
    const int64_t now = VeltraCorelib::DateTime::now();
    // Cut back to 00:00:00 to compare with date values that have no time of day. The comparison is
    // strict, so a license expiring today still counts until the day is over.
    const int64_t today = now - now % kMillisecondsPerDay;
    return date.value < today;
}

// A count as a number; text without digits ("uncounted") reads as 0.
int64_t readCount(const Node& increment, const std::string& name) {
    return StringTools::toInt32(increment.getAttribute(name));
}

std::string countText(int64_t count) {
    // Totals are summed in 64 bits but written as 32-bit numbers, so three increments of
    // 1000000000 each come out as 2147483647 instead of wrapping.
    const int64_t low = std::numeric_limits<int32_t>::min();
    const int64_t high = std::numeric_limits<int32_t>::max();
    return StringTools::toString(static_cast<int32_t>(std::clamp(count, low, high)));
}

// The running values of one feature while its increments are combined.
struct Running {
    int64_t licenses = 0;
    int64_t ppu = 0;
    std::string customer;
    std::string version = "-1";
    Node base;

    // The counts start at zero although the increment becomes the base: buildIncrement passes the
    // same increment to add() afterwards, which counts it once.
    void restart(const Node& increment) {
        licenses = 0;
        ppu = 0;
        customer.clear();
        version = "-1";
        base = increment;
    }

    void add(const Node& increment) {
        // The first increment added supplies the attributes that are not combined, even if it has
        // expired.
        if (base.isVoid()) {
            base = increment;
        }
        // Expiry only keeps the counts out; an expired increment can still supply the customer and
        // version below.
        if (!isExpired(increment)) {
            licenses += readCount(increment, "licenses");
            ppu += readCount(increment, "ppu");
        }
        if (customer.empty()) {
            customer = increment.getAttribute("customer");
        }
        // "-1" marks a version not yet found, so the first increment that has one decides, and
        // "-1" remains if none does.
        if (version == "-1" && increment.hasAttribute("version")) {
            version = increment.getAttribute("version");
        }
    }
};

} // namespace

// The field lists name the words that follow an entry's name, in line order. assignAttributes
// matches them by position, so reordering a list moves values to other attributes. The keyword
// lists hold the names handed to KeyValueParser.
FlexLicConverter::FlexLicConverter()
    : serverFields_{"key", "port", "flag"}, vendorFields_{"lmd", "options"},
      incrementFields_{"vendor", "version", "expires", "licenses", "key"},
      incrementKeywords_{"VENDOR_STRING", "DUP_GROUP", "vendor_info", "ISSUER", "ISSUED",
                         "START",         "NOTICE",    "SN",          "SIGN",   "SIGN2"},
      packageFields_{"vendor", "version", "key"}, packageKeywords_{"COMPONENTS", "OPTIONS", "SIGN",
                                                                   "SIGN2"},
      logger_("FlexLicCvr") {}

FlexLicConverter::~FlexLicConverter() = default;

// After parse the cursor stands at the root, so the caller gets the whole tree.
Node FlexLicConverter::getTree() const {
    return current_;
}

void FlexLicConverter::parse() {
    if (logger_.isEnabled(Logger::Info)) {
        logger_.info("FlexLicConverter::parse: Parsing license file \"%\"",
                     textParameter(fileName_));
    }
    // Loading and initializing stay outside the try block, so their failures reach the caller.
    // Errors caught in the line loop are logged instead, and entries already read stay in the
    // tree.
    loadFileText();
    initialize();
    try {
        // The loop has no exit of its own: getNextLine throws ParserUtil_AtEnd when no line is
        // left.
        while (true) {
            const std::string line = getNextLine();
            switch (classifyLine(line)) {
            case Unknown:
                if (logger_.isEnabled(Logger::Info)) {
                    logger_.info("FlexLicConverter::parse: Unknown line \"%\"",
                                 textParameter(line));
                }
                break;
            case Server:
            case Vendor:
                parseSingleLine(line);
                break;
            case Increment:
                parseIncrementLine(line);
                break;
            case Package:
                parsePackageLine(line);
                break;
            case Empty:
            case Comment:
                break;
            }
            // lineToNode leaves the cursor on the new entry, but looks up its section as a child
            // of the current node, so the next line has to start from the root.
            current_.root();
        }
    } catch (const IParser::ParserUtil_AtEnd&) {
        // The end of the text.
    } catch (const VeltraCorelib::Exception& e) {
        logger_.logException(e, Logger::Critical);
    } catch (const std::exception& e) {
        logger_.critical(e.what());
    }
    lineParser_.release();
    current_.root();
}

void FlexLicConverter::initialize() {
    logger_.trace("FlexLicConverter::initialize: Initializing parser.");
    loadLineParser();
    setupRootFileNode();
    addLicenseSectionsNodes();
}

void FlexLicConverter::loadLineParser() {
    logger_.trace("FlexLicConverter::loadLineParser: Iteration will be per line basis using "
                  "LineParser.");
    logger_.trace("FlexLicConverter::loadLineParser: Loading parser...");
    // Both kinds of allocation failure are turned into DataConverter_OutOfMemory, so the caller
    // has one type to handle.
    try {
        lineParser_ = SmartPointer<LineParser>(new LineParser(fileText_));
    } catch (const std::bad_alloc&) {
        throw DataConverter_OutOfMemory(
            "@flex-lic-cvtr.load-line-parser.out-of-memory{Out of memory!}");
    } catch (const Probe::Probe_OutOfMemory&) {
        throw DataConverter_OutOfMemory(
            "@flex-lic-cvtr.load-line-parser.out-of-memory{Out of memory!}");
    }
}

// Both parse and mergeEscapedLines draw from here, so a continuation line joined to an entry is
// not classified again as a line of its own.
std::string FlexLicConverter::getNextLine() {
    lineParser_->assertNext();
    std::string line = lineParser_->match();
    StringTools::trim(line);
    if (logger_.isEnabled(Logger::Trace)) {
        logger_.trace("FlexLicConverter::getNextLine: %", textParameter(line));
    }
    return line;
}

FlexLicConverter::LineKind FlexLicConverter::classifyLine(const std::string& line) {
    if (line.empty()) {
        return Empty;
    }
    if (line[0] == '#') {
        return Comment;
    }
    if (logger_.isEnabled(Logger::Trace)) {
        logger_.trace("FlexLicConverter::classifyLine: Classifying line: %", textParameter(line));
    }
    WordParser words(line);
    // The first match is taken as it is, without skipping empty words as nextWord does, so the
    // text must have no leading blank. Keywords are compared in exact case: "server" is Unknown.
    words.assertNext();
    const std::string keyword = words.match();
    LineKind kind = Unknown;
    if (keyword == "SERVER") {
        kind = Server;
    } else if (keyword == "DAEMON" || keyword == "VENDOR") {
        kind = Vendor;
    } else if (keyword == "FEATURE" || keyword == "INCREMENT") {
        kind = Increment;
    } else if (keyword == "PACKAGE") {
        kind = Package;
    }
    if (logger_.isEnabled(Logger::Trace)) {
        ParamStream parameters;
        parameters << static_cast<int32_t>(kind);
        logger_.trace("FlexLicConverter::classifyLine: Line classified as \"%\"", parameters);
    }
    return kind;
}

void FlexLicConverter::parseSingleLine(const std::string& line) {
    logger_.trace("FlexLicConverter::parseSingleLine: Parsing line.");
    lineToNode(line);
}

void FlexLicConverter::parseIncrementLine(const std::string& line) {
    logger_.trace("FlexLicConverter::parseIncrementLine: Parsing line.");
    // A continuation at the very end of the text ends the parse without the entry.
    const std::string joined = mergeEscapedLines(line);
    KeyValueParser pairs(joined, incrementKeywords_, '=', ' ', '"', '"');
    // The text before the first pair holds the positional fields; old-format and
    // unsigned lines hold nothing else, and count as much.
    const bool hasPairs = pairs.advance();
    // Calling IParser::match by name bypasses the parser's own match, which returns a pair's
    // value. From "FEATURE f1 ven 1.0 permanent 5 AB12 SN=7" lineToNode thus gets everything
    // before SN: name f1, vendor ven, version 1.0, expires permanent, licenses 5 and key AB12.
    if (!lineToNode(hasPairs ? pairs.IParser::match() : joined)) {
        return;
    }
    if (hasPairs) {
        assignKeyValueAttributes(pairs);
    }
    // SUPERSEDE is not one of the increment keywords, so it is looked for in the joined text.
    // buildIncrement asks only whether the attribute exists.
    if (joined.find("SUPERSEDE") != std::string::npos) {
        current_.setAttribute("SUPERSEDE", "true");
    }
}

void FlexLicConverter::parsePackageLine(const std::string& line) {
    logger_.trace("FlexLicConverter::parsePackageLine: Parsing line.");
    const std::string joined = mergeEscapedLines(line);
    KeyValueParser pairs(joined, packageKeywords_, '=', ' ', '"', '"');
    // Unlike an increment, a package needs at least one key-value pair; without one no entry is
    // added.
    if (!pairs.advance() || !lineToNode(pairs.IParser::match())) {
        return;
    }
    while (true) {
        // advance() has already reached the first pair here, so the loop reads before it moves on.
        // rest() gives the key and match() the value.
        const std::string key = pairs.rest();
        const std::string value = pairs.match();
        current_.setAttribute(key, value);
        if (key == "COMPONENTS") {
            parsePackageComponents(value);
        }
        if (!pairs.advance()) {
            logger_.trace("FlexLicConverter::hasMorePackageAttributes: No more package "
                          "attributes left.");
            return;
        }
        logger_.trace("FlexLicConverter::hasMorePackageAttributes: Package parsing continues.");
    }
}

std::string FlexLicConverter::mergeEscapedLines(const std::string& line) {
    logger_.trace("FlexLicConverter::mergeEscapedLines: Merging lines.");
    std::string joined = line;
    StringTools::trim(joined);
    // "FEATURE f1 \" followed by "ven 1.0" becomes "FEATURE f1 ven 1.0": the blank before the
    // backslash separates the words, as the next line arrives trimmed. An empty next line leaves
    // the backslash last, so the loop reads on.
    while (!joined.empty() && joined.back() == '\\') {
        const std::string following = getNextLine();
        joined += following;
    }
    // Every backslash goes, also inside values; outside quotes any white space
    // separates like a blank. One pass, however many lines were joined.
    std::string merged;
    merged.reserve(joined.size());
    bool quoted = false;
    for (char c : joined) {
        if (c == '\\') {
            continue;
        }
        if (c == '"') {
            // The cast below matters because isspace is undefined for negative values, which a
            // plain char above 127 can have.
            quoted = !quoted;
        } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            c = ' ';
        }
        merged += c;
    }
    joined.swap(merged);
    if (logger_.isEnabled(Logger::Trace)) {
        logger_.trace("FlexLicConverter::mergeEscapedLines: Merged lines: %",
                      textParameter(joined));
    }
    return joined;
}

bool FlexLicConverter::lineToNode(const std::string& text) {
    if (logger_.isEnabled(Logger::Trace)) {
        logger_.trace("FlexLicConverter::lineToNode: Now creating Node from: %",
                      textParameter(text));
    }
    const LineKind kind = classifyLine(text);
    const std::vector<std::string>* fields = fieldsOf(kind);
    // There is no field list for empty, comment and unknown lines, so they add nothing and the
    // caller stops there.
    if (fields == nullptr) {
        return false;
    }
    WordParser words(text);
    std::string keyword;
    std::string name;
    if (!nextWord(words, keyword) || !nextWord(words, name)) {
        return false; // a keyword alone names no entry
    }
    try {
        current_.firstChild(sectionOf(kind));
        current_.addChild(name);
        // addChild does not move the cursor. Several entries may share a name, and the last one is
        // the entry just added.
        current_.lastChild(name);
        assignAttributes(words, *fields);
    } catch (const Node::Node_OutOfMemory&) {
        throw DataConverter_OutOfMemory(
            "@flex-lic-cvtr.line-to-node.out-of-memory{Out of memory!}");
    }
    return true;
}

void FlexLicConverter::assignAttributes(WordParser& words, const std::vector<std::string>& fields) {
    logger_.trace("FlexLicConverter::assignAttributes: Assigning node attributes.");
    std::string word;
    for (const std::string& field : fields) {
        if (!nextWord(words, word)) {
            return; // the remaining fields stay unset
        }
        // Server and vendor lines do not pass through mergeEscapedLines, so a lone backslash can
        // turn up here. It uses up its position but leaves that field unset.
        if (word != "\\") {
            current_.setAttribute(field, word);
        }
    }
}

void FlexLicConverter::assignKeyValueAttributes(KeyValueParser& pairs) {
    logger_.trace("FlexLicConverter::assignKeyValueAttributes: Assigning key-value attributes.");
    // The caller must have advanced to the first pair already, as parseIncrementLine does;
    // starting with advance() would lose it.
    do {
        current_.setAttribute(pairs.rest(), pairs.match());
    } while (pairs.advance());
}

void FlexLicConverter::parsePackageComponents(const std::string& components) {
    if (logger_.isEnabled(Logger::Trace)) {
        logger_.trace("FlexLicConverter::parsePackageComponents: Parsing package components: %",
                      textParameter(components));
    }
    try {
        WordParser words(components);
        // assertNext throws at the end of the list. It has to be caught in this method, since
        // parse would take the same exception for the end of the whole text and stop.
        while (true) {
            words.assertNext();
            const std::string component = words.match();
            if (!component.empty()) {
                // The cursor stays on the package, so attributes that follow COMPONENTS are still
                // set there and not on a component.
                current_.addChild(component);
            }
        }
    } catch (const IParser::ParserUtil_AtEnd&) {
        // The end of the component list.
    } catch (const VeltraCorelib::Exception& e) {
        logger_.logException(e, Logger::Critical);
    }
}

void FlexLicConverter::postProcessIncrements() {
    current_.root();
    // A separate cursor goes down to the section while current_ stays at the root. Without an
    // increments section there is nothing to combine.
    Node increments = current_;
    try {
        increments.firstChild("increments");
    } catch (const Node::Node_NoChild&) {
        return;
    }
    // Group by exact name, in name order.
    std::map<std::string, std::vector<Node>> byName;
    for (const Node& increment : increments.getChildren()) {
        // Each group keeps the order getChildren gave, which buildIncrement falls back on for
        // equal dates.
        byName[increment.getName()].push_back(increment);
    }
    for (auto& [name, nodes] : byName) {
        // Built before the originals are detached and added after them, so the section ends with
        // one entry per name.
        Node combined = buildIncrement(nodes);
        // Last first: each removal then finds its node at the back of the name index.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            it->detach();
        }
        increments.addChild(combined);
    }
}

// Takes the increments in ISSUED order and sums them, dropping what a later superseding issue
// replaces. With 5 licenses from 2024 and 3 from 2025, none expired, the total is 8, or 3 if the
// later one has SUPERSEDE. The group must not be empty, since the first increment supplies the
// base of the result.
Node FlexLicConverter::buildIncrement(const std::vector<Node>& increments) {
    struct Dated {
        int64_t issued;
        Node increment;
    };
    std::vector<Dated> ordered;
    ordered.reserve(increments.size());
    for (const Node& increment : increments) {
        const bool dated = increment.hasAttribute("ISSUED");
        ordered.push_back(
            {dated ? readDate(increment.getAttribute("ISSUED")).value : kNoDate, increment});
    }
    // A stable sort keeps increments of the same date in their given order, so which one supplies
    // the base, customer and version does not vary.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Dated& a, const Dated& b) { return a.issued < b.issued; });

    Running running;
    std::set<std::string> signatures;
    int64_t latest = kNoDate;
    for (Dated& entry : ordered) {
        Node& increment = entry.increment;
        // An increment whose signature was already seen is a repeat and is skipped, so its
        // licenses count once. SIGN2 is used only when SIGN is absent.
        const std::string signature = increment.hasAttribute("SIGN")
                                          ? increment.getAttribute("SIGN")
                                          : increment.getAttribute("SIGN2");
        // Unsigned increments are all distinct.
        if (!signature.empty() && !signatures.insert(signature).second) {
            continue;
        }
        // Taken in ISSUED order, a later date starts a new latest issue; with
        // SUPERSEDE it replaces what came before.
        if (entry.issued > latest) {
            // Only the first increment of a new date can restart the sum; others of that date are
            // added even with SUPERSEDE. Undated ones equal the initial value and so never restart
            // it.
            latest = entry.issued;
            if (increment.hasAttribute("SUPERSEDE")) {
                running.restart(increment);
            }
        }
        if (increment.hasAttribute("VENDOR_STRING")) {
            // Has to come before add(), which reads the customer and ppu attributes that this may
            // set.
            parseVendorString(increment);
        }
        running.add(increment);
    }

    // Attributes that are not overwritten here, such as vendor and expires, come from the base.
    Node combined = running.base;
    combined.setAttribute("licenses", countText(running.licenses));
    combined.setAttribute("ppu", countText(running.ppu));
    combined.setAttribute("version", running.version);
    if (running.customer.empty()) {
        // The base may carry an empty customer attribute; it is removed instead of being written
        // out empty.
        combined.removeAttribute("customer");
    } else {
        combined.setAttribute("customer", running.customer);
    }
    combined.removeAttribute("VENDOR_STRING");
    return combined;
}

void FlexLicConverter::parseVendorString(Node& increment) {
    KeyValueParser pairs(increment.getAttribute("VENDOR_STRING"),
                         std::vector<std::string>{"customer", "ppu"}, ':', ' ', '\0', '\0');
    try {
        while (true) {
            pairs.assertNext();
            const std::string key = pairs.rest();
            // An attribute already on the increment wins over the vendor string, and the first of
            // two equal keys wins over the second. "customer:c1 ppu:4" sets customer to c1 and ppu
            // to 4 if neither was there.
            if (!increment.hasAttribute(key)) {
                increment.setAttribute(key, pairs.match());
            }
        }
    } catch (const IParser::ParserUtil_AtEnd&) {
        // No more pairs.
    }
}

const std::vector<std::string>* FlexLicConverter::fieldsOf(LineKind kind) const {
    switch (kind) {
    case Server:
        return &serverFields_;
    case Vendor:
        return &vendorFields_;
    case Increment:
        return &incrementFields_;
    case Package:
        return &packageFields_;
    default:
        return nullptr;
    }
}

// lineToNode calls this only for kinds that have a field list, so the default case is reached for
// packages alone.
const char* FlexLicConverter::sectionOf(LineKind kind) {
    switch (kind) {
    case Server:
        return "servers";
    case Vendor:
        return "vendors";
    case Increment:
        return "increments";
    default:
        return "packages";
    }
}

} // namespace Veltra

#pragma once

#include "IDataConverter.h"
#include "KeyValueParser.h"
#include "LineParser.h"
#include "Node.h"
#include "WordParser.h"

#include "libraries/corelib/source/Logger.h"
#include "shared/library/common/SmartPointer.h"

#include <string>
#include <vector>

namespace Veltra {

// Reads FlexNet license files into the Node tree:
//   root (file name; "last-modified", "created")
//     servers    => one node per SERVER line, named by the host
//     vendors    => one node per VENDOR or DAEMON line, named by the vendor
//     packages   => one node per PACKAGE line, with one child per component
//     increments => one node per FEATURE or INCREMENT line, named by the feature
// Entry nodes carry their positional fields and, for increments and packages, their
// keyword fields (key=value as written). Malformed lines never stop the parse.
class FlexLicConverter : public IDataConverter {
public:
    enum LineKind {
        Unknown = 0,
        Empty = 1,
        Comment = 2,
        Server = 4,
        Vendor = 5,
        Increment = 6,
        Package = 9,
    };

    FlexLicConverter();
    ~FlexLicConverter() override;

    // Adds the file (its text, or the named file when no text was given) to the tree.
    void parse() override;
    // The root of the tree.
    Node getTree() const;
    // Combines the increments of each feature into one node with the running
    // "licenses", "ppu", "customer" and "version" (ISSUED order, SUPERSEDE,
    // duplicate signatures and expiry taken into account). Afterwards every feature
    // name occurs once under "increments", in name order.
    void postProcessIncrements();

    LineKind classifyLine(const std::string& line);

private:
    void initialize();
    void loadLineParser();
    std::string getNextLine();
    void parseSingleLine(const std::string& line);
    void parseIncrementLine(const std::string& line);
    void parsePackageLine(const std::string& line);
    std::string mergeEscapedLines(const std::string& line);
    bool lineToNode(const std::string& text);
    void assignAttributes(WordParser& words, const std::vector<std::string>& fields);
    void assignKeyValueAttributes(KeyValueParser& pairs);
    void parsePackageComponents(const std::string& components);
    Node buildIncrement(const std::vector<Node>& increments);
    void parseVendorString(Node& increment);
    const std::vector<std::string>* fieldsOf(LineKind kind) const;
    static const char* sectionOf(LineKind kind);

    const std::vector<std::string> serverFields_;
    const std::vector<std::string> vendorFields_;
    const std::vector<std::string> incrementFields_;
    const std::vector<std::string> incrementKeywords_;
    const std::vector<std::string> packageFields_;
    const std::vector<std::string> packageKeywords_;
    SmartPointer<LineParser> lineParser_;
    VeltraCorelib::Logger logger_;
};

} // namespace Veltra

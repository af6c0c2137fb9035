/*
 * Turns the header facts into the lines that open a block: the full description for a new file, or
 * little more than the times for one that already holds blocks, with the log version deciding
 * which lines appear.
 */
#include "UsageHeaderWriter.h"

#include "programs/collectors/skerrow/DataFileText.h"

#include <string_view>

namespace Veltra {

namespace {

// Outside text (status output, host facts, registry values) never ends a header line
// early.
void addLine(std::vector<std::string>& lines, const char* key, std::string_view value) {
    lines.push_back(key + DataFileText::headerValue(value));
}

void writeNewFileLines(const UsageHeader& header, std::vector<std::string>& lines) {
    // Has to stay the first line: UsageDataFile::readDialect looks there for "LogVersion=" with a
    // number above 1 to expect seal lines, and for "Type=" to expect none.
    if (header.logVersion > 1) {
        lines.push_back("LogVersion=" + std::to_string(header.logVersion));
    }
    addLine(lines, "Type=", header.type);
    lines.push_back("Time=" + std::to_string(header.time));
    addLine(lines, "TZ=", header.tz);
    addLine(lines, "Product=", header.product);
    addLine(lines, "Server=", header.server);
    if (header.logVersion > 3) {
        addLine(lines, "Client.Hostname=", header.clientHostname);
        addLine(lines, "Client.Domain=", header.clientDomain);
        addLine(lines, "Client.OS=", header.clientOs);
        addLine(lines, "Client.Arch=", header.clientArch);
        addLine(lines, "Client.IP=", header.joinIpAddresses());
    }
    if (!header.vendor.empty()) {
        addLine(lines, "Vendor=", header.vendor);
    }
    if (header.logVersion > 2) {
        addLine(lines, "CustomerID=", header.customerId);
    }
}

} // namespace

void UsageHeaderWriter::writeHeader(const UsageHeader& header, bool newFile,
                                    std::vector<std::string>& lines) {
    if (newFile) {
        writeNewFileLines(header, lines);
    } else if (header.logVersion > 1) {
        // UsageBlock::headerText turns this empty entry into a blank line ahead of the block. At
        // log version 1 an existing file gets just Start and, for type "flex", End.
        lines.push_back(std::string());
    }
    lines.push_back("Start=" + std::to_string(header.start));
    if (header.type == "flex") {
        lines.push_back("End=" + std::to_string(header.end));
    }
}

} // namespace Veltra

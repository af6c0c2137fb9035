#include "UsageHeaderWriter.h"

namespace Veltra {

namespace {

void writeNewFileLines(const UsageHeader& header, std::vector<std::string>& lines) {
    if (header.logVersion > 1) {
        lines.push_back("LogVersion=" + std::to_string(header.logVersion));
    }
    lines.push_back("Type=" + header.type);
    lines.push_back("Time=" + std::to_string(header.time));
    lines.push_back("TZ=" + header.tz);
    lines.push_back("Product=" + header.product);
    lines.push_back("Server=" + header.server);
    if (header.logVersion > 3) {
        lines.push_back("Client.Hostname=" + header.clientHostname);
        lines.push_back("Client.Domain=" + header.clientDomain);
        lines.push_back("Client.OS=" + header.clientOs);
        lines.push_back("Client.Arch=" + header.clientArch);
        lines.push_back("Client.IP=" + header.joinIpAddresses());
    }
    if (!header.vendor.empty()) {
        lines.push_back("Vendor=" + header.vendor);
    }
    if (header.logVersion > 2) {
        lines.push_back("CustomerID=" + header.customerId);
    }
}

} // namespace

void UsageHeaderWriter::writeHeader(const UsageHeader& header, bool newFile,
                                    std::vector<std::string>& lines) {
    if (newFile) {
        writeNewFileLines(header, lines);
    } else if (header.logVersion > 1) {
        lines.push_back(std::string());
    }
    lines.push_back("Start=" + std::to_string(header.start));
    if (header.type == "flex") {
        lines.push_back("End=" + std::to_string(header.end));
    }
}

} // namespace Veltra

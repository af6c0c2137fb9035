/*
 * Sends text records to a named MailSlot, which is made on the first send and kept for later ones.
 * sendMessage joins its fields into one record and hands it to send. Failure to make the slot
 * throws, while an IPCException from sending through it only gives false.
 */
#include "IPCClient.h"

#include "shared/library/common/IPCException.h"

#include <new>

namespace Veltra {

namespace {

constexpr char kSeparator = '\x1b';
constexpr const char* kRecordTag = "Veltra";

// A separator or NUL inside a field would split or cut the record.
std::string field(const std::string& text) {
    std::string clean = text;
    for (char& c : clean) {
        if (c == kSeparator || c == '\0') {
            c = ' ';
        }
    }
    return clean;
}

} // namespace

IPCClient::IPCClient(const std::string& slotName) : slotName_(slotName) {}

IPCClient::~IPCClient() = default;

bool IPCClient::send(const std::string& text) {
    // A constructor that throws leaves slot_ empty, so the next send tries again.
    if (!slot_) {
        try {
            slot_ = std::make_unique<MailSlot>(IPC::SENDER_LOCAL, slotName_);
        } catch (IPCException& e) {
            e.addTrace(__FILE__, __LINE__);
            throw;
        } catch (const std::bad_alloc&) {
            throw IPCException(IPCException::IC_MEM, std::string(), __FILE__, __LINE__);
        }
    }
    try {
        return slot_->send(text);
    } catch (const IPCException&) {
        return false;
    }
}

bool IPCClient::sendMessage(const std::string& type, const std::string& field2,
                            const std::string& field3, const std::string& field4) {
    try {
        return send(buildRecord(type, field2, field3, field4));
    } catch (IPCException& e) {
        e.addTrace(__FILE__, __LINE__);
        throw;
    }
}

// With '|' for the separator, type "A", field2 "b" and two empty fields give "Veltra|A|b||": the
// first three keep their place even when empty, and field4 is left out.
std::string IPCClient::buildRecord(const std::string& type, const std::string& field2,
                                   const std::string& field3, const std::string& field4) {
    std::string record = kRecordTag;
    record += kSeparator;
    for (const std::string* part : {&type, &field2, &field3}) {
        record += field(*part);
        record += kSeparator;
    }
    if (!field4.empty()) {
        record += field(field4);
        record += kSeparator;
    }
    return record;
}

} // namespace Veltra

/*
 * Declares the abstract interface of a log destination; the virtual destructor lets an agent be
 * deleted through a base pointer.
 */
#pragma once

#include <string>

namespace Veltra {

// Writes finished log lines somewhere.
class LoggerAgent {
public:
    LoggerAgent() = default;
    LoggerAgent(const LoggerAgent&) = delete;
    LoggerAgent& operator=(const LoggerAgent&) = delete;
    virtual ~LoggerAgent();

    virtual std::string getLocation() const = 0;
    virtual bool isReady() const;
    virtual bool write(const std::string& line) = 0;
};

} // namespace Veltra

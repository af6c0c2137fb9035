/*
 * Supplies the shared defaults for log agents: ready unless a subclass overrides isReady().
 */
#include "shared/library/logger/LoggerAgent.h"

namespace Veltra {

LoggerAgent::~LoggerAgent() = default;

bool LoggerAgent::isReady() const {
    return true;
}

} // namespace Veltra

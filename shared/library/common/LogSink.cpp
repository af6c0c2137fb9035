/*
 * Defines the logging interface's virtual destructor, which derived loggers need to link.
 */
#include "shared/library/common/LogSink.h"

namespace Veltra {

LogSink::~LogSink() = default;

} // namespace Veltra

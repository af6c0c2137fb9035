/*
 * Defines the payload's virtual destructor out of line, in one place.
 */
#include "ImsMessageParameter.h"

namespace VeltraCorelib {

ImsMessageParameter::~ImsMessageParameter() = default;

} // namespace VeltraCorelib

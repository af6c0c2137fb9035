#include "TimeBase.h"

namespace Veltra {

TimeBase::~TimeBase() = default;

} // namespace Veltra

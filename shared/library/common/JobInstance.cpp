#include "JobInstance.h"

namespace Veltra {

JobInstance::~JobInstance() = default;

} // namespace Veltra

#include "IPC.h"

namespace Veltra {

IPC::~IPC() = default;

} // namespace Veltra

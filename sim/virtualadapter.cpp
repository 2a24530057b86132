#include "virtualadapter.h"

namespace zkssim {

VirtualAdapter::VirtualAdapter() = default;
VirtualAdapter::~VirtualAdapter() = default;

} // namespace zkssim

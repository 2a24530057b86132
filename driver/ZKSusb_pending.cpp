// TEMPORARY: empty bodies of operations not written yet, so that the library
// links while the pieces land. Whoever implements a function deletes it here.
// This file must be gone when the driver is complete.
#include "ZKSusb.h"
#include "usbdevice.h"


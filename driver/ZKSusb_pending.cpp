// TEMPORARY: empty bodies of operations not written yet, so that the library
// links while the pieces land. Whoever implements a function deletes it here.
// This file must be gone when the driver is complete.
#include "ZKSusb.h"
#include "usbdevice.h"

// ---- configuration store ----
void REVUvev::LoadConfig() {}
void REVUvev::WriteWholeConfig() {}
TModulConfigGet REVUvev::GetModuleConfig(uint8_t) { return {}; }
uint16_t REVUvev::SetModuleConfig(uint8_t) { return 0; }
void REVUvev::SetModuleEnable(uint8_t, bool) {}
bool REVUvev::GetModuleEnable(uint8_t) const { return false; }
QString REVUvev::ConfigFileName() const { return {}; }


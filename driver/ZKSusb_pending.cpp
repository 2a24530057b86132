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

// ---- engine ----
int32_t REVUvev::GetDeviceCount() { return 0; }
QString REVUvev::GetDeviceSerial(int32_t) { return {}; }
void REVUvev::Open(const QString &) {}
void REVUvev::Close() {}
uint32_t REVUvev::GetSpeed() const { return 0; }
void REVUvev::SetScanInterval(uint8_t) {}
void REVUvev::SetFbRefresh(uint8_t) {}
void REVUvev::Start() {}
void REVUvev::Stop() {}
bool REVUvev::SendFrame(const uint8_t *, uint8_t) { return false; }
void REVUvev::RequestFbData() {}
void REVUvev::RequestCmdRate() {}
void REVUvev::SendFbCycles() {}
void REVUvev::XRamRead(uint16_t) {}
void REVUvev::XRamWrite(uint16_t, uint8_t) {}
void REVUvev::WriteMessage(uint32_t, const char *) {}
void REVUvev::TimerTick() {}
void REVUvev::ScanPhase() {}
void REVUvev::RunningPhase() {}
void REVUvev::HandleRunningPacket(const uint8_t *) {}
void REVUvev::HandleScanPacket(const uint8_t *) {}
void REVUvev::DropModuleData(uint8_t) {}
void REVUvev::ServiceOutputs() {}
uint8_t REVUvev::GetModuleAddr(uint16_t) { return 0; }
uint8_t REVUvev::GetPortIndex(uint16_t) { return 0; }
uint16_t REVUvev::MakePortAddr(uint8_t, uint8_t) { return 0; }
uint16_t REVUvev::GetPotIndex(uint8_t, uint8_t) { return 0; }
uint16_t REVUvev::GetRegIndex(uint8_t, uint8_t) { return 0; }
bool REVUvev::IsModuleActive(uint8_t) const { return false; }
bool REVUvev::IsModuleStatusOk(uint8_t) const { return false; }
bool REVUvev::IsModuleRestored(uint8_t) const { return false; }
bool REVUvev::IsModuleFailed(uint8_t) const { return false; }
uint8_t REVUvev::GetModuleType(uint8_t) const { return 0; }
QString REVUvev::GetModuleTypeName(uint8_t) const { return {}; }
TModule REVUvev::GetModuleInfo(uint8_t) const { return {}; }
bool REVUvev::GetInput(uint16_t) const { return false; }
bool REVUvev::GetOutput(uint16_t) const { return false; }
void REVUvev::SetOutput(uint16_t, bool) {}
bool REVUvev::GetInputUp(uint16_t) const { return false; }
bool REVUvev::GetInputDown(uint16_t) const { return false; }
void REVUvev::SetFlick(uint16_t, uint8_t) {}
uint8_t REVUvev::GetFlick(uint16_t) const { return 0; }
bool REVUvev::IsScomPort(uint16_t) const { return false; }
void REVUvev::SetScomCode(uint16_t, uint8_t) {}
uint8_t REVUvev::GetScomCode(uint16_t) const { return 0; }
uint16_t REVUvev::GetPotValue(uint8_t) const { return 0; }
uint16_t REVUvev::GetRegState(uint8_t) const { return 0; }
void REVUvev::SetRegulator(uint8_t, uint8_t, uint8_t, uint8_t) {}
void REVUvev::GetRegulator(uint8_t, uint8_t &, uint8_t &, uint8_t &) const {}

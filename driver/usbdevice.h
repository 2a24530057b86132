// Device access layer: the process-wide handle, buffers and free functions
// through which the component reaches the adapter. Every failed call shows an
// error box (through a replaceable handler) unless ErrorReportEnabled is off.
#pragma once

#include "driver/zkslink.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

constexpr uint32_t UsbBufferSize = 32768;

// Process-wide state; everything starts zero-filled.
extern zks::Link *DeviceHandle;   // the open adapter; never cleared by CloseDevice
extern bool ErrorReportEnabled;   // starts true
extern uint32_t DeviceStatus;     // status of the last WriteDevice / ReadDevice
extern uint32_t RxQueueBytes;     // as the last GetDeviceQueueStatus found it
extern uint8_t InBuffer[UsbBufferSize];
extern uint8_t OutBuffer[UsbBufferSize];
extern int32_t DeviceCount;
extern char SerialBuffer[50];
extern QString SerialText;

uint32_t GetFTDeviceCount();
uint32_t GetFTDeviceSerialNo(uint32_t index);
uint32_t Open_USB_Device_By_Serial_Number(const QString &serial);
uint32_t CloseDevice();
uint32_t PurgeDeviceTx();
uint32_t SetDeviceTimeouts(uint32_t readMs, uint32_t writeMs);
uint32_t GetDeviceQueueStatus();
uint32_t WriteDevice(uint32_t count);
uint32_t ReadDevice(uint32_t count);
void ReportDeviceError(const QString &label, uint32_t status);

// The text ReportDeviceError shows for a label and status ("" for unknown codes).
QString DeviceErrorText(const QString &label, uint32_t status);

namespace zks {

// Where error boxes go. Without a handler the text goes to stderr.
using ErrorBoxHandler = std::function<void(const QString &text)>;
void setErrorBoxHandler(ErrorBoxHandler handler);

// The kinds of device the layer lists and opens, in order. Not owned.
// By default the OS serial driver and network adapters.
void setLinkProviders(const std::vector<LinkProvider *> &providers);
void addLinkProvider(LinkProvider *provider);
void removeLinkProvider(LinkProvider *provider);
std::vector<LinkProvider *> linkProviders();

// What the providers know of a serial number or device path; false when none does.
bool describeDevice(const QString &serial, DeviceInfo &info);

// Why the last Open_USB_Device_By_Serial_Number failed: one line naming the
// device and the system's reason; empty after a success.
QString lastOpenFailure();
// The same with its source text and values, for a GUI that shows it translated.
TrText lastOpenFailureText();

// Why the open link stopped working (see Link::failure); empty while it works.
TrText linkFailureText();

// Forget the open link (tests: a fresh layer between cases). The link object
// itself is destroyed.
void resetDeviceLayer();

} // namespace zks

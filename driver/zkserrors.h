// Error codes of OnError. The component raises the adapter and state codes
// itself, always with address 255; the module codes come from the adapter's
// error packets with the module's address. Shared with the virtual adapter,
// which sends the module codes, so header-only.
#pragma once

#include <cstdint>

// Values are part of the component's interface: never renumber. "Last":
// the same fault on the last attempt.
enum ZksError : uint16_t {
    // Adapter and component state.
    ZksErrOpen = 1,               // already open, or communication running
    ZksErrNotConnected = 2,       // the device cannot be opened
    ZksErrFirmwareUse = 3,        // has a text, never raised
    ZksErrDisconnected = 4,       // the receive-queue check failed
    ZksErrClose = 11,             // running, or not open
    ZksErrStart = 21,             // not open, running already, or no scan has ended
    ZksErrNoModules = 22,
    ZksErrFirmwareOld = 25,       // adapter firmware older than 0.9.20
    ZksErrStop = 31,              // not running

    // Module errors the adapter forwards.
    ZksErrCmdNoReply = 101,
    ZksErrCmdNoReplyLast = 102,
    ZksErrCmdRxSum = 106,
    ZksErrCmdRxSumLast = 107,
    ZksErrCmdTxSum = 108,
    ZksErrCmdTxSumLast = 109,
    ZksErrFbNoReply = 121,
    ZksErrFbNoReplyLast = 122,
    ZksErrFbSum = 125,
    ZksErrFbRxSum = 126,
    ZksErrFbRxSumLast = 127,
    ZksErrFbTxSum = 128,
    ZksErrFbTxSumLast = 129,
    ZksErrPowerOnNoReply = 131,
    ZksErrPowerOnRxSum = 136,
    ZksErrPowerOnRxSumLast = 137,
    ZksErrPowerOnTxSum = 138,
    ZksErrPowerOnTxSumLast = 139,
    ZksErrModuleLost = 141,       // the module stopped answering
    ZksErrModuleBack = 142,       // it answers again
    ZksErrModuleGotBadSum = 145,
    ZksErrNoScan = 151,           // has a text, never raised
    ZksErrReviveRxSum = 162,
    ZksErrReviveTxSum = 163,
    ZksErrScanRxSum = 166,
    ZksErrScanRxSumLast = 167,
    ZksErrScanTxSum = 168,
    ZksErrScanTxSumLast = 169,
    ZksErrScRxSum = 176,
    ZksErrScRxSumLast = 177,
    ZksErrScTxSum = 178,
    ZksErrScTxSumLast = 179,

    // General and frame errors.
    ZksErrOther = 200,
    ZksErrBadPacketRunning = 201, // raised by the component
    ZksErrBadPacketScan = 202,    // has a text, never raised
};

// Codes the test program lists with the module's address.
constexpr bool ZksIsModuleError(uint16_t code) { return code >= 100 && code <= 149; }

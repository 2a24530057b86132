// Error codes and their messages.
#include "driver/ZKSusb.h"
#include "driver/zksdecode.h"

QString REVUvev::GetErrMsg(uint16_t code) { return zks::errorText(code); }

// Error codes and their messages.
#include "ZKSusb.h"
#include "zksdecode.h"

QString REVUvev::GetErrMsg(uint16_t code) { return zks::errorText(code); }

// Error codes and their messages.
#include "ZKSusb.h"

QString REVUvev::GetErrMsg(uint16_t code)
{
    const char *text = nullptr;
    switch (code) {
    case 1: text = "Zařízení ZKS-USB nelze otevřít"; break;
    case 2: text = "Zařízení ZKS-USB nelze otevřít, není připojeno"; break;
    case 3: text = "Zařízení ZKS-USB nelze použít - verze FW je menší 0.9.20 "; break;
    case 4: text = "Zařízení ZKS-USB bylo odpojeno"; break;
    case 11: text = "Zařízení ZKS-USB nelze uzavřít"; break;
    case 21: text = "Nelze spustit komunikaci ZKS"; break;
    case 22: text = "Nelze spustit komunikaci - nenalezeny žádné moduly"; break;
    case 25: text = "Nelze spustit komunikaci ZKS - verze FW je menší 0.9.20"; break;
    case 31: text = "Nelze ukončit komunikaci ZKS (není spuštěn)"; break;
    case 101: text = "Modul neodpověděl na příkaz - CMD"; break;
    case 102: text = "Modul neodpověděl na příkaz - CMD, poslední pokus"; break;
    case 106: text = "Chybný SUM přijatých dat - CMD"; break;
    case 107: text = "Chybný SUM přijatých dat - CMD, poslední pokus"; break;
    case 108: text = "Chybný SUM odeslaných dat - CMD"; break;
    case 109: text = "Chybný SUM odeslaných dat - CMD, poslední pokus"; break;
    case 121: text = "Modul neodpověděl na příkaz - FB"; break;
    case 122: text = "Modul neodpověděl na příkaz - FB, poslední pokus"; break;
    case 125: text = "Chybný SUM - FB"; break;
    case 126: text = "Chybný SUM přijatých dat - FB"; break;
    case 127: text = "Chybný SUM přijatých dat - FB, poslední pokus"; break;
    case 128: text = "Chybný SUM odeslaných dat - FB"; break;
    case 129: text = "Chybný SUM odeslaných dat - FB, poslední pokus"; break;
    case 131: text = "Modul neodpovídá - PWR_ON"; break;
    case 136: text = "Chybný SUM přijatých dat - POWER ON - konfigurace"; break;
    case 137: text = "Chybný SUM přijatých dat - POWER ON - konfigurace, posledni pokus"; break;
    case 138: text = "Chybný SUM odeslaných dat - POWER ON - konfigurace"; break;
    case 139: text = "Chybný SUM odeslaných dat - POWER ON - konfigurace, posledni pokus"; break;
    case 141: text = "Modul nekomunikuje"; break;
    case 142: text = "Modul komunikuje"; break;
    case 145: text = "Chybný SUM - Modul obdržel chybná data"; break;
    case 151: text = "Nelze spustit komunikaci - neproběhl scan sběrnice"; break;
    case 162: text = "Chybný SUM přijatých dat - oživení modulu"; break;
    case 163: text = "Chybný SUM odeslaných dat - oživení modulu"; break;
    case 166: text = "Chybný SUM přijatých dat - SCAN sběrnice"; break;
    case 167: text = "Chybný SUM přijatých dat - SCAN sběrnice - posledni pokus"; break;
    case 168: text = "Chybný SUM odeslaných dat - SCAN sběrnice"; break;
    case 169: text = "Chybný SUM odeslaných dat - SCAN sběrnice - posledni pokus"; break;
    case 176: text = "Chybný SUM přijatých dat - SC konfigurace"; break;
    case 177: text = "Chybný SUM přijatých dat - SC konfigurace - posledni pokus"; break;
    case 178: text = "Chybný SUM odeslaných dat - SC konfigurace"; break;
    case 179: text = "Chybný SUM odeslaných dat - SC konfigurace - posledni pokus"; break;
    case 200: text = "Jiná chyba"; break;
    case 201: text = "Chyba přijatého rámce - chybný paket (provoz)"; break;
    case 202: text = "Chyba přijatého rámce - chybný paket (scan)"; break;
    default: text = "Neznámá chyba"; break;
    }
    return QString::fromUtf8(text);
}

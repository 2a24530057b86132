<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="cs_CZ">
<context>
    <name>AppIni</name>
    <message>
        <source>soubor nelze zapsat</source>
        <translation>the file cannot be written</translation>
    </message>
    <message>
        <source>je to odkaz na jiný soubor</source>
        <translation>it is a link to another file</translation>
    </message>
    <message>
        <source>je to složka, ne soubor</source>
        <translation>it is a folder, not a file</translation>
    </message>
    <message>
        <source>není to obyčejný soubor</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>do složky nelze zapisovat</source>
        <translation>the folder cannot be written to</translation>
    </message>
    <message>
        <source>Nastavení programu nelze uložit do %1: %2.</source>
        <translation>The program settings cannot be saved to %1: %2.</translation>
    </message>
</context>
<context>
    <name>AppRecording</name>
    <message>
        <source>Nahrávat komunikaci</source>
        <translation>Record communication</translation>
    </message>
</context>
<context>
    <name>AppReport</name>
    <message>
        <source>Uložit hlášení</source>
        <translation>Save report</translation>
    </message>
    <message>
        <source>Archiv ZIP (*.zip)</source>
        <translation>ZIP archive (*.zip)</translation>
    </message>
    <message>
        <source>zks-hlaseni</source>
        <extracomment>The start of a suggested file name: no diacritics, no blanks.</extracomment>
        <translation>zks-report</translation>
    </message>
    <message>
        <source>Hlášení se nepodařilo uložit: %1</source>
        <translation>The report could not be saved: %1</translation>
    </message>
    <message>
        <source>Hlášení uloženo do %1</source>
        <translation>Report saved to %1</translation>
    </message>
    <message>
        <source>Vynecháno (mimo pracovní složku): %1</source>
        <translation>Left out (outside the working folder): %1</translation>
    </message>
</context>
<context>
    <name>LogMemo</name>
    <message>
        <source>&amp;Kopírovat</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>Vybrat vše</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>ModuleTestProtocol</name>
    <message>
        <source>Výstup %1</source>
        <translation>Output %1</translation>
    </message>
    <message>
        <source>Vstup %1</source>
        <translation>Input %1</translation>
    </message>
    <message>
        <source>Potenciometr %1</source>
        <translation>Potentiometer %1</translation>
    </message>
    <message>
        <source>Regulátor %1</source>
        <translation>Regulator %1</translation>
    </message>
    <message>
        <source>netestováno</source>
        <translation>not tested</translation>
    </message>
    <message>
        <source>v pořádku</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>bez odezvy</source>
        <translation>no response</translation>
    </message>
    <message>
        <source>zkřížen s výstupem %1</source>
        <translation>crossed with output %1</translation>
    </message>
    <message>
        <source>drží 0</source>
        <translation>stuck at 0</translation>
    </message>
    <message>
        <source>drží 1</source>
        <translation>stuck at 1</translation>
    </message>
    <message>
        <source>zakmitává</source>
        <translation>chattering</translation>
    </message>
    <message>
        <source>přetížení</source>
        <translation>overload</translation>
    </message>
    <message>
        <source>bez smyčky (posoudil uživatel)</source>
        <translation>no loopback (judged by the user)</translation>
    </message>
    <message>
        <source>vlastní vstupy modulu, posun %1</source>
        <translation>own inputs of the module, offset %1</translation>
    </message>
    <message>
        <source>vstupy modulu %1, posun %2</source>
        <translation>inputs of module %1, offset %2</translation>
    </message>
    <message>
        <source>PŘERUŠEN (%1/%2 v pořádku)</source>
        <translation>CANCELLED (%1/%2 OK)</translation>
    </message>
    <message>
        <source>PŘERUŠEN zastavením komunikace (%1/%2 v pořádku)</source>
        <translation>CANCELLED, communication stopped (%1/%2 OK)</translation>
    </message>
    <message>
        <source>VYHOVUJE (%1/%2)</source>
        <translation>PASSED (%1/%2)</translation>
    </message>
    <message>
        <source>NEVYHOVUJE (%1/%2)</source>
        <translation>FAILED (%1/%2)</translation>
    </message>
    <message>
        <source>Protokol testu modulu %1</source>
        <translation>Test report of module %1</translation>
    </message>
    <message>
        <source>Adresa modulu</source>
        <translation>Module address</translation>
    </message>
    <message>
        <source>Typ modulu</source>
        <translation>Module type</translation>
    </message>
    <message>
        <source>Typový bajt</source>
        <translation>Type byte</translation>
    </message>
    <message>
        <source>Firmware modulu</source>
        <translation>Module firmware</translation>
    </message>
    <message>
        <source>Adaptér</source>
        <translation>Adapter</translation>
    </message>
    <message>
        <source>Firmware adaptéru</source>
        <translation>Adapter firmware</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Smyčka</source>
        <translation>Loopback</translation>
    </message>
    <message>
        <source>Výsledek</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Porty</source>
        <translation>Ports</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Chyby během testu</source>
        <translation>Errors during the test</translation>
    </message>
    <message>
        <source>žádné</source>
        <translation>none</translation>
    </message>
    <message>
        <source>%1 chyba %2 (modul %3): %4</source>
        <translation>%1 error %2 (module %3): %4</translation>
    </message>
    <message>
        <source>PDF se nepodařilo zapsat</source>
        <translation>the PDF could not be written</translation>
    </message>
</context>
<context>
    <name>ModuleTestWindow</name>
    <message>
        <source>Test modulu</source>
        <translation>Module test</translation>
    </message>
    <message>
        <source>&amp;Modul:</source>
        <translation>&amp;Module:</translation>
    </message>
    <message>
        <source>&amp;Smyčka:</source>
        <translation>&amp;Loopback:</translation>
    </message>
    <message>
        <source>&amp;Posun:</source>
        <translation>O&amp;ffset:</translation>
    </message>
    <message>
        <source>Otestovat</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>Přerušit</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ukončit krok</source>
        <translation>End step</translation>
    </message>
    <message>
        <source>Chyby modulu během testu:</source>
        <translation>Module errors during the test:</translation>
    </message>
    <message>
        <source>Protokol:</source>
        <translation>Report:</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Průběh</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Výsledek</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>%1 – %2</source>
        <translation>%1 – %2</translation>
    </message>
    <message>
        <source>bez smyčky</source>
        <translation>no loopback</translation>
    </message>
    <message>
        <source>vlastní vstupy</source>
        <translation>own inputs</translation>
    </message>
    <message>
        <source>vstupy modulu %1 – %2</source>
        <translation>inputs of module %1 – %2</translation>
    </message>
    <message>
        <source>Složku %1 nelze vytvořit.</source>
        <translation>The folder %1 cannot be created.</translation>
    </message>
    <message>
        <source>Protokol HTML nelze uložit: %1</source>
        <translation>The HTML report cannot be saved: %1</translation>
    </message>
    <message>
        <source>Protokol PDF nelze uložit: %1</source>
        <translation>The PDF report cannot be saved: %1</translation>
    </message>
    <message>
        <source>Jede (S)</source>
        <translation>Runs (S)</translation>
    </message>
    <message>
        <source>Svítí (S)</source>
        <translation>Lit (S)</translation>
    </message>
    <message>
        <source>Nejede (N)</source>
        <translation>Does not run (N)</translation>
    </message>
    <message>
        <source>Nesvítí (N)</source>
        <translation>Not lit (N)</translation>
    </message>
    <message>
        <source>Test modulu běží jen za běhu komunikace: spusťte ji (F5).</source>
        <translation>A module test runs only while communication runs: start it (F5).</translation>
    </message>
    <message>
        <source>Vyberte modul a smyčku a stiskněte Otestovat.</source>
        <translation>Choose the module and the loopback and press Test.</translation>
    </message>
    <message>
        <source>Modul %1 na sběrnici není.</source>
        <translation>Module %1 is not on the bus.</translation>
    </message>
    <message>
        <source>Smyčku na modul %1 nelze použít: nemá vstupy nebo na sběrnici není.</source>
        <translation>The loopback to module %1 cannot be used: it has no inputs or is not on the bus.</translation>
    </message>
    <message>
        <source>Na modulu %1 není co testovat.</source>
        <translation>Module %1 has nothing to test.</translation>
    </message>
    <message>
        <source>Výstupy se vypínají…</source>
        <translation>Switching the outputs off…</translation>
    </message>
    <message>
        <source>Výstup %1 bliká. Svítí jeho kontrolka?</source>
        <translation>Output %1 is blinking. Is its lamp lit?</translation>
    </message>
    <message>
        <source>Výstup %1 se zapíná a vypíná, smyčka se sleduje…</source>
        <translation>Output %1 goes on and off; watching the loopback…</translation>
    </message>
    <message>
        <source>Přepněte každý vstup do 1 a zpět. Zbývá %1 s.</source>
        <translation>Switch every input to 1 and back. %1 s left.</translation>
    </message>
    <message>
        <source>Otočte každým potenciometrem z 0 na 15 a zpět. Zbývá %1 s.</source>
        <translation>Turn every potentiometer from 0 to 15 and back. %1 s left.</translation>
    </message>
    <message>
        <source>Regulátor %1: jela lokomotiva plynule oběma směry?</source>
        <translation>Regulator %1: did the locomotive run smoothly both ways?</translation>
    </message>
    <message>
        <source>Regulátor %1: rychlost %2, směr %3…</source>
        <translation>Regulator %1: speed %2, direction %3…</translation>
    </message>
    <message>
        <source>Test skončil: %1</source>
        <translation>Test finished: %1</translation>
    </message>
    <message>
        <source>↑ náběžná</source>
        <translation>↑ rising</translation>
    </message>
    <message>
        <source>↓ sestupná</source>
        <translation>↓ falling</translation>
    </message>
    <message>
        <source>přetížení</source>
        <translation>overload</translation>
    </message>
    <message>
        <source>právě se testuje</source>
        <translation>being tested</translation>
    </message>
    <message>
        <source>Uloženo: %1</source>
        <translation>Saved: %1</translation>
    </message>
</context>
<context>
    <name>MonitorWindow</name>
    <message>
        <source>Monitor sběrnice</source>
        <translation>Bus monitor</translation>
    </message>
    <message>
        <source>Provoz</source>
        <translation>Traffic</translation>
    </message>
    <message>
        <source>Statistika</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Pozastavit</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Záznam pokračuje, zobrazení stojí</source>
        <translation>Capture continues; the view is paused</translation>
    </message>
    <message>
        <source>Vymazat</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Poznámka…</source>
        <translation>Note…</translation>
    </message>
    <message>
        <source>Kopírovat</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Uložit</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Vše jako text…</source>
        <translation>All as text…</translation>
    </message>
    <message>
        <source>Vše jako CSV…</source>
        <translation>All as CSV…</translation>
    </message>
    <message>
        <source>Zobrazené jako text…</source>
        <translation>Shown as text…</translation>
    </message>
    <message>
        <source>Zobrazené jako CSV…</source>
        <translation>Shown as CSV…</translation>
    </message>
    <message>
        <source>Hledat (Ctrl+F)</source>
        <translation>Find (Ctrl+F)</translation>
    </message>
    <message>
        <source>Předchozí</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Další</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>odeslané</source>
        <translation>sent</translation>
    </message>
    <message>
        <source>přijaté</source>
        <translation>received</translation>
    </message>
    <message>
        <source>zahozené</source>
        <translation>discarded</translation>
    </message>
    <message>
        <source>Moduly:</source>
        <translation>Modules:</translation>
    </message>
    <message>
        <source>např. 5 nebo 1-127, 160</source>
        <translation>e.g. 5 or 1-127, 160</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>jen řádky, jejichž význam obsahuje</source>
        <translation>only rows whose meaning contains</translation>
    </message>
    <message>
        <source>Vynulovat</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Zpráv: %1 · zobrazeno: %2 · zahozeno nejstarších: %3 · paměť: %4 MB</source>
        <translation>Messages: %1 · shown: %2 · oldest dropped: %3 · memory: %4 MB</translation>
    </message>
    <message>
        <source> · pozastaveno, nových: %1</source>
        <translation> · paused, new: %1</translation>
    </message>
    <message>
        <source>Přijato: %1 B v %2 zprávách · odesláno: %3 B v %4 zprávách
Zpráv/s: %5 (nejvíc %6) · chybné pakety: %7 · zahozeno: %8 B · CMD/s: %9</source>
        <translation>Received: %1 B in %2 messages · sent: %3 B in %4 messages
Messages/s: %5 (peak %6) · bad packets: %7 · discarded: %8 B · CMD/s: %9</translation>
    </message>
    <message>
        <source>Neplatné moduly: „%1“ (čísla 0–255, rozsah a-b, oddělené čárkou)</source>
        <translation>Invalid modules: “%1” (numbers 0–255, range a-b, separated by commas)</translation>
    </message>
    <message>
        <source>Poznámka</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Text poznámky:</source>
        <translation>Note text:</translation>
    </message>
    <message>
        <source>Uložit záznam</source>
        <translation>Save the traffic</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>Soubor %1 nelze uložit: %2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>komunikace</source>
        <extracomment>The start of a suggested file name: no diacritics, no blanks.</extracomment>
        <translation>traffic</translation>
    </message>
</context>
<context>
    <name>REVUvev</name>
    <message>
        <source>Zařízení ZKS-USB nelze otevřít</source>
        <translation>Cannot open the ZKS-USB adapter</translation>
    </message>
    <message>
        <source>Zařízení ZKS-USB nelze otevřít, není připojeno</source>
        <translation>Cannot open the ZKS-USB adapter, it is not connected</translation>
    </message>
    <message>
        <source>Zařízení ZKS-USB nelze použít - verze FW je menší 0.9.20 </source>
        <translation>Cannot use the ZKS-USB adapter - firmware older than 0.9.20</translation>
    </message>
    <message>
        <source>Zařízení ZKS-USB bylo odpojeno</source>
        <translation>The ZKS-USB adapter was unplugged</translation>
    </message>
    <message>
        <source>Zařízení ZKS-USB nelze uzavřít</source>
        <translation>Cannot close the ZKS-USB adapter</translation>
    </message>
    <message>
        <source>Nelze spustit komunikaci ZKS</source>
        <translation>Cannot start ZKS communication</translation>
    </message>
    <message>
        <source>Nelze spustit komunikaci - nenalezeny žádné moduly</source>
        <translation>Cannot start communication - no modules found</translation>
    </message>
    <message>
        <source>Nelze spustit komunikaci ZKS - verze FW je menší 0.9.20</source>
        <translation>Cannot start ZKS communication - firmware older than 0.9.20</translation>
    </message>
    <message>
        <source>Nelze ukončit komunikaci ZKS (není spuštěn)</source>
        <translation>Cannot stop ZKS communication (not running)</translation>
    </message>
    <message>
        <source>Modul neodpověděl na příkaz - CMD</source>
        <translation>Module did not answer - CMD</translation>
    </message>
    <message>
        <source>Modul neodpověděl na příkaz - CMD, poslední pokus</source>
        <translation>Module did not answer - CMD, last attempt</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - CMD</source>
        <translation>Bad checksum of received data - CMD</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - CMD, poslední pokus</source>
        <translation>Bad checksum of received data - CMD, last attempt</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - CMD</source>
        <translation>Bad checksum of sent data - CMD</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - CMD, poslední pokus</source>
        <translation>Bad checksum of sent data - CMD, last attempt</translation>
    </message>
    <message>
        <source>Modul neodpověděl na příkaz - FB</source>
        <translation>Module did not answer - FB</translation>
    </message>
    <message>
        <source>Modul neodpověděl na příkaz - FB, poslední pokus</source>
        <translation>Module did not answer - FB, last attempt</translation>
    </message>
    <message>
        <source>Chybný SUM - FB</source>
        <translation>Bad checksum - FB</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - FB</source>
        <translation>Bad checksum of received data - FB</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - FB, poslední pokus</source>
        <translation>Bad checksum of received data - FB, last attempt</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - FB</source>
        <translation>Bad checksum of sent data - FB</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - FB, poslední pokus</source>
        <translation>Bad checksum of sent data - FB, last attempt</translation>
    </message>
    <message>
        <source>Modul neodpovídá - PWR_ON</source>
        <translation>Module does not answer - PWR_ON</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - POWER ON - konfigurace</source>
        <translation>Bad checksum of received data - POWER ON - configuration</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - POWER ON - konfigurace, posledni pokus</source>
        <translation>Bad checksum of received data - POWER ON - configuration, last attempt</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - POWER ON - konfigurace</source>
        <translation>Bad checksum of sent data - POWER ON - configuration</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - POWER ON - konfigurace, posledni pokus</source>
        <translation>Bad checksum of sent data - POWER ON - configuration, last attempt</translation>
    </message>
    <message>
        <source>Modul nekomunikuje</source>
        <translation>Module not communicating</translation>
    </message>
    <message>
        <source>Modul komunikuje</source>
        <translation>Module communicating</translation>
    </message>
    <message>
        <source>Chybný SUM - Modul obdržel chybná data</source>
        <translation>Bad checksum - the module received bad data</translation>
    </message>
    <message>
        <source>Nelze spustit komunikaci - neproběhl scan sběrnice</source>
        <translation>Cannot start communication - the bus was not scanned</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - oživení modulu</source>
        <translation>Bad checksum of received data - module restore</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - oživení modulu</source>
        <translation>Bad checksum of sent data - module restore</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - SCAN sběrnice</source>
        <translation>Bad checksum of received data - bus SCAN</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - SCAN sběrnice - posledni pokus</source>
        <translation>Bad checksum of received data - bus SCAN - last attempt</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - SCAN sběrnice</source>
        <translation>Bad checksum of sent data - bus SCAN</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - SCAN sběrnice - posledni pokus</source>
        <translation>Bad checksum of sent data - bus SCAN - last attempt</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - SC konfigurace</source>
        <translation>Bad checksum of received data - SC configuration</translation>
    </message>
    <message>
        <source>Chybný SUM přijatých dat - SC konfigurace - posledni pokus</source>
        <translation>Bad checksum of received data - SC configuration - last attempt</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - SC konfigurace</source>
        <translation>Bad checksum of sent data - SC configuration</translation>
    </message>
    <message>
        <source>Chybný SUM odeslaných dat - SC konfigurace - posledni pokus</source>
        <translation>Bad checksum of sent data - SC configuration - last attempt</translation>
    </message>
    <message>
        <source>Jiná chyba</source>
        <translation>Other error</translation>
    </message>
    <message>
        <source>Chyba přijatého rámce - chybný paket (provoz)</source>
        <translation>Received frame error - bad packet (running)</translation>
    </message>
    <message>
        <source>Chyba přijatého rámce - chybný paket (scan)</source>
        <translation>Received frame error - bad packet (scan)</translation>
    </message>
    <message>
        <source>Neznámá chyba</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>… a dalších %1</source>
        <translation>… and %1 more</translation>
    </message>
    <message>
        <source>V souboru %1 nejsou tyto hodnoty čísla; místo nich platí výchozí hodnoty (za šipkou), které příští uložení zapíše do souboru:
%2</source>
        <translation>In the file %1 these values are not numbers; their defaults (after the arrow) apply instead, and the next save writes them into the file:
%2</translation>
    </message>
    <message>
        <source>Verze SW není dostupná</source>
        <translation>Program version not available</translation>
    </message>
    <message>
        <source>Opravdu chcete ukončit program?</source>
        <translation>Do you really want to quit the program?</translation>
    </message>
    <message>
        <source>Není ukončena komunikace !</source>
        <translation>Communication is still running!</translation>
    </message>
    <message>
        <source>Tento program byl vytvořen jako testovací a ukázková aplikace pro modul ZKS-USB v3</source>
        <translation>This program was made as a test and demonstration application for the ZKS-USB v3 adapter</translation>
    </message>
    <message>
        <source>Vyhledá moduly na sběrnici, uloží jejich nastavení a ukáže jejich vstupy a výstupy.</source>
        <translation>It finds the modules on the bus, stores their settings and shows their inputs and outputs.</translation>
    </message>
    <message>
        <source>Systém ZKS je amatérský systém pro ovládání a automatizaci modelové železnice</source>
        <translation>ZKS is a hobby system for controlling and automating model railways</translation>
    </message>
    <message>
        <source>Bez adaptéru lze program spustit s vestavěným virtuálním adaptérem (volba --simulate).</source>
        <translation>Without an adapter the program runs on its built-in virtual adapter (option --simulate).</translation>
    </message>
    <message>
        <source>Podporované moduly: ZKS-UNI, ZKS-UNI out, ZKS-TTL, ZKS-TTL out, ZKS-POT, ZKS-REG puls</source>
        <translation>Supported modules: ZKS-UNI, ZKS-UNI out, ZKS-TTL, ZKS-TTL out, ZKS-POT, ZKS-REG puls</translation>
    </message>
    <message>
        <source>Program je poskytován tak, jak je, bez jakékoli záruky.</source>
        <translation>The program is provided as is, without any warranty.</translation>
    </message>
    <message>
        <source>Používáte jej na vlastní odpovědnost; za škody na kolejišti ani na modulech autoři neručí.</source>
        <translation>You use it at your own risk; the authors are not liable for damage to the layout or the modules.</translation>
    </message>
    <message>
        <source>Autoři: vývojový tým testovacího programu ZKS-USB</source>
        <translation>Authors: the ZKS-USB test program development team</translation>
    </message>
    <message>
        <source>Napsáno v C++20 nad knihovnou Qt 6.</source>
        <translation>Written in C++20 on Qt 6.</translation>
    </message>
    <message>
        <source>Popis systému ZKS, sestavení a spuštění programu: soubor README.md u zdrojových kódů.</source>
        <translation>The ZKS system, building and running the program: see README.md beside the sources.</translation>
    </message>
    <message>
        <source>ZKS Close</source>
        <translation>ZKS Close</translation>
    </message>
    <message>
        <source>ZKS Speed: 0 kbd</source>
        <translation>ZKS Speed: 0 kbd</translation>
    </message>
    <message>
        <source>CMD/s: %1</source>
        <translation>CMD/s: %1</translation>
    </message>
    <message>
        <source>Verze ZKS driveru: %1</source>
        <translation>ZKS driver version: %1</translation>
    </message>
    <message>
        <source>Verze FW: Nedekováno</source>
        <translation>FW version: not detected</translation>
    </message>
    <message>
        <source>Detekováno modulů: %1</source>
        <translation>Modules detected: %1</translation>
    </message>
    <message>
        <source>Verze FW: %1</source>
        <translation>FW version: %1</translation>
    </message>
    <message>
        <source>ZKS test program  v%1</source>
        <translation>ZKS test program  v%1</translation>
    </message>
    <message>
        <source>Uzavřít</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Spustit</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Zastavit</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Diagnostika</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>Seznam modulů</source>
        <translation>Module list</translation>
    </message>
    <message>
        <source>Stav</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Nastavení</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>ErrLog</source>
        <translation>Error log</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Vstupy-log</source>
        <translation>Input log</translation>
    </message>
    <message>
        <source>Indikátor funkčnosti komunikace</source>
        <translation>Communication indicator</translation>
    </message>
    <message>
        <source>Verze programu: %1</source>
        <translation>Program version: %1</translation>
    </message>
    <message>
        <source>Nejprve ukonči komunikaci !!</source>
        <translation>Stop the communication first!</translation>
    </message>
    <message>
        <source>ZKS Speed: 38kbd</source>
        <translation>ZKS Speed: 38kbd</translation>
    </message>
    <message>
        <source>ZKS Speed: 57kbd</source>
        <translation>ZKS Speed: 57kbd</translation>
    </message>
    <message>
        <source>ZKS Speed: 115kbd</source>
        <translation>ZKS Speed: 115kbd</translation>
    </message>
    <message>
        <source>ZKS Speed: 0kbd</source>
        <translation>ZKS Speed: 0kbd</translation>
    </message>
    <message>
        <source>Nebyly nalezeny žádné moduly, zařízení je nutno uzavřít</source>
        <translation>No modules were found; the device must be closed</translation>
    </message>
    <message>
        <source>ZKS Open</source>
        <translation>ZKS Open</translation>
    </message>
    <message>
        <source>Nejprve uzavři zařízení !!</source>
        <translation>Close the device first!</translation>
    </message>
    <message>
        <source>On</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Adresa</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>CFGnum</source>
        <translation>CFGnum</translation>
    </message>
    <message>
        <source>CFG1</source>
        <translation>CFG1</translation>
    </message>
    <message>
        <source>CFG2</source>
        <translation>CFG2</translation>
    </message>
    <message>
        <source>CFG3</source>
        <translation>CFG3</translation>
    </message>
    <message>
        <source>CFG4</source>
        <translation>CFG4</translation>
    </message>
    <message>
        <source>FW</source>
        <translation>FW</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Popis</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Zapnuto</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Vypnuto</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Tento modul nelze konfigurovat</source>
        <translation>This module cannot be configured</translation>
    </message>
    <message>
        <source>Smazat</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Logovat příchozí data</source>
        <translation>Log incoming data</translation>
    </message>
    <message>
        <source>Logovat odchozí data</source>
        <translation>Log outgoing data</translation>
    </message>
    <message>
        <source>Err ID</source>
        <translation>Err ID</translation>
    </message>
    <message>
        <source>Chybová zpráva</source>
        <translation>Error message</translation>
    </message>
    <message>
        <source>čas</source>
        <translation>time</translation>
    </message>
    <message>
        <source>zachytávat vstupy</source>
        <translation>capture inputs</translation>
    </message>
    <message>
        <source>zachytávat výstupy</source>
        <translation>capture outputs</translation>
    </message>
    <message>
        <source>FB data</source>
        <translation>FB data</translation>
    </message>
    <message>
        <source>%1  addresa: %2</source>
        <translation>%1  address: %2</translation>
    </message>
    <message>
        <source>Chyba %1  %2</source>
        <translation>Error %1  %2</translation>
    </message>
    <message>
        <source>Rychlost sběrnice</source>
        <translation>Bus speed</translation>
    </message>
    <message>
        <source>38400 b/s</source>
        <translation>38400 b/s</translation>
    </message>
    <message>
        <source>57600 b/s</source>
        <translation>57600 b/s</translation>
    </message>
    <message>
        <source>115200 b/s</source>
        <translation>115200 b/s</translation>
    </message>
    <message>
        <source>Rychlost kontroly příjmutých dat</source>
        <translation>Receive check interval</translation>
    </message>
    <message>
        <source>FB data refresh</source>
        <translation>FB data refresh</translation>
    </message>
    <message>
        <source>XRAM WR</source>
        <translation>XRAM WR</translation>
    </message>
    <message>
        <source>XRAM RD</source>
        <translation>XRAM RD</translation>
    </message>
    <message>
        <source>Get FB data</source>
        <translation>Get FB data</translation>
    </message>
    <message>
        <source>Modul:</source>
        <translation>Module:</translation>
    </message>
    <message>
        <source>in %1</source>
        <translation>in %1</translation>
    </message>
    <message>
        <source>out %1</source>
        <translation>out %1</translation>
    </message>
    <message>
        <source>Code:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>pot %1</source>
        <translation>pot %1</translation>
    </message>
    <message>
        <source>Reg %1</source>
        <translation>Reg %1</translation>
    </message>
    <message>
        <source>Value: </source>
        <translation>Value: </translation>
    </message>
    <message>
        <source>Výpadek modulu</source>
        <translation>Module dropped out</translation>
    </message>
    <message>
        <source>Vstupy</source>
        <translation>Inputs</translation>
    </message>
    <message>
        <source>Výstupy</source>
        <translation>Outputs</translation>
    </message>
    <message>
        <source>Potenciometry</source>
        <translation>Potentiometers</translation>
    </message>
    <message>
        <source>Regulátory</source>
        <translation>Regulators</translation>
    </message>
    <message>
        <source>FL OFF</source>
        <translation>FL OFF</translation>
    </message>
    <message>
        <source>FL 33</source>
        <translation>FL 33</translation>
    </message>
    <message>
        <source>FL 55</source>
        <translation>FL 55</translation>
    </message>
    <message>
        <source>Scom</source>
        <translation>Scom</translation>
    </message>
    <message>
        <source>přetížení</source>
        <translation>overload</translation>
    </message>
    <message>
        <source>Modul: %1  Adresa: %2</source>
        <translation>Module: %1  Address: %2</translation>
    </message>
    <message>
        <source>ch: %1</source>
        <translation>ch: %1</translation>
    </message>
    <message>
        <source>Code: %1</source>
        <translation>Code: %1</translation>
    </message>
    <message>
        <source>Výstup není nastaven pro Scom</source>
        <translation>The output is not set up for Scom</translation>
    </message>
    <message>
        <source>Do souboru logu %1 nelze zapisovat. Záznam je vidět jen na stránce Log.</source>
        <translation>The log file %1 cannot be written. The log is shown on the Log page only.</translation>
    </message>
    <message>
        <source>Počet modulů ohlášený adaptérem (%1) nesouhlasí s počtem nalezených (%2). Komunikaci nelze spustit; zařízení uzavřete a otevřete znovu.</source>
        <translation>The module count the adapter reported (%1) differs from the modules found (%2). Communication cannot be started; close the device and open it again.</translation>
    </message>
    <message>
        <source>&amp;Zařízení</source>
        <translation>&amp;Device</translation>
    </message>
    <message>
        <source>&amp;Otevřít</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>&amp;Uzavřít</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>&amp;Výběr zařízení</source>
        <translation>&amp;Select device</translation>
    </message>
    <message>
        <source>&amp;Diagnostika</source>
        <translation>&amp;Diagnostics</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Provoz</source>
        <translation>O&amp;peration</translation>
    </message>
    <message>
        <source>&amp;Spustit</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>&amp;Zastavit</source>
        <translation>S&amp;top</translation>
    </message>
    <message>
        <source>&amp;Jazyk</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>&amp;Adresa (0–65535):</source>
        <translation>&amp;Address (0–65535):</translation>
    </message>
    <message>
        <source>&amp;Hodnota (0–255):</source>
        <translation>&amp;Value (0–255):</translation>
    </message>
    <message>
        <source>S&amp;krýt stránku</source>
        <translation>&amp;Hide page</translation>
    </message>
    <message>
        <source>&amp;Monitor sběrnice</source>
        <translation>Bus &amp;monitor</translation>
    </message>
    <message>
        <source>Uložit &amp;hlášení…</source>
        <translation>Save &amp;report…</translation>
    </message>
    <message>
        <source>&amp;Průběh</source>
        <translation>&amp;Timeline</translation>
    </message>
    <message>
        <source>Adaptér neodpovídá</source>
        <translation>Adapter not responding</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>komunikace běží</source>
        <translation>communication running</translation>
    </message>
    <message>
        <source>bez komunikace</source>
        <translation>no communication</translation>
    </message>
    <message>
        <source>Výpadek modulu: žádný modul</source>
        <translation>Module drop-out: no module</translation>
    </message>
    <message>
        <source>Výpadek modulu: %1</source>
        <translation>Module drop-out: %1</translation>
    </message>
    <message>
        <source>ano</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>ne</source>
        <translation>no</translation>
    </message>
    <message>
        <source>Vstup %1</source>
        <translation>Input %1</translation>
    </message>
    <message>
        <source>Výstup %1</source>
        <translation>Output %1</translation>
    </message>
    <message>
        <source>Přetížení regulátoru %1</source>
        <translation>Regulator %1 overload</translation>
    </message>
    <message>
        <source>Potenciometr %1: poloha</source>
        <translation>Potentiometer %1: position</translation>
    </message>
    <message>
        <source>Potenciometr %1: směr vlevo</source>
        <translation>Potentiometer %1: direction left</translation>
    </message>
    <message>
        <source>Potenciometr %1: směr vpravo</source>
        <translation>Potentiometer %1: direction right</translation>
    </message>
    <message>
        <source>Regulátor %1: rychlost</source>
        <translation>Regulator %1: speed</translation>
    </message>
    <message>
        <source>%1: Výpadek modulu</source>
        <translation>%1: Module drop-out</translation>
    </message>
    <message>
        <source>zapnuto</source>
        <translation>on</translation>
    </message>
    <message>
        <source>vypnuto</source>
        <translation>off</translation>
    </message>
    <message>
        <source> (výpadek modulu, poslední známý stav)</source>
        <translation> (module drop-out, last known state)</translation>
    </message>
    <message>
        <source>rychlost %1</source>
        <translation>speed %1</translation>
    </message>
    <message>
        <source>Regulátor %1: směr %2</source>
        <translation>Regulator %1: direction %2</translation>
    </message>
    <message>
        <source>vpravo</source>
        <translation>right</translation>
    </message>
    <message>
        <source>vlevo</source>
        <translation>left</translation>
    </message>
    <message>
        <source>kanál %1</source>
        <translation>channel %1</translation>
    </message>
    <message>
        <source>Pracovní složka: %1</source>
        <translation>Working folder: %1</translation>
    </message>
    <message>
        <source>&amp;Test modulu…</source>
        <translation>Module &amp;test…</translation>
    </message>
    <message>
        <source>Otestovat</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>Přehrávání: %1</source>
        <translation>Replay: %1</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
</context>
<context>
    <name>TForm4_modul</name>
    <message>
        <source>Zachycení vstupů</source>
        <translation>Input capture</translation>
    </message>
    <message>
        <source>Vstupy IR</source>
        <translation>IR inputs</translation>
    </message>
    <message>
        <source>Scom výstup</source>
        <translation>Scom outputs</translation>
    </message>
    <message>
        <source>Zachovat výstup</source>
        <translation>Keep outputs</translation>
    </message>
</context>
<context>
    <name>TModuleDialog</name>
    <message>
        <source>modul adr:%1</source>
        <translation>module addr:%1</translation>
    </message>
    <message>
        <source>Zapnuto</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Popis:</source>
        <translation>Descr.:</translation>
    </message>
    <message>
        <source>Uložit</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Zrušit</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmDevSelect1</name>
    <message>
        <source>Výběr zařízení</source>
        <translation>Select device</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Zrušit</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Aktualizovat</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Jiné zařízení</source>
        <translation>Other device</translation>
    </message>
    <message>
        <source>Cesta k zařízení (např. /dev/ttyUSB0 nebo /dev/serial/by-id/…):</source>
        <translation>Device path (e.g. /dev/ttyUSB0 or /dev/serial/by-id/…):</translation>
    </message>
    <message>
        <source>Jiné zařízení…</source>
        <translation>Other device…</translation>
    </message>
    <message>
        <source>&quot;%1&quot; není cesta k zařízení: zadej ji celou, např. /dev/ttyUSB0.</source>
        <translation>&quot;%1&quot; is not a device path: give it whole, e.g. /dev/ttyUSB0.</translation>
    </message>
    <message>
        <source>Není připojeno.</source>
        <translation>Not connected.</translation>
    </message>
    <message>
        <source>Virtuální adaptér v programu (--simulate).</source>
        <translation>The virtual adapter in the program (--simulate).</translation>
    </message>
    <message>
        <source>Zařízení: %1</source>
        <translation>Device: %1</translation>
    </message>
    <message>
        <source>USB: neuvádí výrobce ani výrobek</source>
        <translation>USB: no manufacturer or product given</translation>
    </message>
    <message>
        <source>USB: %1</source>
        <translation>USB: %1</translation>
    </message>
    <message>
        <source>Síťový adaptér</source>
        <translation>Network adapter</translation>
    </message>
    <message>
        <source>Adaptér u jiného počítače, který ho sdílí programem ser2net.</source>
        <translation>An adapter at another computer that shares it with ser2net.</translation>
    </message>
    <message>
        <source>Počítač:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>RFC 2217 (nastaví i linku)</source>
        <translation>RFC 2217 (sets the line too)</translation>
    </message>
    <message>
        <source>TCP, prostý proud bajtů</source>
        <translation>TCP, a plain byte stream</translation>
    </message>
    <message>
        <source>Protokol:</source>
        <translation>Protocol:</translation>
    </message>
    <message>
        <source>&quot;%1&quot; není platná síťová adresa: zadej počítač a port, např. rfc2217://raspberrypi.local:3333 nebo tcp://192.168.1.20:3333.</source>
        <translation>&quot;%1&quot; is not a valid network address: give the host and port, e.g. rfc2217://raspberrypi.local:3333 or tcp://192.168.1.20:3333.</translation>
    </message>
    <message>
        <source>Síťový adaptér: %1
Protokol: %2 (ser2net)</source>
        <translation>Network adapter: %1
Protocol: %2 (ser2net)</translation>
    </message>
</context>
<context>
    <name>TfrmScomCode1</name>
    <message>
        <source>Scom kódy </source>
        <translation>Scom codes</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Zrušit</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>0 Č/M</source>
        <translation>0 Red/Blue</translation>
    </message>
    <message>
        <source>1 Z</source>
        <translation>1 Green</translation>
    </message>
    <message>
        <source>2 HŽ</source>
        <translation>2 Yel</translation>
    </message>
    <message>
        <source>3 *H6</source>
        <translation>3 *H6</translation>
    </message>
    <message>
        <source>4 Z+SŽ</source>
        <translation>4 Green+LoYel</translation>
    </message>
    <message>
        <source>5 vše</source>
        <translation>5 all</translation>
    </message>
    <message>
        <source>6 HŽ+SŽ</source>
        <translation>6 Yel+LoYel</translation>
    </message>
    <message>
        <source>7 *HŽ+SŽ</source>
        <translation>7 *Yel+LoYel</translation>
    </message>
    <message>
        <source>8 Č+*B</source>
        <translation>8 Red+*White</translation>
    </message>
    <message>
        <source>9 B</source>
        <translation>9 White</translation>
    </message>
    <message>
        <source>10 R+B</source>
        <translation>10 R+White</translation>
    </message>
    <message>
        <source>11 Z+B</source>
        <translation>11 Green+White</translation>
    </message>
    <message>
        <source>12 Ž+B</source>
        <translation>12 Yel+White</translation>
    </message>
    <message>
        <source>13 nic</source>
        <translation>13 none</translation>
    </message>
    <message>
        <source>14 *HŽ+B</source>
        <translation>14 *Yel+White</translation>
    </message>
    <message>
        <source>15 HŽ+SŽ+B</source>
        <translation>15 Yel+LoYel+White</translation>
    </message>
</context>
<context>
    <name>TimelineCanvas</name>
    <message>
        <source>Výpadek</source>
        <translation>Drop-out</translation>
    </message>
    <message>
        <source>Vstup %1</source>
        <translation>Input %1</translation>
    </message>
    <message>
        <source>Výstup %1</source>
        <translation>Output %1</translation>
    </message>
    <message>
        <source>Pot %1</source>
        <translation>Pot %1</translation>
    </message>
    <message>
        <source>Rychlost %1</source>
        <translation>Speed %1</translation>
    </message>
    <message>
        <source>Přetížení %1</source>
        <translation>Overload %1</translation>
    </message>
    <message>
        <source>CMD/s</source>
        <translation>CMD/s</translation>
    </message>
    <message>
        <source>Zprávy/s</source>
        <translation>Messages/s</translation>
    </message>
    <message>
        <source>0 … %1</source>
        <translation>0 … %1</translation>
    </message>
    <message>
        <source>odesl.</source>
        <translation>sent</translation>
    </message>
    <message>
        <source>přij.</source>
        <translation>recv.</translation>
    </message>
    <message>
        <source>čas %1</source>
        <translation>time %1</translation>
    </message>
    <message>
        <source>neznámo</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>poloha %1, směr %2</source>
        <translation>position %1, direction %2</translation>
    </message>
    <message>
        <source>rychlost %1, směr %2</source>
        <translation>speed %1, direction %2</translation>
    </message>
    <message>
        <source>odeslané %1, přijaté %2</source>
        <translation>sent %1, received %2</translation>
    </message>
    <message>
        <source>Průběh modulu %1</source>
        <translation>Timeline of module %1</translation>
    </message>
    <message>
        <source>Průběh sběrnice</source>
        <translation>Timeline of the bus</translation>
    </message>
</context>
<context>
    <name>TimelineWindow</name>
    <message>
        <source>Průběh</source>
        <translation>Timeline</translation>
    </message>
    <message>
        <source>Modul:</source>
        <translation>Module:</translation>
    </message>
    <message>
        <source>10 s</source>
        <translation>10 s</translation>
    </message>
    <message>
        <source>1 min</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 min</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>Přiblížit (kolečko myši)</source>
        <translation>Zoom in (mouse wheel)</translation>
    </message>
    <message>
        <source>Oddálit (kolečko myši)</source>
        <translation>Zoom out (mouse wheel)</translation>
    </message>
    <message>
        <source>Pauza</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Zastaví posun; záznam běží dál (mezerník)</source>
        <translation>Stops the scrolling; recording goes on (space bar)</translation>
    </message>
    <message>
        <source>Uložit PNG…</source>
        <translation>Save PNG…</translation>
    </message>
    <message>
        <source>Uložit CSV…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>Časové rozlišení: jeden interval čtení (%1 ms); změny se vidí po taktech</source>
        <translation>Time resolution: one read interval (%1 ms); changes are seen tick by tick</translation>
    </message>
    <message>
        <source>Obrázek se nepodařilo uložit do souboru %1: %2</source>
        <translation>The picture could not be saved to the file %1: %2</translation>
    </message>
    <message>
        <source>Průběh se nepodařilo uložit do souboru %1: %2</source>
        <translation>The timeline could not be saved to the file %1: %2</translation>
    </message>
    <message>
        <source>Uložit průběh jako obrázek</source>
        <translation>Save the timeline as a picture</translation>
    </message>
    <message>
        <source>Obrázek PNG (*.png)</source>
        <translation>PNG picture (*.png)</translation>
    </message>
    <message>
        <source>Uložit průběh jako CSV</source>
        <translation>Save the timeline as CSV</translation>
    </message>
    <message>
        <source>Soubor CSV (*.csv)</source>
        <translation>CSV file (*.csv)</translation>
    </message>
    <message>
        <source>prubeh-modul%1</source>
        <extracomment>The start of a suggested file name: no diacritics, no blanks.</extracomment>
        <translation>timeline-module%1</translation>
    </message>
    <message>
        <source>Uložit VCD…</source>
        <translation>Save VCD…</translation>
    </message>
    <message>
        <source>Pro prohlížeče průběhů (PulseView, GTKWave)</source>
        <translation>For waveform viewers (PulseView, GTKWave)</translation>
    </message>
    <message>
        <source>Uložit průběh jako VCD</source>
        <translation>Save the timeline as VCD</translation>
    </message>
    <message>
        <source>Soubor VCD (*.vcd)</source>
        <translation>VCD file (*.vcd)</translation>
    </message>
    <message>
        <source>obrázek nelze vytvořit</source>
        <translation>the picture cannot be made</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Pracovní složku %1 nelze zamknout: %2.
Program končí.</source>
        <translation>The working folder %1 cannot be locked: %2.
The program ends.</translation>
    </message>
    <message>
        <source>Pracovní složku %1 již používá jiný program.
Program končí.</source>
        <translation>The working folder %1 is already used by another program.
The program ends.</translation>
    </message>
    <message>
        <source>Pracovní složku %1 již používá program %2 (PID %3) na počítači %4.
Program končí.</source>
        <translation>The working folder %1 is already used by the program %2 (PID %3) on the computer %4.
The program ends.</translation>
    </message>
</context>
<context>
    <name>zks</name>
    <message>
        <source>Zařízení %1 nelze otevřít%2</source>
        <translation>Cannot open device %1%2</translation>
    </message>
    <message>
        <source>Port %1 nelze otevřít: nenalezen</source>
        <translation>Cannot open port %1: not found</translation>
    </message>
    <message>
        <source>Adaptér %1 nenalezen: žádný připojený port nehlásí toto sériové číslo</source>
        <translation>Adapter %1 not found: no connected port reports this serial number</translation>
    </message>
    <message>
        <source>Port %1 nelze otevřít: %2 - chybí právo k portu: přidej uživatele do skupiny dialout (sudo usermod -aG dialout $USER, pak se znovu přihlas), nebo nainstaluj pravidlo udev 70-zks-usb.rules</source>
        <translation>Cannot open port %1: %2 - no permission for the port: add the user to the dialout group (sudo usermod -aG dialout $USER, then log in again), or install the udev rule 70-zks-usb.rules</translation>
    </message>
    <message>
        <source>Port %1 nelze otevřít: %2 - port drží jiný program (terminál, ModemManager, brltty, jiný zks-test či zks-cli): ukonči ho</source>
        <translation>Cannot open port %1: %2 - another program holds the port (a terminal, ModemManager, brltty, another zks-test or zks-cli): close it</translation>
    </message>
    <message>
        <source>Port %1 nelze otevřít: %2</source>
        <translation>Cannot open port %1: %2</translation>
    </message>
    <message>
        <source>Síťový adaptér %1 nelze otevřít: počítač %2 nenalezen (%3) - zkontroluj jméno počítače, nebo zadej jeho IP adresu</source>
        <translation>Network adapter %1 cannot be opened: host %2 not found (%3) - check the host name, or give its IP address</translation>
    </message>
    <message>
        <source>Síťový adaptér %1 nelze otevřít: spojení odmítnuto (%3) - na počítači %2 neběží ser2net, nebo na portu %4 nenaslouchá: spusť ser2net (sudo systemctl start ser2net) a porovnej port s /etc/ser2net.yaml</source>
        <translation>Network adapter %1 cannot be opened: connection refused (%3) - ser2net is not running on %2, or does not listen on port %4: start ser2net (sudo systemctl start ser2net) and compare the port with /etc/ser2net.yaml</translation>
    </message>
    <message>
        <source>Síťový adaptér %1 nelze otevřít: počítač %2 neodpověděl do 3 s - spojení blokuje firewall, nebo je počítač vypnutý či v jiné síti: povol TCP port %3 ve firewallu a zkontroluj adresu</source>
        <translation>Network adapter %1 cannot be opened: host %2 did not answer within 3 s - a firewall blocks the connection, or the host is off or in another network: allow TCP port %3 in the firewall and check the address</translation>
    </message>
    <message>
        <source>Síťový adaptér %1 nelze otevřít: %2</source>
        <translation>Network adapter %1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>Síťový adaptér %1: server ukončil spojení - port převzal jiný klient (ser2net kickolduser), nebo ser2net skončil: ukonči druhý program, nebo spusť ser2net znovu, a otevři adaptér znovu</source>
        <translation>Network adapter %1: the server ended the connection - another client took the port (ser2net kickolduser), or ser2net stopped: end the other program, or start ser2net again, and open the adapter again</translation>
    </message>
    <message>
        <source>Síťový adaptér %1: spojení ztraceno (%2) - zkontroluj síť a počítač s adaptérem, pak otevři adaptér znovu</source>
        <translation>Network adapter %1: connection lost (%2) - check the network and the computer with the adapter, then open the adapter again</translation>
    </message>
    <message>
        <source>Síťová adresa %1 není platná: zadej tcp://POČÍTAČ:PORT nebo rfc2217://POČÍTAČ:PORT (port 1-65535, IPv6 adresa v [ ])</source>
        <translation>Network address %1 is not valid: give tcp://HOST:PORT or rfc2217://HOST:PORT (port 1-65535, an IPv6 address in [ ])</translation>
    </message>
    <message>
        <source>Síťový adaptér %1 nelze otevřít: port používá jiný klient (server: &quot;%2&quot;) - ukonči druhý program, nebo nastav v ser2net kickolduser: true</source>
        <translation>Network adapter %1 cannot be opened: another client uses the port (server: &quot;%2&quot;) - end the other program, or set kickolduser: true in ser2net</translation>
    </message>
    <message>
        <source>Síťový adaptér %1 nelze otevřít: server spojení hned ukončil (&quot;%2&quot;) - zkontroluj, že je adaptér připojen k počítači %3 a že ser2net má v konfiguraci jeho port</source>
        <translation>Network adapter %1 cannot be opened: the server ended the connection at once (&quot;%2&quot;) - check that the adapter is plugged into %3 and that the ser2net configuration has its port</translation>
    </message>
    <message>
        <source>Síťový adaptér %1 nelze otevřít: server neodpověděl do 3 s jako RFC 2217 - je-li to prostý port ser2net (accepter: tcp), zadej tcp://%2:%3</source>
        <translation>Network adapter %1 cannot be opened: the server did not answer as RFC 2217 within 3 s - if it is a plain ser2net port (accepter: tcp), give tcp://%2:%3</translation>
    </message>
    <message>
        <source>program poslal %1 po konci nahrávky</source>
        <translation>host sent %1 after the end of the recording</translation>
    </message>
    <message>
        <source>program poslal %1, nahrávka na řádku %2 čeká %3</source>
        <translation>host sent %1, recording line %2 expects %3</translation>
    </message>
    <message>
        <source>program poslal %1, nahrávka na řádku %2 čeká %3; pokračuje na řádku %4</source>
        <translation>host sent %1, recording line %2 expects %3; going on at line %4</translation>
    </message>
    <message>
        <source>konec nahrávky: adaptér byl odpojen</source>
        <translation>end of the recording: the adapter went away</translation>
    </message>
</context>
<context>
    <name>zksapp::StatsModel</name>
    <message>
        <source>Modul</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Přijato paketů</source>
        <translation>Packets received</translation>
    </message>
    <message>
        <source>Odesláno rámců</source>
        <translation>Frames sent</translation>
    </message>
    <message>
        <source>Chyby (kód×počet)</source>
        <translation>Errors (code×count)</translation>
    </message>
    <message>
        <source>Výpadky</source>
        <translation>Drop-outs</translation>
    </message>
    <message>
        <source>Návraty</source>
        <translation>Returns</translation>
    </message>
    <message>
        <source>Naposledy slyšen [ms]</source>
        <translation>Last heard [ms]</translation>
    </message>
    <message>
        <source>Hrany vstupů (port:počet)</source>
        <translation>Input edges (port:count)</translation>
    </message>
</context>
<context>
    <name>zksapp::TrafficModel</name>
    <message>
        <source>data</source>
        <translation>data</translation>
    </message>
    <message>
        <source>stav</source>
        <translation>status</translation>
    </message>
    <message>
        <source>CMD/s</source>
        <translation>CMD/s</translation>
    </message>
    <message>
        <source>scan</source>
        <translation>scan</translation>
    </message>
    <message>
        <source>konfigurace</source>
        <translation>config</translation>
    </message>
    <message>
        <source>výstupy</source>
        <translation>outputs</translation>
    </message>
    <message>
        <source>chyba</source>
        <translation>error</translation>
    </message>
    <message>
        <source>adaptér</source>
        <translation>adapter</translation>
    </message>
    <message>
        <source>→ odesláno</source>
        <translation>→ sent</translation>
    </message>
    <message>
        <source>← přijato</source>
        <translation>← received</translation>
    </message>
    <message>
        <source>← zahozeno</source>
        <translation>← discarded</translation>
    </message>
    <message>
        <source>poznámka</source>
        <translation>note</translation>
    </message>
    <message>
        <source>Čas [ms]</source>
        <translation>Time [ms]</translation>
    </message>
    <message>
        <source>Hodiny</source>
        <translation>Clock</translation>
    </message>
    <message>
        <source>Směr</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>Modul</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>Druh</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Význam</source>
        <translation>Meaning</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
</context>
</TS>

// Module configuration store: data/zkscfg.ini, one section per bus address.
#include "driver/ZKSusb.h"
#include "driver/ini/IniFile.h"

#include <QDir>
#include <QtDebug>

namespace proto = zks::proto;

namespace {

QString sectionName(int addr) { return QStringLiteral("Modul ") + QString::number(addr); }

const QString KeyCfg1 = QStringLiteral("cfg1");
const QString KeyCfg2 = QStringLiteral("cfg2");
const QString KeyCfg3 = QStringLiteral("cfg3");
const QString KeyCfg4 = QStringLiteral("cfg4");
const QString KeySetting = QStringLiteral("setting");
const QString KeyPopis = QStringLiteral("popis");

bool unusable(zks::ini::LoadStatus st)
{
    return st == zks::ini::LoadStatus::Unreadable || st == zks::ini::LoadStatus::TooLarge;
}

} // namespace

QString REVUvev::ConfigFileName() const { return QDir(DataDir).filePath(QStringLiteral("zkscfg.ini")); }

void REVUvev::LoadConfig()
{
    zks::ini::IniFile ini;
    QString error;
    const zks::ini::LoadStatus st = ini.load(ConfigFileName(), &error);
    if (unusable(st))
        qWarning().noquote() << error + QStringLiteral("; every module gets the default configuration");

    const QString shown = QDir::toNativeSeparators(ConfigFileName());
    ConfigNotNumbers.clear();
    for (int n = proto::FirstModule; n <= proto::LastModule; ++n) {
        const QString section = sectionName(n);
        auto byte = [&](const QString &key, uint8_t def) {
            bool isNumber = true;
            // The low eight bits of any decimal number: a stored 300 is 44,
            // 4294967297 is 1, -1 is 255.
            const uint8_t v = ini.readByte(section, key, def, &isNumber);
            if (!isNumber && ini.hasKey(section, key)) {
                const QString value = ini.readString(section, key);
                qWarning().noquote() << QStringLiteral("%1: [%2] %3=%4 is not a number; using %5")
                                            .arg(shown, section, key, value)
                                            .arg(int(def));
                ConfigNotNumbers.push_back({shown, section, key, value, int(def)});
            }
            return v;
        };
        TModule &m = Modules[n];
        m.Cfg1 = byte(KeyCfg1, 0);
        m.Cfg2 = byte(KeyCfg2, 0);
        m.Cfg3 = byte(KeyCfg3, 64);
        m.Cfg4 = byte(KeyCfg4, 0);
        m.Setting = byte(KeySetting, 1);
        m.Description = ini.readString(section, KeyPopis);
    }
    // An existing file is left as it is, even with sections missing.
    if (st == zks::ini::LoadStatus::Missing)
        WriteWholeConfig();
}

void REVUvev::WriteWholeConfig()
{
    const QString path = ConfigFileName();
    zks::ini::IniFile ini;
    QString error;
    // Keep whatever else the file holds; never replace a file we could not read.
    if (unusable(ini.load(path, &error)))
        throw EZksError(error);
    for (int n = proto::FirstModule; n <= proto::LastModule; ++n) {
        const QString section = sectionName(n);
        const TModule &m = Modules[n];
        ini.writeInt(section, KeyCfg1, m.Cfg1);
        ini.writeInt(section, KeyCfg2, m.Cfg2);
        ini.writeInt(section, KeyCfg3, m.Cfg3);
        ini.writeInt(section, KeyCfg4, m.Cfg4);
        ini.writeInt(section, KeySetting, m.Setting);
        ini.writeString(section, KeyPopis, m.Description);
    }
    if (!ini.save(path, &error))
        throw EZksError(error);
}

TModulConfigGet REVUvev::GetModuleConfig(uint8_t addr)
{
    const TModule &m = Modules[addr];
    ConfigGet.Cfg1 = m.Cfg1;
    ConfigGet.Cfg2 = m.Cfg2;
    ConfigGet.Cfg3 = m.Cfg3;
    ConfigGet.Cfg4 = m.Cfg4;
    ConfigGet.CfgNum = m.CfgNum;
    ConfigGet.Description = m.Description;
    ConfigGet.FwVersion = m.FwVersion;
    return ConfigGet;
}

uint16_t REVUvev::SetModuleConfig(uint8_t addr)
{
    if (addr == 0)
        return 55;
    TModule &m = Modules[addr];
    m.Cfg1 = ConfigSet.Cfg1;
    m.Cfg2 = ConfigSet.Cfg2;
    m.Cfg3 = ConfigSet.Cfg3;
    m.Cfg4 = ConfigSet.Cfg4;
    // The row holds what the file will read back: one line, code page 1250.
    m.Description = zks::ini::IniFile::storedForm(ConfigSet.Description);
    WriteWholeConfig();
    return 0;
}

void REVUvev::SetModuleEnable(uint8_t addr, bool on)
{
    TModule &m = Modules[addr];
    if (on)
        m.Setting |= 1;
    else
        m.Setting &= uint8_t(~1u);
    // The file holds sections 1..191 only; other rows live in memory alone.
    if (addr < proto::FirstModule || addr > proto::LastModule)
        return;
    // A failure is not fatal: the value stays in memory and reaches the file
    // with the next successful write.
    const QString path = ConfigFileName();
    zks::ini::IniFile ini;
    QString error;
    if (!unusable(ini.load(path, &error))) {
        ini.writeInt(sectionName(addr), KeySetting, m.Setting);
        if (ini.save(path, &error))
            return;
    }
    qWarning().noquote() << error + QStringLiteral("; the module's on/off setting is kept in memory only");
}

bool REVUvev::GetModuleEnable(uint8_t addr) const { return (Modules[addr].Setting & 1) != 0; }

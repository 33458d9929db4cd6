/*
 * Reads the start-up keys from the settings file into a local AppSettings, applies the derived
 * rules, and then puts the whole set into the process-wide instance with one assignment. Flags go
 * through readFlag, so only the text "1" counts as true. Integer keys go through one of three
 * readers. IniReadInt logs bad text, IniReadPort also logs numbers outside the port range, and
 * IniReadIntLenient falls back without a log line. The LAN and client values decide which RS232C
 * keys are read at all, so DB_PATH, LAN and CLIENT must be settled before them.
 */
#include "settings.h"

#include "diag_log.h"
#include "folders.h"
#include "ini_file.h"
#include "startup_entry.h"

namespace {

// The default is passed to IniRead as text and goes through the same "1" rule as a stored value,
// so a default of "1" reads true when the key is absent.
bool readFlag(const QString& section, const QString& key, const QString& defaultValue = QString())
{
    return TextToFlag(IniRead(section, key, defaultValue));
}

// Parts that do not convert after trimming are skipped without a log line; " 3, x,,5" gives [3,
// 5]. There is no range check, and duplicates are kept.
QList<int> parsePortList(const QString& text)
{
    QList<int> ports;
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int port = part.trimmed().toInt(&ok);
        if (ok)
            ports << port;
    }
    return ports;
}

} // namespace

AppSettings& gSettings()
{
    // Built on the first call; ReadInifile replaces its contents wholesale.
    static AppSettings settings;
    return settings;
}

int IniReadInt(const QString& section, const QString& key, int defaultValue)
{
    const QString text = IniRead(section, key);
    // A missing or blank key gives the default silently; only non-empty text that is not a number,
    // such as "abc", is logged.
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        return value;
    LogError(QStringLiteral("Invalid integer in settings: [%1] %2=%3").arg(section, key, text));
    return defaultValue;
}

int IniReadPort(const QString& section, const QString& key, int defaultValue)
{
    const int value = IniReadInt(section, key, defaultValue);
    // The value may already be the default from IniReadInt. For example, SERVER_PORT=70000 is
    // logged and 5601 is used.
    if (value >= 1 && value <= 65535)
        return value;
    LogError(QStringLiteral("Port outside 1-65535 in settings, %4 used instead: [%1] %2=%3")
                 .arg(section, key)
                 .arg(value)
                 .arg(defaultValue));
    return defaultValue;
}

int IniReadIntLenient(const QString& section, const QString& key, int defaultValue)
{
    bool ok = false;
    // Empty text fails toInt, so a missing key gives the default here too.
    const int value = IniRead(section, key).toInt(&ok);
    return ok ? value : defaultValue;
}

void ReadInifile()
{
    DiagLog::setDetailEnabled(true);
    // Filled locally and assigned at the end, so readers never see a half-filled set.
    AppSettings s;

    s.dbPathSetting = IniRead("RINGMATE_DB", "DB_PATH");
    // dbPathSetting keeps the text as stored, and only dbPath falls back to the default database
    // file.
    s.dbPath = s.dbPathSetting.isEmpty() ? Folders::defaultDatabaseFile() : s.dbPathSetting;
    const QString lanText = IniRead("RINGMATE_DB", "LAN");
    // With LAN empty, the installation counts as LAN exactly when DB_PATH is set. With LAN
    // present, the "1" rule decides, so LAN=0 means standalone even with a DB_PATH.
    s.lan = lanText.isEmpty() ? !s.dbPathSetting.isEmpty() : TextToFlag(lanText);
    // Gated on lan, so isClient and isServer are never both true and a standalone copy is never a
    // client.
    s.client = s.lan && readFlag("RINGMATE_DB", "CLIENT");

    s.serverPort = IniReadPort("UDP", "SERVER_PORT", 5601);
    s.clientPort = IniReadPort("UDP", "CLIENT_PORT", 5600);
    s.broadcastAddress = IniRead("UDP", "BROADCAST_ADDRESS");

    s.linkEnabled = readFlag("LINK", "ENABLED", "0");
    // Auto launch counts only while the link itself is enabled.
    s.linkAutoLaunch = s.linkEnabled && readFlag("LINK", "AUTO_LAUNCH", "0");
    s.linkIfNo = IniReadInt("LINK", "IF_NO", 1);
    s.custDbLink = readFlag("LINK", "CUST_DB_LINK", "0");
    s.custDbPath = IniRead("LINK", "DB_PATH");
    s.custTableName = IniRead("LINK", "TABLE_NAME", "CUSTOMER");
    s.custTelField = IniRead("LINK", "CUST_TEL_FNAME", "CUST_TEL_NON");
    s.custNameField = IniRead("LINK", "CUST_NAME_FNAME", "CUST_NAME");
    s.custKanaField = IniRead("LINK", "CUST_KANA_FNAME", "CUST_KANA");
    s.quoteStr = IniRead("LINK", "QUOTE_STR");

    s.useAccept = readFlag("BASIC", "USE_ACCEPT", "0");
    s.speakEnabled = readFlag("SPEAK", "ENABLED", "0");
    s.speakSpeed = IniReadInt("SPEAK", "SPEED", 140);
    s.speakFoot = IniRead("SPEAK", "FOOT", QStringLiteral("、です"));
    s.speakFoot2 = IniRead("SPEAK", "FOOT2");

    // Standalone copies keep targetAll true and an empty port list without reading these keys.
    if (s.lan) {
        s.targetAll = readFlag("RS232C", "TARGET_ALL", "1");
        // An empty or unparsable TARGET_PORTS leaves the list empty, which per the header shows
        // every port.
        if (!s.targetAll)
            s.targetPorts = parsePortList(IniRead("RS232C", "TARGET_PORTS"));
    }

    s.loginAuth = readFlag("BASIC", "LOGIN_AUTH");
    // The entry is on only when both the key says "1" and the autostart file exists, so a deleted
    // entry file reads as off.
    s.startup = readFlag("BASIC", "STARTUP", "0") && StartupEntry::exists();
    s.autoCustInfo = readFlag("BASIC", "AUTO_CUST_INFO", "0");
    s.jouchu = readFlag("BASIC", "JOUCHU", "0");
    s.jouchuOpen = readFlag("BASIC", "JOUCHU_OPEN", "0");
    s.jouchuKidou = readFlag("BASIC", "JOUCHU_KIDOU", "0");
    s.showBalloon = readFlag("BASIC", "SHOW_BALLOON", "1");
    s.imageStretch = readFlag("CUST_INFO", "IMAGE_STRETCH", "0");
    s.autoBackup = readFlag("BASIC", "AUTO_BACKUP", "0");
    s.autoBackupPath = IniRead("BASIC", "AUTO_BACKUP_PATH");
    s.kanaType = IniReadInt("COMMON", "KANA_TYPE", 0);
    // A non-numeric width quietly becomes 0.
    s.custActWidth = IniReadIntLenient("CUST_FRAME", "ACT_WIDTH", 0);
    s.bannerStretch = readFlag("BANNER", "STRETCH", "1");
    s.unknownName = IniRead("CALLER", "UNKNOWN_NAME", QStringLiteral("発信者不明"));
    s.unknownKana = IniRead("CALLER", "UNKNOWN_KANA", QStringLiteral("はっしんしゃふめい"));

    gSettings() = s;
}

#pragma once

#include <QList>
#include <QString>

// The in-memory settings: the keys read once at start (ReadInifile), typed, with the
// derived values the rest of the program tests. Flags are true exactly for the text "1".
struct AppSettings
{
    // RINGMATE_DB
    QString dbPathSetting; // DB_PATH as stored (empty: the default database file)
    QString dbPath;        // derived: the location handed to the database client
    bool lan = false;      // derived: LAN installation
    bool client = false;   // derived: LAN client (never true standalone)

    // UDP
    int serverPort = 5601;
    int clientPort = 5600;
    QString broadcastAddress;

    // LINK
    bool linkEnabled = false;
    bool linkAutoLaunch = false;
    int linkIfNo = 1;
    bool custDbLink = false;
    QString custDbPath;
    QString custTableName = "CUSTOMER";
    QString custTelField = "CUST_TEL_NON";
    QString custNameField = "CUST_NAME";
    QString custKanaField = "CUST_KANA";
    QString quoteStr;

    // BASIC / SPEAK / RS232C / ...
    bool useAccept = false;
    bool speakEnabled = false;
    int speakSpeed = 140;
    QString speakFoot = QStringLiteral("、です");
    QString speakFoot2;
    bool targetAll = true;
    QList<int> targetPorts; // display ports; empty means every port is shown
    bool loginAuth = false;
    bool startup = false;
    bool autoCustInfo = false;
    bool jouchu = false;
    bool jouchuOpen = false;
    bool jouchuKidou = false;
    bool showBalloon = true;
    bool imageStretch = false;
    bool autoBackup = false;
    QString autoBackupPath;
    int kanaType = 0;
    int custActWidth = 0;
    bool bannerStretch = true;
    QString unknownName = QStringLiteral("発信者不明");
    QString unknownKana = QStringLiteral("はっしんしゃふめい");

    // Operating mode as the other parts test it.
    bool isStandalone() const { return !lan; }
    bool isServer() const { return lan && !client; }
    bool isClient() const { return lan && client; }
};

// The process-wide settings, filled by ReadInifile.
AppSettings& gSettings();

// Reads every start-up key from the settings file into gSettings(), in table order, and
// applies the derived rules. Switches detailed logging on first.
void ReadInifile();

// Strict whole-number conversion used for the integer keys: a value that is not a whole
// number gives `defaultValue` and an error-log line naming section, key and value.
int IniReadInt(const QString& section, const QString& key, int defaultValue);
// A network port: as IniReadInt, and a number outside 1-65535 also gives `defaultValue` with
// an error-log line, instead of being cut to 16 bits where the socket takes it.
int IniReadPort(const QString& section, const QString& key, int defaultValue);

// Lenient conversion for keys whose odd values are expected (window bounds, dialog
// choices): a value that is not a whole number quietly gives `defaultValue`.
int IniReadIntLenient(const QString& section, const QString& key, int defaultValue);

// Flag rule of the whole system: true exactly for "1".
inline bool TextToFlag(const QString& text)
{
    return text == QLatin1String("1");
}
inline QString FlagToText(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

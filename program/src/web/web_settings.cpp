/*
 * Reads and writes the four keys of the [WEB] section and builds the paths of the certificate and
 * key files inside the data folder.
 */
#include "web_settings.h"

#include "folders.h"
#include "ini_file.h"
#include "settings.h"

namespace {

const QString kSection = QStringLiteral("WEB");

} // namespace

TWebSettings TWebSettings::read()
{
    TWebSettings settings;
    // Missing ENABLED and ALLOW_HTTP keys are read as the text "0", the same default the struct's
    // fields start with.
    settings.enabled = TextToFlag(IniRead(kSection, "ENABLED", "0"));
    settings.port = IniReadPort(kSection, "PORT", kDefaultPort);
    // Trimming turns a value of blanks into an empty string, which the header reads as every
    // address of this PC.
    settings.bindAddress = IniRead(kSection, "BIND_ADDRESS").trimmed();
    settings.allowPlainHttp = TextToFlag(IniRead(kSection, "ALLOW_HTTP", "0"));
    return settings;
}

QList<IniEntry> TWebSettings::entries() const
{
    return {{kSection, "ENABLED", FlagToText(enabled)},
            {kSection, "PORT", QString::number(port)},
            {kSection, "BIND_ADDRESS", bindAddress},
            {kSection, "ALLOW_HTTP", FlagToText(allowPlainHttp)}};
}

void TWebSettings::write() const
{
    IniWriteAll(entries());
}

bool TWebSettings::operator==(const TWebSettings& other) const
{
    // Compares the same four fields that entries() writes, so two settings are equal exactly when
    // they would be saved the same.
    return enabled == other.enabled && port == other.port && bindAddress == other.bindAddress &&
           allowPlainHttp == other.allowPlainHttp;
}

namespace WebCertificate {

QString certificateFile()
{
    return Folders::dataFolder() + "/web_board.crt";
}

QString keyFile()
{
    return Folders::dataFolder() + "/web_board.key";
}

} // namespace WebCertificate

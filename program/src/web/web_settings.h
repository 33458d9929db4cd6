#pragma once

#include <QList>
#include <QString>

struct IniEntry;

// The web call board's keys of the settings file, section [WEB]: off until switched on.
struct TWebSettings
{
    static constexpr int kDefaultPort = 8443;

    bool enabled = false;        // ENABLED
    int port = kDefaultPort;     // PORT
    QString bindAddress;         // BIND_ADDRESS; empty: every address of this PC
    bool allowPlainHttp = false; // ALLOW_HTTP: the office network is trusted

    static TWebSettings read();
    // The four keys as the settings file holds them (written with the other keys of a dialog).
    QList<IniEntry> entries() const;
    // Writes the four keys in one replacement of the settings file (AppError when it cannot).
    void write() const;
    bool operator==(const TWebSettings& other) const;
    bool operator!=(const TWebSettings& other) const { return !(*this == other); }
};

// The certificate and its private key (PEM) the administrator puts in the data folder to
// serve the board over HTTPS.
namespace WebCertificate {
QString certificateFile();
QString keyFile();
} // namespace WebCertificate

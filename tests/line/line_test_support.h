#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QString>

// A device's script: pairs of (command the line sends, answer the device gives).
using Script = QByteArrayList;

inline QByteArray answerFor(const Script& script, const QByteArray& chunk)
{
    QByteArray answer;
    for (qsizetype i = 0; i + 1 < script.size(); i += 2) {
        if (chunk.contains(script[i]))
            answer += script[i + 1];
    }
    return answer;
}

// Everything the line has logged so far into its daily files in `folder`.
inline QString lineLog(const QString& folder, int portNo)
{
    QString text;
    const QStringList files = QDir(folder).entryList(
        {"TelCom" + QString::number(portNo) + "_*.log"}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(folder + "/" + name);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

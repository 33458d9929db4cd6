/*
 * Reads and writes per-user settings as text. Each call builds a short-lived Store that opens the
 * user-scope native settings and enters its group, so every read sees what the last write synced.
 * Numbers and flags are converted to and from text here, so only text is ever stored.
 */
#include "user_values.h"

#include "folders.h"
#include "settings.h"

#include <QFileInfo>
#include <QSettings>

namespace {

class Store
{
public:
    Store()
        : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("zemvo"),
                     QStringLiteral("ringmate3"))
    {
        // Every name is read and written inside this group, so callers pass bare names.
        m_settings.beginGroup(QStringLiteral("Initialize"));
    }

    QVariant value(const QString& name) const { return m_settings.value(name); }
    // The file holds what users searched for and typed: readable by its owner only.
    void setValue(const QString& name, const QString& text)
    {
        // The folder is made private before the write, so the file is never created in a readable
        // folder. The file is made private after sync, which is what writes it to disk.
        Folders::makePrivatePath(QFileInfo(m_settings.fileName()).path());
        m_settings.setValue(name, text);
        m_settings.sync();
        Folders::makePrivateFile(m_settings.fileName());
    }

private:
    QSettings m_settings;
};

} // namespace

namespace UserValues {

QString readText(const QString& name, const QString& defaultValue)
{
    const QVariant value = Store().value(name);
    // isValid tells a missing key from a stored empty string: a stored "" reads back as "", not as
    // the default.
    return value.isValid() ? value.toString() : defaultValue;
}

int readInt(const QString& name, int defaultValue)
{
    bool ok = false;
    // For example, "42" gives 42, while "4x" or a missing value (an empty string) fails the
    // conversion and gives the default.
    const int value = Store().value(name).toString().toInt(&ok);
    return ok ? value : defaultValue;
}

bool readFlag(const QString& name, bool defaultValue)
{
    const QVariant value = Store().value(name);
    // Only a value that is present reaches TextToFlag; a missing one gives the default.
    return value.isValid() ? TextToFlag(value.toString()) : defaultValue;
}

void writeText(const QString& name, const QString& value)
{
    Store().setValue(name, value);
}

void writeInt(const QString& name, int value)
{
    writeText(name, QString::number(value));
}

void writeFlag(const QString& name, bool value)
{
    writeText(name, FlagToText(value));
}

} // namespace UserValues

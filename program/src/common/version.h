#pragma once

#include <QString>

// The version of the running program: the build's four numbers and their whole text.
struct ProgramVersion
{
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
    QString text;

    // Splits "a.b.c.d" at the points; missing or odd parts read as 0.
    static ProgramVersion fromText(const QString& text);
};

const ProgramVersion& programVersion();

// "Pro. Ver. " + the whole version text, as the main window's status bar shows it.
QString programVersionCaption();

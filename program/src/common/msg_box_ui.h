#pragma once

#include <QString>

class QFontMetrics;

// Real message boxes for MsgBox::show, installed by each program at start when it has a
// display. Without one (Qt's offscreen platform) nothing is installed and every box is
// written to the error log and answered with its default button, so an unattended station
// never waits for a click.
namespace MsgBoxUi {

void installWhenDisplayed();
// Installs the real boxes whatever the platform (tests look at them offscreen).
void install();

// True when the program runs on a real display (not Qt's offscreen or minimal platform), so a
// dialog can be answered by someone.
bool hasDisplay();

// The width of a box's text: each paragraph (line of the text) on one line when it fits
// `widthCap`; a longer one broken into lines of even length, so no line holds only the last
// few characters (「か？」, 「す。」).
int textWidth(const QString& text, const QFontMetrics& metrics, int widthCap);

} // namespace MsgBoxUi

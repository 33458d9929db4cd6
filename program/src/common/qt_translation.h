#pragma once

// Qt's own texts (standard dialogs, the context menu of a text field, dialog buttons) in
// Japanese: Qt's translation "qtbase_ja" from Qt's translations folder (Debian package
// qt6-translations-l10n) is installed into the running application. A missing translation is
// written to the error log; the program runs on with Qt's English texts.
namespace QtTranslation {

// Call once the application object exists. True when the translation was loaded.
bool install();

} // namespace QtTranslation

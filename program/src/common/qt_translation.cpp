/*
 * Installs Qt's Japanese qtbase translation into the running application, or logs the missing file
 * and returns false.
 */
#include "qt_translation.h"

#include "diag_log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtTranslation {

bool install()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Parented to the application so it outlives its installation; deleted at once when loading
    // fails.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder)) {
        LogError("Qtの日本語訳を読み込めません: " + folder + "/qtbase_ja.qm");
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace QtTranslation

/*
 * Reads and writes the main window's remembered layout and export settings as per-user values.
 * Window keys are prefixed with the form name; export keys are not.
 */
#include "main_registry.h"

#include "user_values.h"

namespace {

const QString kForm = QStringLiteral("frmMain");

} // namespace

MainRegistry MainRegistry::read(int designWidth, int designHeight)
{
    MainRegistry r;
    // First-run defaults are state 0, position 0,0, the design size and ActWidth 0. The export
    // paths default to what readText gives for a missing key, and the three ExportDelCrlf flags
    // default to true.
    r.windowState = UserValues::readInt(kForm + "WindowState", 0);
    r.left = UserValues::readInt(kForm + "Left", 0);
    r.top = UserValues::readInt(kForm + "Top", 0);
    r.height = UserValues::readInt(kForm + "Height", designHeight);
    r.width = UserValues::readInt(kForm + "Width", designWidth);
    r.actWidth = UserValues::readInt(kForm + "ActWidth", 0);
    r.expPath = UserValues::readText("ExpPath");
    r.expTaiPath = UserValues::readText("ExpTaiPath");
    r.expCustPath = UserValues::readText("ExpCustPath");
    r.exportDelCrlfTel = UserValues::readFlag("ExportDelCrlfTel", true);
    r.exportDelCrlfTai = UserValues::readFlag("ExportDelCrlfTai", true);
    r.exportDelCrlfCust = UserValues::readFlag("ExportDelCrlfCust", true);
    return r;
}

void MainRegistry::write() const
{
    // Writes every key that read uses, under the same names, so a read after a write returns these
    // values.
    UserValues::writeInt(kForm + "WindowState", windowState);
    UserValues::writeInt(kForm + "Left", left);
    UserValues::writeInt(kForm + "Top", top);
    UserValues::writeInt(kForm + "Height", height);
    UserValues::writeInt(kForm + "Width", width);
    UserValues::writeInt(kForm + "ActWidth", actWidth);
    UserValues::writeText("ExpPath", expPath);
    UserValues::writeText("ExpTaiPath", expTaiPath);
    UserValues::writeText("ExpCustPath", expCustPath);
    UserValues::writeFlag("ExportDelCrlfTel", exportDelCrlfTel);
    UserValues::writeFlag("ExportDelCrlfTai", exportDelCrlfTai);
    UserValues::writeFlag("ExportDelCrlfCust", exportDelCrlfCust);
}

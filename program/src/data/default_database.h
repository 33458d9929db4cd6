#pragma once

// The default database file of a standalone PC (Folders::defaultDatabaseFile()).
namespace DefaultDatabase {

// Creates the file with the base tables only when it is missing, under the name +
// TdmCmn::kCreatingSuffix first and renamed when complete; a leftover of an interrupted
// creation is removed. True when it created one. The network setup tool calls it when a PC
// is switched to standalone; the main program through TdmCmn::EnsureDatabaseFile.
bool createIfMissing();

} // namespace DefaultDatabase

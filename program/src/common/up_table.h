#pragma once

#include <QString>

// What changed in the shared data, and so which lists must be refreshed: nine flags (sent to
// the other PCs as "OTH" + nine "1"/"0" characters) and three fields used only inside one
// program to narrow the refresh to one customer card or record.
struct TUpTable
{
    bool callHistory = false;
    bool phoneNumbers = false;
    bool supportRecords = false;
    bool users = false;
    bool supportTypes = false;
    bool supportResults = false;
    bool optionDefinitions = false;
    bool optionChoices = false;
    bool spare = false;

    QString custTelNon; // empty: every open card
    int custNo = -1;    // -1: every card
    int actNo = -1;     // -1: no particular support record
};

#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Rows of the lists the windows show, as the data module reads them: keys as numbers,
// values that may be missing as std::optional. Texts of a missing value are empty.

// A call, as the main window's day list and a customer card's call history show it: the LOG
// row with the phone-book names of its number and the support record tied to it.
struct TCallRow
{
    int LOG_NO = 0;
    QDateTime DT_FROM;
    QString TEL_NO;
    QString TEL_TYPE;
    std::optional<int> PORT_NO;
    QString CALLER; // phone book
    QString TEL_MEMO;
    std::optional<int> ACT_NO; // the support record tied to the call, if any
    QString CUST_TEL_NON;      // phone book: the customer's representative number
    QString READ_NAME;         // phone book
};

// A support record with the names of its type, result, user and (in the day list) customer.
struct TAcceptRow
{
    int ACT_NO = 0;
    QDateTime ACT_DT;
    QString TITLE;
    QString TYPE_NAME;
    QString RESULT_NAME;
    QString USERNM;
    QString CONTENT;
    std::optional<int> CUST_NO;
    std::optional<int> LOG_NO;
    QString CUST_NAME;    // day list only
    QString CUST_TEL_NON; // day list only
};

// A phone-book number of a customer.
struct TTelsRow
{
    QString TEL_NO;
    QString CALLER;
    QString READ_NAME;
};

// Which calls a day list shows.
enum class TCallDirection
{
    Incoming = 0, // "着信"
    Outgoing = 1, // "発信"
    All = 2
};

// The four kinds of look-up of the lookup dialog.
enum class TSearchKind
{
    Tels = 0,             // the phone book
    Interfaces = 1,       // the external-program links
    Customers = 2,        // the customers of this database
    ExternalCustomers = 3 // the customers of the linked external database
};

// An external-program link as the lookup dialog lists it.
struct TInterfaceRow
{
    int IF_NO = 0;
    QString IF_NAME;
    QString IF_TYPE;
    QString EXEC_PATH;
};

// A customer as the lookup dialog lists it; OTHERS holds the first 50 characters only.
struct TCustFoundRow
{
    QString CUST_TEL_NON;
    QString CUST_NAME;
    QString CUST_KANA;
    QString FAX_NO_NON;
    QString ZIP_CD;
    QString ADDRESS;
    QString EMAIL;
    QString OTHERS;
    int CUST_NO = -1;
};

// A customer of the linked external database: its number, name and reading fields.
struct TExtCustRow
{
    QString TEL;
    QString NAME;
    QString KANA;
};

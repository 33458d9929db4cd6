// The look-ups of the lookup dialog: the phone book, the external-program links and the
// customers, by one column chosen from the kind's list, "begins with" or "contains".
#include "dm_cmn_u.h"

#include "codec.h"
#include "cust_db_link.h"
#include "diag_log.h"
#include "fb_client.h"
#include "like_pattern.h"
#include "row_reader.h"
#include "typed_number.h"

namespace {

// The searchable columns of each kind, in the order of the dialog's item list.
const char* const kTelsColumns[] = {"TEL_NO", "CUST_TEL_NON", "CALLER", "READ_NAME"};
const char* const kInterfaceColumns[] = {"cast(IF_NO as varchar(11))", "IF_NAME", "IF_TYPE",
                                         "EXEC_PATH"};
const char* const kInterfaceOrder[] = {"IF_NO", "IF_NAME", "IF_TYPE", "EXEC_PATH"};
const char* const kCustColumns[] = {"CUST_TEL_NON", "CUST_NAME", "CUST_KANA", "FAX_NO_NON",
                                    "ZIP_CD",       "ADDRESS",   "EMAIL",     "OTHERS"};
constexpr int kCustRemarksItem = 7;

template<size_t N>
const char* columnAt(const char* const (&columns)[N], int item)
{
    return item >= 0 && item < int(N) ? columns[item] : nullptr;
}

bool wantsAll(const QString& value)
{
    return value.trimmed().isEmpty();
}

// The condition on `column`, with the pattern bound.
QString likeCondition(const QString& column)
{
    return column + " like ? escape '" + QLatin1Char(LikePattern::kEscape) + "'";
}

// The condition that finds the rows whose `column` begins with (or, `partial`, contains) the
// value, and the value it binds. A "begins with" on an indexed column reads only the matching
// entries of its index; "like" with a bound pattern reads the whole table.
struct Match
{
    QString condition;
    QByteArray bound;
    bool startingWith = false;
};

Match matchOf(const QString& column, const QString& value, bool partial, bool indexed)
{
    if (indexed && !partial)
        return {column + " starting with ?", Sjis::encode(value), true};
    return {likeCondition(column), LikePattern::sjis(value, partial)};
}

// The searched column once more, under a name of its own.
constexpr const char* kSearchedAs = " as SEARCHED_TEXT";

// A search by one column: the column is selected once more after the listed ones (at
// `position`), so the rows the byte pattern finds can be checked for whole characters.
struct Searched
{
    QString value;
    bool partial = false;
    int position = -1;

    bool keeps(const FbQuery& r) const
    {
        return position < 0 ||
               LikePattern::holdsWhole(r.field(position).asString(), value, partial);
    }
};

template<typename Row, typename RowOf>
QList<Row> searchRows(FbQuery& q, RowOf rowOf, const Searched& searched)
{
    LogDetail("Serarch SQL=" + q.logText());
    q.open();
    QList<Row> rows;
    for (; !q.eof(); q.next()) {
        if (searched.keeps(q))
            rows << rowOf(q);
    }
    q.close();
    return rows;
}

// The first `chars` characters of Shift-JIS text cut by bytes: a double-byte character whose
// second byte was cut off is dropped instead of shown broken.
QString wholeCharacters(const QByteArray& bytes)
{
    int end = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        if (Sjis::isLeadByte(static_cast<unsigned char>(bytes.at(i)))) {
            if (i + 1 >= bytes.size())
                break;
            ++i;
        }
        end = i + 1;
    }
    return Sjis::decode(bytes.left(end));
}

// A search of the phone book or the customers: the statement that lists the rows found, the
// value it binds, and how many rows it finds.
struct SearchStatement
{
    QString columns; // the listed columns
    QString table;
    QString searchedColumn; // empty: the statement finds nothing
    Match match;
    QString order;
    Searched check;

    QString listSql() const
    {
        if (searchedColumn.isEmpty())
            return "select " + columns + " from " + table + " where " + match.condition +
                   " order by " + order;
        return "select " + columns + ", " + searchedColumn + kSearchedAs + " from " + table +
               " where " + match.condition + " order by " + order;
    }

    FbQuery& setUp(FbQuery& q) const
    {
        q.setSql(listSql());
        if (!searchedColumn.isEmpty())
            q.bind(match.bound);
        return q;
    }

    // The rows found. A "begins with" finds whole characters only (its bytes start where the
    // stored text starts), so the engine counts; otherwise the searched column alone is read
    // for the list's whole-character check, without the listed columns.
    int count(FbQuery& q) const
    {
        if (searchedColumn.isEmpty())
            return 0;
        if (match.startingWith) {
            q.setSql("select count(*) from " + table + " where " + match.condition);
            q.bind(match.bound);
            q.open();
            const int found = q.field(0).asInt();
            q.close();
            return found;
        }
        q.setSql("select " + searchedColumn + " from " + table + " where " + match.condition);
        q.bind(match.bound);
        const Searched first{check.value, check.partial, 0};
        int found = 0;
        for (q.open(); !q.eof(); q.next())
            found += first.keeps(q) ? 1 : 0;
        q.close();
        return found;
    }
};

template<typename Row, typename RowOf>
std::unique_ptr<TRowReader<Row>> readerOf(FbConnection& db, FbQuery& counting,
                                          const SearchStatement& search, RowOf rowOf)
{
    const int found = search.count(counting);
    auto query = std::make_unique<FbQuery>(db);
    search.setUp(*query);
    const Searched check = search.check;
    return std::make_unique<TOpenResultReader<Row>>(
        std::move(query), rowOf, [check](const FbQuery& r) { return check.keeps(r); }, found);
}

SearchStatement telsSearch(int item, const QString& typed, bool partial)
{
    // The numbers are searched in their stored form, as digits.
    const QString value = item == 0 || item == 1 ? TypedNumber::storedPhone(typed) : typed;
    SearchStatement search;
    search.columns = "TEL_NO, CUST_TEL_NON, CALLER, READ_NAME";
    search.table = "TELS";
    const char* column = columnAt(kTelsColumns, item);
    if (wantsAll(value) || !column) {
        search.match.condition = "TEL_NO = '-999'";
        search.order = "TEL_NO";
        return search;
    }
    // Every searchable column of the phone book is indexed; rows that share the value come
    // in number order.
    search.searchedColumn = column;
    search.match = matchOf(column, value, partial, true);
    search.order = QString(column) + ", TEL_NO";
    search.check = {value, partial, 4};
    return search;
}

TTels telsRow(const FbQuery& r)
{
    return TTels{r.field(0).asString(), r.field(1).asString(), r.field(2).asString(),
                 r.field(3).asString()};
}

SearchStatement customerSearch(int item, const QString& typed, bool partial)
{
    // The numbers are searched in their stored form, as digits.
    const QString value = item == 0 || item == 3 ? TypedNumber::storedPhone(typed)
                          : item == 4            ? TypedNumber::storedPostal(typed)
                                                 : typed;
    SearchStatement search;
    // The remarks' first 50 bytes come as text: read as a blob they would cost the client a
    // round trip to the engine for every row found.
    search.columns = "CUST_TEL_NON, CUST_NAME, CUST_KANA, FAX_NO_NON, ZIP_CD, ADDRESS, EMAIL, "
                     "cast(left(OTHERS,50) as varchar(50)) OTHERS, CUST_NO";
    search.table = "CUSTOMER";
    const char* column = columnAt(kCustColumns, item);
    if (wantsAll(value) || !column) {
        search.match.condition = "CUST_NO = -999";
        search.order = "CUST_TEL_NON";
        return search;
    }
    // The remarks are a blob: not indexed, and not sorted by their text but listed by
    // customer number. Customers that share a value come in customer-number order.
    const bool remarks = item == kCustRemarksItem;
    search.searchedColumn = column;
    search.match = matchOf(column, value, partial, !remarks);
    search.order = remarks ? QStringLiteral("CUST_NO") : column + QStringLiteral(", CUST_NO");
    search.check = {value, partial, 9};
    return search;
}

TCustFoundRow custFoundRow(const FbQuery& r)
{
    TCustFoundRow row;
    row.CUST_TEL_NON = r.field(0).asString();
    row.CUST_NAME = r.field(1).asString();
    row.CUST_KANA = r.field(2).asString();
    row.FAX_NO_NON = r.field(3).asString();
    row.ZIP_CD = r.field(4).asString();
    row.ADDRESS = r.field(5).asString();
    row.EMAIL = r.field(6).asString();
    row.OTHERS = wholeCharacters(r.field(7).asBytes());
    row.CUST_NO = r.field(8).asInt();
    return row;
}

} // namespace

QList<TTels> TdmCmn::SearchTels(int item, const QString& typed, bool partial)
{
    LogDetail("TdmCmn.SearchTels");
    const SearchStatement search = telsSearch(item, typed, partial);
    return searchRows<TTels>(search.setUp(sqlWork2()), telsRow, search.check);
}

std::unique_ptr<TRowReader<TTels>> TdmCmn::FindTels(int item, const QString& typed, bool partial)
{
    LogDetail("TdmCmn.FindTels");
    const SearchStatement search = telsSearch(item, typed, partial);
    return readerOf<TTels>(*m_db, sqlWork2(), search, telsRow);
}

QList<TInterfaceRow> TdmCmn::SearchInterfaces(int item, const QString& value, bool partial)
{
    LogDetail("TdmCmn.SearchInterfaces");
    FbQuery& q = sqlWork2();
    const char* column = columnAt(kInterfaceColumns, item);
    const QString select = "select IF_NO, IF_NAME, IF_TYPE, EXEC_PATH";
    Searched searched;
    if (wantsAll(value) || !column) {
        q.setSql(select + " from INTERFACE order by IF_NO");
    } else {
        q.setSql(select + ", " + column + kSearchedAs + " from INTERFACE where " +
                 likeCondition(column) + " order by " + kInterfaceOrder[item]);
        q.bind(LikePattern::sjis(value, partial));
        searched = {value, partial, 4};
    }
    return searchRows<TInterfaceRow>(
        q,
        [](const FbQuery& r) {
            return TInterfaceRow{r.field(0).asInt(), r.field(1).asString(), r.field(2).asString(),
                                 r.field(3).asString()};
        },
        searched);
}

QList<TCustFoundRow> TdmCmn::SearchCustomers(int item, const QString& typed, bool partial)
{
    LogDetail("TdmCmn.SearchCustomers");
    const SearchStatement search = customerSearch(item, typed, partial);
    return searchRows<TCustFoundRow>(search.setUp(sqlWork2()), custFoundRow, search.check);
}

std::unique_ptr<TRowReader<TCustFoundRow>> TdmCmn::FindCustomers(int item, const QString& typed,
                                                                 bool partial)
{
    LogDetail("TdmCmn.FindCustomers");
    const SearchStatement search = customerSearch(item, typed, partial);
    return readerOf<TCustFoundRow>(*m_db, sqlWork2(), search, custFoundRow);
}

QList<TExtCustRow> TdmCmn::SearchExternalCustomers(int item, const QString& value, bool partial)
{
    LogDetail("TdmCmn.SearchExternalCustomers");
    return m_custLink->search(item, value, partial);
}

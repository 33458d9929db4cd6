// The support-record search: period, customer, text in title or content, type, result and
// the user who handled it, every value bound.
#include "accept_search.h"

#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "like_pattern.h"

#include <algorithm>

namespace AcceptSearch {

namespace {

bool searchesText(const TAcceptSearch& search)
{
    return !search.text.isEmpty() && (search.inTitle || search.inContent);
}

// The byte pattern also finds the text inside double-byte characters; a record counts when
// the title or content that was searched holds it in whole characters.
bool holdsText(const TAcceptSearch& search, const QString& title, const QString& content)
{
    if (!searchesText(search))
        return true;
    return (search.inTitle && LikePattern::holdsWhole(title, search.text, true)) ||
           (search.inContent && LikePattern::holdsWhole(content, search.text, true));
}

// A support record with its customer; the names of type, result and user are joined only
// where they are shown.
const char* const kRecords = " from ACCEPT_T a\r\n"
                             " join CUSTOMER c on c.CUST_NO = a.CUST_NO\r\n";
const char* const kNames = " left join USER_M u on u.USERID = a.USERID\r\n"
                           " left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID\r\n"
                           " left join ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID\r\n";

// The conditions of a search, with the values they bind.
struct Conditions
{
    QString sql;
    QVariantList values;
};

Conditions conditionsOf(const TAcceptSearch& search)
{
    Conditions where{QStringLiteral(" where c.DEL_DT is null\r\n"), {}};
    const auto condition = [&](const char* text, const QVariant& value) {
        where.sql += QLatin1String(" and ") + QLatin1String(text) + QLatin1String("\r\n");
        where.values << value;
    };
    if (search.from.isValid())
        condition("a.ACT_DT >= ?", QDateTime(search.from, QTime(0, 0)));
    if (search.to.isValid())
        condition("a.ACT_DT < ?", QDateTime(search.to.addDays(1), QTime(0, 0)));
    if (search.custNo != -1)
        condition("a.CUST_NO = ?", search.custNo);
    if (searchesText(search)) {
        const QByteArray pattern = LikePattern::sjis(search.text, true);
        if (search.inTitle && search.inContent) {
            condition("(a.CONTENT like ? escape '!' or a.TITLE like ? escape '!')", pattern);
            where.values << pattern;
        } else {
            condition(search.inTitle ? "a.TITLE like ? escape '!'" : "a.CONTENT like ? escape '!'",
                      pattern);
        }
    }
    if (!search.typeId.isEmpty())
        condition("a.TYPE_ID = ?", search.typeId);
    if (!search.resultId.isEmpty())
        condition("a.RESULT_ID = ?", search.resultId);
    if (!search.userId.isEmpty())
        condition("a.USERID = ?", search.userId);
    return where;
}

// A hit's place in the list: its moment and its number.
struct HitKey
{
    qint64 at = 0;
    int actNo = 0;

    bool operator<(const HitKey& other) const
    {
        return at != other.at ? at > other.at : actNo > other.actNo;
    }
};

// The numbers of every hit, newest first, put in order here: the engine would sort whole
// rows with the room of a full title and content each, through temporary files for a long
// history. Title and content are read only when a text is searched (for the check on whole
// characters).
QList<int> hitNumbers(FbQuery& q, const TAcceptSearch& search)
{
    const Conditions where = conditionsOf(search);
    const bool text = searchesText(search);
    q.setSql(QStringLiteral("select a.ACT_NO, a.ACT_DT") +
             (text ? QStringLiteral(", a.TITLE, a.CONTENT") : QString()) + kRecords + where.sql);
    for (const QVariant& value : where.values)
        q.bind(value);
    LogDetail("strSql=" + q.logText());
    QList<HitKey> keys;
    q.open();
    try {
        for (; !q.eof(); q.next()) {
            if (!text || holdsText(search, q.field(2).asString(), q.field(3).asString()))
                keys << HitKey{SortableMoment(q.field(1).asDateTime()), q.field(0).asInt()};
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    std::sort(keys.begin(), keys.end());
    QList<int> numbers;
    numbers.reserve(keys.size());
    for (const HitKey& key : std::as_const(keys))
        numbers << key.actNo;
    return numbers;
}

// The hits of a page by number, with what the list shows. Only the customer's deletion is
// checked again: the conditions here would lead the engine to read their whole index range
// for every page instead of the numbers' entries.
QList<TAcceptRow> readPage(FbQuery& q, const QList<int>& numbers)
{
    q.setSql(QStringLiteral("select a.ACT_NO, a.ACT_DT, a.TITLE, t.TYPE_NAME, r.RESULT_NAME, "
                            "u.USERNM, a.CUST_NO, c.CUST_NAME, c.CUST_TEL_NON") +
             kRecords + kNames + " where c.DEL_DT is null and a.ACT_NO" +
             PageKeysIn(numbers.size()));
    BindPageKeys(q, numbers);
    QList<TAcceptRow> rows;
    q.open();
    try {
        for (; !q.eof(); q.next()) {
            TAcceptRow row;
            row.ACT_NO = q.field(0).asInt();
            row.ACT_DT = q.field(1).asDateTime();
            row.TITLE = q.field(2).asString();
            row.TYPE_NAME = q.field(3).asString();
            row.RESULT_NAME = q.field(4).asString();
            row.USERNM = q.field(5).asString();
            row.CUST_NO = q.field(6).asInt();
            row.CUST_NAME = q.field(7).asString();
            row.CUST_TEL_NON = q.field(8).asString();
            rows << row;
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return rows;
}

} // namespace

std::unique_ptr<TRowReader<TAcceptRow>> find(TdmCmn& dm, const TAcceptSearch& search)
{
    auto pages = std::make_unique<FbQuery>(dm.IBDatabase1());
    pages->setKeepPrepared(true);
    return std::make_unique<TKeyedReader<int, TAcceptRow>>(
        std::move(pages), hitNumbers(dm.sqlWork2(), search), readPage,
        [](const TAcceptRow& row) { return row.ACT_NO; });
}

QList<TAcceptRow> run(TdmCmn& dm, const TAcceptSearch& search)
{
    return find(dm, search)->takeAll();
}

} // namespace AcceptSearch

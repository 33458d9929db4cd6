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

// The byte pattern also finds the text inside double-byte characters; a row counts when the
// title or content that was searched holds it in whole characters.
bool holdsText(const TAcceptSearch& search, const TAcceptRow& row)
{
    if (search.text.isEmpty() || !(search.inTitle || search.inContent))
        return true;
    return (search.inTitle && LikePattern::holdsWhole(row.TITLE, search.text, true)) ||
           (search.inContent && LikePattern::holdsWhole(row.CONTENT, search.text, true));
}

} // namespace

QList<TAcceptRow> run(TdmCmn& dm, const TAcceptSearch& search)
{
    QString sql = QStringLiteral(
        "select a.*, c.CUST_NAME, c.CUST_TEL_NON, u.USERNM, t.TYPE_NAME, r.RESULT_NAME\r\n"
        " from ACCEPT_T a\r\n"
        " join CUSTOMER c on c.CUST_NO = a.CUST_NO\r\n"
        " left join USER_M u on u.USERID = a.USERID\r\n"
        " left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID\r\n"
        " left join ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID\r\n"
        " where c.DEL_DT is null\r\n");
    QVariantList values;
    const auto condition = [&](const char* text, const QVariant& value) {
        sql += QLatin1String(" and ") + QLatin1String(text) + QLatin1String("\r\n");
        values << value;
    };
    if (search.from.isValid())
        condition("a.ACT_DT >= ?", QDateTime(search.from, QTime(0, 0)));
    if (search.to.isValid())
        condition("a.ACT_DT < ?", QDateTime(search.to.addDays(1), QTime(0, 0)));
    if (search.custNo != -1)
        condition("a.CUST_NO = ?", search.custNo);
    if (!search.text.isEmpty() && (search.inTitle || search.inContent)) {
        const QByteArray pattern = LikePattern::sjis(search.text, true);
        if (search.inTitle && search.inContent) {
            condition("(a.CONTENT like ? escape '!' or a.TITLE like ? escape '!')", pattern);
            values << pattern;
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

    FbQuery& q = dm.sqlWork2();
    q.setSql(sql);
    for (const QVariant& value : values)
        q.bind(value);
    LogDetail("strSql=" + q.logText());
    QList<TAcceptRow> rows;
    q.open();
    try {
        for (; !q.eof(); q.next()) {
            TAcceptRow row;
            row.ACT_NO = q.field("ACT_NO").asInt();
            row.ACT_DT = q.field("ACT_DT").asDateTime();
            row.TITLE = q.field("TITLE").asString();
            row.TYPE_NAME = q.field("TYPE_NAME").asString();
            row.RESULT_NAME = q.field("RESULT_NAME").asString();
            row.USERNM = q.field("USERNM").asString();
            row.CONTENT = q.field("CONTENT").asString();
            row.CUST_NO = q.field("CUST_NO").asInt();
            row.CUST_NAME = q.field("CUST_NAME").asString();
            row.CUST_TEL_NON = q.field("CUST_TEL_NON").asString();
            if (holdsText(search, row))
                rows << row;
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    // Newest first, put in order here: the engine would sort whole rows with the room of a
    // full title and content each, through temporary files for a long history.
    std::sort(rows.begin(), rows.end(), [](const TAcceptRow& a, const TAcceptRow& b) {
        return a.ACT_DT != b.ACT_DT ? a.ACT_DT > b.ACT_DT : a.ACT_NO > b.ACT_NO;
    });
    return rows;
}

} // namespace AcceptSearch

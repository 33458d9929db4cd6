/*
 * Builds each page of the board as one QString of HTML from small helpers and returns it as UTF-8
 * bytes. callEvent gives instead the JSON of one call for the event stream. Every value from the
 * database or the request goes through html() before it is placed in text or an attribute, while
 * the dates and numbers formatted here are inserted as they are. The board page marks its table
 * with the ISO day and, for today only, with data-live.
 */
#include "web_pages.h"

#include "dm_cmn_rows.h"
#include "dm_cmn_u.h"
#include "incoming_call.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString html(const QString& text)
{
    // toHtmlEscaped covers &, <, > and double quotes. The single quote is replaced too, so the
    // text cannot end an attribute quoted with single quotes either.
    return text.toHtmlEscaped().replace('\'', "&#39;");
}

QString head(const QString& title)
{
    return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           html(title) + "</title><link rel=\"stylesheet\" href=\"/board.css\"></head>";
}

QString topBar(const QString& userName)
{
    return "<header><h1><a href=\"/\">着信ボード</a></h1><div class=\"user\">" + html(userName) +
           "<form method=\"post\" action=\"/logout\"><button id=\"logout\" type=\"submit\">"
           "ログアウト</button></form></div></header>";
}

QString searchForm(const QString& query)
{
    return "<form class=\"search\" method=\"get\" action=\"/search\">"
           "<input type=\"search\" name=\"q\" id=\"q\" value=\"" +
           html(query) +
           "\" placeholder=\"電話帳を番号か名前で検索\" aria-label=\"電話帳の検索\">"
           "<button type=\"submit\">検索</button></form>";
}

QString dayForm(const QDate& day)
{
    const QString iso = day.toString(Qt::ISODate);
    // The previous and next links come from QDate::addDays, so the first of a month links back to
    // the last day of the month before, and year ends roll over the same way.
    return "<form class=\"day\" method=\"get\" action=\"/\"><a href=\"/?date=" +
           day.addDays(-1).toString(Qt::ISODate) +
           "\">前日</a><input type=\"date\" name=\"date\" id=\"date\" value=\"" + iso +
           "\" aria-label=\"日付\"><button type=\"submit\">表示</button><a href=\"/?date=" +
           day.addDays(1).toString(Qt::ISODate) + "\">翌日</a><a href=\"/\">今日</a></form>";
}

QString cell(const char* label, const QString& text, const char* cls)
{
    // label and cls are literals of this file and go in unescaped; only text is escaped.
    // data-label repeats the column heading in every cell.
    return QStringLiteral("<td class=\"%1\" data-label=\"%2\">").arg(cls, label) + html(text) +
           "</td>";
}

QString callLine(const TCallRow& call)
{
    // The line cell stays empty when PORT_NO holds no value. The number is trimmed of surrounding
    // spaces before it is escaped.
    return "<tr data-log=\"" + QString::number(call.LOG_NO) + "\">" +
           cell("時刻", call.DT_FROM.time().toString("HH:mm:ss"), "time") +
           cell("電話番号", call.TEL_NO.trimmed(), "number") + cell("名前", call.CALLER, "name") +
           cell("回線", call.PORT_NO ? QString::number(*call.PORT_NO) : QString(), "line") +
           cell("メモ", call.TEL_MEMO, "memo") + "</tr>";
}

QString weekday(const QDate& day)
{
    static const char* const names[] = {"月", "火", "水", "木", "金", "土", "日"};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so subtracting one gives the index: a
    // Wednesday (3) gives names[2].
    return QString::fromUtf8(names[day.dayOfWeek() - 1]);
}

} // namespace

namespace WebPages {

QByteArray loginPage(const QString& message)
{
    QString page = head("着信ボード ログイン") +
                   "<body class=\"login\"><main><h1>着信ボード</h1>"
                   "<form method=\"post\" action=\"/login\" id=\"loginForm\">"
                   "<label>ユーザID<input name=\"user\" id=\"user\" autocomplete=\"username\" "
                   "autocapitalize=\"none\" required></label>"
                   "<label>パスワード<input name=\"password\" id=\"password\" type=\"password\" "
                   "autocomplete=\"current-password\"></label>"
                   "<button type=\"submit\" id=\"login\">ログイン</button></form>";
    // An empty message, as on the first view, adds no error paragraph.
    if (!message.isEmpty())
        page += "<p class=\"error\" id=\"message\" role=\"alert\">" + html(message) + "</p>";
    page += "</main></body></html>";
    return page.toUtf8();
}

QByteArray boardPage(const Board& board)
{
    QString page = head("着信ボード") + "<body>" + topBar(board.userName) + "<main>" +
                   searchForm(QString()) + dayForm(board.day) + "<h2>" +
                   board.day.toString("yyyy年M月d日") + "（" + weekday(board.day) + "）の着信</h2>";
    // data-live is written only on today's board, and the live notice further down follows the
    // same flag.
    page += "<table id=\"calls\" data-date=\"" + board.day.toString(Qt::ISODate) + "\"" +
            (board.today ? " data-live=\"1\"" : "") +
            "><thead><tr><th>時刻</th><th>電話番号</th><th>名前</th><th>回線</th><th>メモ</th>"
            "</tr></thead><tbody>";
    for (const TCallRow& call : board.calls)
        page += callLine(call);
    // The no-calls notice is always written and is marked hidden only when there are rows.
    page += "</tbody></table><p class=\"empty\" id=\"noCalls\"" +
            QString(board.calls.isEmpty() ? "" : " hidden") + ">着信はありません。</p>";
    if (board.today)
        page += "<p class=\"live\" id=\"live\">接続中…</p>";
    page += "</main><script src=\"/board.js\"></script></body></html>";
    return page.toUtf8();
}

QByteArray searchPage(const QString& userName, const QString& query, const QList<TTels>& rows,
                      bool searched)
{
    QString page = head("電話帳の検索") + "<body>" + topBar(userName) + "<main>" +
                   searchForm(query) + "<h2>電話帳の検索</h2>";
    // searched tells a search without hits apart from a visit without a query, and only a search
    // without hits shows the not-found line.
    if (searched && rows.isEmpty())
        page += "<p class=\"empty\">見つかりませんでした。</p>";
    if (!rows.isEmpty()) {
        page += "<table id=\"tels\"><thead><tr><th>電話番号</th><th>名前</th><th>読み</th>"
                "</tr></thead><tbody>";
        for (const TTels& tels : rows)
            page += "<tr>" + cell("電話番号", tels.TEL_NO.trimmed(), "number") +
                    cell("名前", tels.CALLER, "name") + cell("読み", tels.READ_NAME, "reading") +
                    "</tr>";
        page += "</tbody></table>";
    }
    page += "<p><a href=\"/\">今日の着信へ</a></p></main></body></html>";
    return page.toUtf8();
}

QByteArray callEvent(const TRecordedCall& call)
{
    // The fields match the columns of a board row. memo is always empty here, and line is sent as
    // text like the table cell.
    const QJsonObject event{{"log", call.logNo},
                            {"date", call.at.date().toString(Qt::ISODate)},
                            {"time", call.at.time().toString("HH:mm:ss")},
                            {"number", call.telNo.trimmed()},
                            {"name", call.caller},
                            {"line", QString::number(call.portNo)},
                            {"memo", QString()}};
    // The compact format keeps the JSON on one line, because an event carries it in a single data:
    // line and a line break would split it.
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

} // namespace WebPages

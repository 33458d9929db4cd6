#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

struct TCallRow;
struct TRecordedCall;
struct TTels;

// The pages of the web call board as HTML (UTF-8). Every text that comes from the database
// or from the request is escaped; the pages carry no script or style of their own, only
// links to /board.js and /board.css, so the strict content policy holds.
namespace WebPages {

// `message`: why the last try was refused (empty on first view).
QByteArray loginPage(const QString& message);

struct Board
{
    QString userName;
    QDate day;
    bool today = false;
    QList<TCallRow> calls; // newest first
};
QByteArray boardPage(const Board& board);

QByteArray searchPage(const QString& userName, const QString& query, const QList<TTels>& rows,
                      bool searched);

// One call as the board's script receives it on the event stream (JSON, one line).
QByteArray callEvent(const TRecordedCall& call);

} // namespace WebPages

#include "fb_error_text.h"

#include <iterator>

namespace FbErrorText {

namespace {

struct Entry
{
    int code;
    const char* text;
};

// In order of precedence: the first entry whose code the status vector holds names the
// error (a status names the general error before the particular one, so the particular
// ones come first here).
constexpr Entry kEntries[] = {
    {335545107, // isc_already_opened: the file is held by an engine of another kind or folder
     "データベースファイルは、別に動いているFirebird(データベースサーバーや、別の設定で"
     "起動したプログラム)がすでに開いているため開けません。そちらを終了するか、サーバー経由で"
     "接続する設定にしてください。"},
    {335544472, // isc_login
     "データベースへのログインが拒否されました。"
     "データベースのユーザー名とパスワードの設定を確認してください。"},
    {335544721, // isc_network_error
     "データベースサーバーに接続できません。"
     "サーバー名、ネットワーク、データベースサーバー(Firebird)の起動を確認してください。"},
    {335544648, // isc_conn_lost
     "データベースサーバーとの接続が切れました。ネットワークとサーバーを確認してください。"},
    {335544741, // isc_lost_db_connection
     "データベースサーバーとの接続が切れました。ネットワークとサーバーを確認してください。"},
    {335544528, // isc_shutdown
     "データベースは停止(シャットダウン)しています。管理者に確認してください。"},
    {335544375, // isc_unavailable
     "データベースを利用できません。データベースサーバー(Firebird)の起動を確認してください。"},
    {335544734, // isc_io_open_err
     "データベースファイルが見つからないか、開けません。"
     "データベースの場所とファイルのアクセス権を確認してください。"},
    {335544733, // isc_io_create_err
     "データベースファイルを作成できません。フォルダーとアクセス権を確認してください。"},
    {335544737, // isc_io_write_err
     "データベースファイルに書き込めません。"
     "ディスクの空き容量とファイルのアクセス権を確認してください。"},
    {335544739, // isc_io_access_err
     "データベースファイルにアクセスできません。ファイルのアクセス権を確認してください。"},
    {335544323, // isc_bad_db_format
     "指定されたファイルはデータベースではないか、形式が正しくありません。"},
    {335544345, // isc_lock_conflict
     "他の端末が同じデータを更新しています。しばらくしてからもう一度実行してください。"},
    {335544336, // isc_deadlock
     "他の端末が同じデータを更新しています。しばらくしてからもう一度実行してください。"},
    {335544451, // isc_update_conflict
     "他の端末が同じデータを更新しています。しばらくしてからもう一度実行してください。"},
    {335544878, // isc_concurrent_transaction
     "他の端末が同じデータを更新しています。しばらくしてからもう一度実行してください。"},
    {335544510, // isc_lock_timeout
     "他の端末が同じデータを更新しています。しばらくしてからもう一度実行してください。"},
    {335544453, // isc_obj_in_use
     "データベースの対象が他の端末やプログラムで使用中のため変更できません。"
     "他の端末のringmateを終了してからもう一度実行してください。"},
    {335544914, // isc_string_truncation
     "入力された文字が項目の長さを超えているため保存できません。"},
    {335544665, // isc_unique_key_violation
     "同じキーのデータがすでに登録されているため保存できません。"},
    {335544349, // isc_no_dup
     "同じキーのデータがすでに登録されているため保存できません。"},
    {335544352, // isc_no_priv
     "データベースを操作する権限がありません。データベースのユーザーを確認してください。"},
    {335544344, // isc_io_error
     "データベースファイルの読み書きに失敗しました。"
     "ディスクとファイルのアクセス権を確認してください。"},
};

} // namespace

QString forCodes(const QList<int>& codes)
{
    for (const Entry& entry : kEntries) {
        if (codes.contains(entry.code))
            return QString::fromUtf8(entry.text);
    }
    return QStringLiteral("データベースの処理でエラーが発生しました。(エラー番号 %1)\r\n"
                          "詳しい内容はログファイルに記録しました。")
        .arg(codes.isEmpty() ? 0 : codes.constFirst());
}

} // namespace FbErrorText

#pragma once

#include "app_error.h"

#include <QString>

// What the logged-in user may do. A 一般 user answers calls, keeps customers, support records,
// memos and the phone book, prints and exports; what changes how the office works (settings,
// users, masters, deleting history, external programs, the lines) is for a 管理者. Without the
// login (LOGIN_AUTH off) nobody is identified and everything is open.
namespace Authority {

constexpr int kGeneral = 1;
constexpr int kAdministrator = 9999;

enum class Operation
{
    Settings,        // 環境設定, the backup folder among them
    Users,           // 担当者登録
    Masters,         // 対応区分 / 対応結果 / 顧客補足
    HistoryDeletion, // 履歴削除
    ExternalLinks,   // 外部接続
    PortSettings,    // 通信設定
};

// An operation refused to the logged-in user, or one that would lock the office out; the
// message says why. Windows show it as a warning and go on.
class Refused : public AppError
{
public:
    using AppError::AppError;
};

bool isAdministrator();
bool allows(Operation operation);
// The hint of a control the user may not use, and the text of a refused operation.
QString refusal(Operation operation);
// Throws Refused with refusal(operation) when the logged-in user may not do it.
void require(Operation operation);

} // namespace Authority

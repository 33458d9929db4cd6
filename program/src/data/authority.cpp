/*
 * Decides whether the logged-in user may carry out an administrative operation and words the
 * refusal; require logs the refusal and throws Refused when the answer is no.
 */
#include "authority.h"

#include "diag_log.h"
#include "dm_cmn_u.h"
#include "settings.h"

namespace Authority {

namespace {

QString operationName(Operation operation)
{
    switch (operation) {
    case Operation::Settings:
        return QStringLiteral("環境設定");
    case Operation::Users:
        return QStringLiteral("担当者登録");
    case Operation::Masters:
        return QStringLiteral("マスタ登録");
    case Operation::HistoryDeletion:
        return QStringLiteral("履歴削除");
    case Operation::ExternalLinks:
        return QStringLiteral("外部接続の登録");
    case Operation::PortSettings:
        return QStringLiteral("通信設定");
    }
    // Reached only for a value outside the enum, which gives an empty name in the message.
    return QString();
}

} // namespace

bool isAdministrator()
{
    // With the login switched off everyone counts as administrator; otherwise only an AUTH equal
    // to kAdministrator does.
    return !gSettings().loginAuth || gLoginUser().AUTH == kAdministrator;
}

bool allows(Operation)
{
    // The operation makes no difference: each one needs an administrator.
    return isAdministrator();
}

QString refusal(Operation operation)
{
    return QStringLiteral("%1は管理者だけが行えます。管理者のユーザでログインしてください。")
        .arg(operationName(operation));
}

void require(Operation operation)
{
    if (allows(operation))
        return;
    LogError("Authority refused " + operationName(operation) + " to " + gLoginUser().USERID);
    throw Refused(refusal(operation));
}

} // namespace Authority

// Users: the login check and the user name lookup.
#include "dm_cmn_u.h"

#include "clock.h"
#include "diag_log.h"
#include "fb_client.h"
#include "password_hash.h"

bool TdmCmn::CheckUserLogin(const QString& userId, const QString& password, TUser& user)
{
    LogDetail("TdmCmn.CheckUserLogin UserId=" + userId);
    const QDate today = Clock::now().date();
    FbQuery& q = *m_fnc;
    q.setSql("select * from USER_M where USERID = ? and DEL_DT  is null and (FROMDT is null or "
             "FROMDT <= ? ) and (TODT is null or TODT > ? )");
    q.bind(userId).bind(today).bind(today);
    q.open();
    TUser found;
    QString stored;
    const bool exists = !q.eof();
    if (exists) {
        found.USERID = q.field("USERID").asString();
        found.USERNM = q.field("USERNM").asString();
        found.AUTH = q.field("AUTH").asInt();
        stored = q.field("PASSWD").asString();
    }
    q.close();

    if (!exists || !PasswordHash::verify(stored, password)) {
        user = TUser();
        return false;
    }
    if (!PasswordHash::isHash(stored)) {
        LogDetail("TdmCmn.CheckUserLogin password stored as a hash for " + found.USERID);
        q.setSql("update USER_M set PASSWD = ? where USERID = ?");
        q.bindSecret(PasswordHash::make(password)).bind(found.USERID);
        execLogged(q);
    }
    found.PASSWD = password;
    user = found;
    return true;
}

QString TdmCmn::GetUserName(const QString& userId)
{
    LogDetail("TdmCmn.GetUserName UserId=" + userId);
    const QString none = QStringLiteral("該当者なし");
    if (userId.trimmed().isEmpty())
        return none;
    FbQuery& q = *m_fnc;
    q.setSql("select USERNM from USER_M where USERID = ?");
    q.bind(userId);
    q.open();
    const QString name = q.eof() ? none : q.field("USERNM").asString();
    q.close();
    return name;
}

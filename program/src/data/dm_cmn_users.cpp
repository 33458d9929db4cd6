// Users: the login check and the user name lookup.
#include "dm_cmn_u.h"

#include "clock.h"
#include "diag_log.h"
#include "fb_client.h"
#include "password_hash.h"

// Replaces a password kept in the clear by its hash. The login has already been verified, so a
// failure here (a column too narrow in a database the upgrade has not seen) is logged and the
// user still logs in; the rewrite is tried again at the next login.
void TdmCmn::storeHash(const QString& userId, const QString& password)
{
    LogDetail("TdmCmn.CheckUserLogin password stored as a hash for " + userId);
    FbQuery& q = *m_fnc;
    q.setSql("update USER_M set PASSWD = ? where USERID = ?");
    q.bindSecret(PasswordHash::make(password)).bind(userId);
    try {
        execLogged(q);
    } catch (const FbError& e) {
        LogError("TdmCmn.CheckUserLogin password hash not stored: " + e.message());
    }
}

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
    if (!PasswordHash::isHash(stored))
        storeHash(found.USERID, password);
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

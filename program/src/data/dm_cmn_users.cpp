// Users: the login check and the user name lookup.
#include "dm_cmn_u.h"

#include "authority.h"
#include "clock.h"
#include "diag_log.h"
#include "fb_client.h"
#include "like_pattern.h"
#include "password_hash.h"

// Replaces a password kept in the clear by its hash. The login has already been verified, so a
// failure here (a column too narrow in a database the upgrade has not seen) is logged and the
// user still logs in; the rewrite is tried again at the next login.
void TdmCmn::storeHash(const QString& userId, const QString& password)
{
    // Runs only after CheckUserLogin has closed its query, since it reuses the same query object.
    // setSql closes any earlier run of that object and drops its bound values, so the two values
    // below must follow the placeholders in order: the hash first, then the user id.
    LogDetail("TdmCmn.CheckUserLogin password stored as a hash for " + userId);
    FbQuery& q = *m_fnc;
    q.setSql("update USER_M set PASSWD = ? where USERID = ?");
    // bindSecret keeps the hash out of logText, which shows that value as ***.
    q.bindSecret(PasswordHash::make(password)).bind(userId);
    try {
        execLogged(q);
    } catch (const FbError& e) {
        LogError("TdmCmn.CheckUserLogin password hash not stored: " + e.message());
    }
}

// Looks the user up only among rows that are not deleted and are valid today, then accepts the
// login when PasswordHash::verify matches the stored password. An unknown id, a deleted or expired
// user and a wrong password all give the same answer: false, with user reset to an empty TUser. On
// success a password still stored in the clear is rewritten as a hash.
bool TdmCmn::CheckUserLogin(const QString& userId, const QString& password, TUser& user)
{
    LogDetail("TdmCmn.CheckUserLogin UserId=" + userId);
    const QDate today = Clock::now().date();
    FbQuery& q = *m_fnc;
    // The same rule as kValidToday, written out: with today bound twice, a user whose FROMDT is
    // today is found, and one whose TODT is today is not.
    q.setSql("select * from USER_M where USERID = ? and DEL_DT  is null and (FROMDT is null or "
             "FROMDT <= ? ) and (TODT is null or TODT > ? )");
    q.bind(userId).bind(today).bind(today);
    q.open();
    TUser found;
    QString stored;
    const bool exists = !q.eof();
    // The fields are copied out before close, because FbQuery::close clears the current row and
    // field() would then give nulls.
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
    // Only a stored value that is not yet a hash is rewritten. The query is already closed here,
    // as storeHash needs.
    if (!PasswordHash::isHash(stored))
        storeHash(found.USERID, password);
    // The caller gets the password as typed, not the stored value.
    found.PASSWD = password;
    user = found;
    return true;
}

// Returns the fixed not-found text both for a blank id and for an id with no row. A blank id is
// one that is empty or only spaces. The lookup does not look at DEL_DT or the validity dates, so a
// deleted user's name is still found.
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

namespace {

// An invalid QDateTime, such as a date left empty, becomes a null QVariant, which the query sends
// as SQL null.
QVariant nullableTime(const QDateTime& time)
{
    return time.isValid() ? QVariant(time) : QVariant();
}

} // namespace

// Lists users in LISTID order and leaves out deleted ones unless withDeleted is set. Null FROMDT,
// TODT and DEL_DT come back as invalid QDateTime values, which validOn reads as no bound.
QList<TUserRow> TdmCmn::GetUsers(bool withDeleted)
{
    FbQuery& q = *m_fnc;
    // The optional where clause has no placeholder, so nothing is bound in either case.
    q.setSql(
        QStringLiteral("select USERID, USERNM, AUTH, LISTID, FROMDT, TODT, DEL_DT from USER_M ") +
        (withDeleted ? QString() : QStringLiteral("where DEL_DT is null ")) +
        QStringLiteral("order by LISTID"));
    LogDetail("MakeMainGrid SQL=" + q.logText());
    q.open();
    QList<TUserRow> rows;
    for (; !q.eof(); q.next()) {
        TUserRow row;
        row.USERID = q.field("USERID").asString();
        row.USERNM = q.field("USERNM").asString();
        row.AUTH = q.field("AUTH").asInt();
        row.LISTID = q.field("LISTID").asString();
        row.FROMDT = q.field("FROMDT").asDateTime();
        row.TODT = q.field("TODT").asDateTime();
        row.DEL_DT = q.field("DEL_DT").asDateTime();
        rows << row;
    }
    q.close();
    return rows;
}

namespace {

// Valid today: not deleted, started, not yet ended (TODT is the first day it no longer holds).
const char kValidToday[] = "DEL_DT is null and (FROMDT is null or FROMDT <= ?) and "
                           "(TODT is null or TODT > ?)";

// Checks the rule of kValidToday in code, on dates only. A row whose FROMDT is today passes, and
// one whose TODT is today fails. An invalid (null) bound counts as open. DEL_DT is not looked at.
bool validOn(const TUserRow& user, const QDate& day)
{
    return (!user.FROMDT.isValid() || user.FROMDT.date() <= day) &&
           (!user.TODT.isValid() || user.TODT.date() > day);
}

} // namespace

// Judges the row as stored, not a row about to be saved. The values follow the placeholders: the
// id, the administrator authority, then today twice, for FROMDT and for TODT.
bool TdmCmn::isValidAdministrator(const QString& userId)
{
    const QDate today = Clock::now().date();
    FbQuery& q = *m_fnc;
    q.setSql(QStringLiteral("select count(*) from USER_M where USERID = ? and AUTH = ? and ") +
             QLatin1String(kValidToday));
    q.bind(userId).bind(Authority::kAdministrator).bind(today).bind(today);
    q.open();
    const bool valid = !q.eof() && q.field(0).asInt() > 0;
    q.close();
    return valid;
}

// Counts valid administrators other than userId. With an empty userId, both the USERID clause and
// its value are left out, so every valid administrator is counted; ValidAdministrators relies on
// this. The binding below tests the same condition as the SQL, which keeps the values in step with
// the placeholders.
int TdmCmn::otherValidAdministrators(const QString& userId)
{
    const QDate today = Clock::now().date();
    FbQuery& q = *m_fnc;
    q.setSql(QStringLiteral("select count(*) from USER_M where ") +
             (userId.isEmpty() ? QString() : QStringLiteral("USERID <> ? and ")) +
             QStringLiteral("AUTH = ? and ") + QLatin1String(kValidToday));
    if (!userId.isEmpty())
        q.bind(userId);
    q.bind(Authority::kAdministrator).bind(today).bind(today);
    q.open();
    const int count = q.eof() ? 0 : q.field(0).asInt();
    q.close();
    return count;
}

// Nobody takes away his own login or authority, and the office always keeps one
// administrator who can log in.
void TdmCmn::refuseLockOut(const TUserRow& user)
{
    // Whether the row as it will be saved still makes an administrator who can log in today.
    const bool staysValidAdministrator =
        user.AUTH == Authority::kAdministrator && validOn(user, Clock::now().date());
    const TUser& me = gLoginUser();
    // Applies only when someone is logged in and saves his own row. The save is refused when the
    // new row is not valid today, or when its AUTH is smaller than his present AUTH.
    if (!me.USERID.isEmpty() && user.USERID == me.USERID &&
        (!validOn(user, Clock::now().date()) || user.AUTH < me.AUTH))
        throw Authority::Refused(
            QStringLiteral("ログイン中のユーザ自身の権限を下げることや、無効にすることは"
                           "できません。"));
    // Compares the new row with the stored one. Example: the only administrator, A, is saved with
    // another AUTH. Then staysValidAdministrator is false, isValidAdministrator(A) is true and
    // there are no others, so the save is refused. A row that stays a valid administrator passes,
    // and so does one that was not a valid administrator before.
    if (!staysValidAdministrator && isValidAdministrator(user.USERID) &&
        otherValidAdministrators(user.USERID) == 0)
        throw Authority::Refused(
            QStringLiteral("有効な管理者がいなくなるため変更できません。先に別のユーザを"
                           "管理者として登録してください。"));
}

// The right is checked first, then the date range, then, for an update, the lock-out rules. All of
// these come before setSql, because refuseLockOut runs its own queries on the same query object.
// An insert always stores a hash of the given password, even an empty one. An update changes the
// password only when one is given.
void TdmCmn::SaveUser(const TUserRow& user, const QString& password, bool insert)
{
    LogDetail("TdmCmn.SaveUser UserId=" + user.USERID);
    Authority::require(Authority::Operation::Users);
    // Compared by date: a TODT on the same day as FROMDT is refused, since such a user would be
    // valid on no day.
    if (user.FROMDT.isValid() && user.TODT.isValid() && user.TODT.date() <= user.FROMDT.date())
        throw Authority::Refused(QStringLiteral("無効日は有効日より後の日付にしてください。"));
    if (!insert)
        refuseLockOut(user);
    FbQuery& q = *m_fnc;
    const QDateTime now = Clock::now();
    if (insert) {
        q.setSql("insert into USER_M (USERID, USERNM, PASSWD, AUTH, LISTID, FROMDT, TODT, UPDT) "
                 "values (?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(user.USERID).bind(user.USERNM).bindSecret(PasswordHash::make(password));
        q.bind(user.AUTH).bind(user.LISTID).bind(nullableTime(user.FROMDT));
        q.bind(nullableTime(user.TODT)).bind(now);
    } else {
        const bool newPassword = !password.isEmpty();
        // DEL_DT is set to null here, so saving a deleted user brings him back.
        q.setSql(QStringLiteral("update USER_M set USERNM = ?, ") +
                 (newPassword ? QStringLiteral("PASSWD = ?, ") : QString()) +
                 QStringLiteral("AUTH = ?, LISTID = ?, FROMDT = ?, TODT = ?, DEL_DT = null, "
                                "UPDT = ? where USERID = ?"));
        q.bind(user.USERNM);
        if (newPassword)
            q.bindSecret(PasswordHash::make(password));
        q.bind(user.AUTH).bind(user.LISTID).bind(nullableTime(user.FROMDT));
        // The values follow the placeholders. The password's slot is there only when the PASSWD
        // clause is in the SQL.
        q.bind(nullableTime(user.TODT)).bind(now).bind(user.USERID);
    }
    execLogged(q);
}

// Marks the user deleted by setting DEL_DT to the current time; the row itself stays. This is
// refused for the logged-in user and for the last valid administrator.
void TdmCmn::DeleteUser(const QString& userId)
{
    LogDetail("TdmCmn.DeleteUser UserId=" + userId);
    Authority::require(Authority::Operation::Users);
    if (!gLoginUser().USERID.isEmpty() && userId == gLoginUser().USERID)
        throw Authority::Refused(QStringLiteral("ログイン中のユーザ自身は削除できません。"));
    if (isValidAdministrator(userId) && otherValidAdministrators(userId) == 0)
        throw Authority::Refused(
            QStringLiteral("有効な管理者がいなくなるため削除できません。先に別のユーザを"
                           "管理者として登録してください。"));
    FbQuery& q = *m_fnc;
    q.setSql("update USER_M set DEL_DT = ? where USERID = ?");
    q.bind(Clock::now()).bind(userId);
    execLogged(q);
}

int TdmCmn::ValidAdministrators()
{
    return otherValidAdministrators(QString());
}

// Lists the valid administrators, in LISTID order, whose stored password PasswordHash::verify
// accepts for an empty password.
QStringList TdmCmn::AdministratorsWithoutPassword()
{
    const QDate today = Clock::now().date();
    FbQuery& q = *m_fnc;
    q.setSql(QStringLiteral("select USERID, PASSWD from USER_M where AUTH = ? and ") +
             QLatin1String(kValidToday) + QStringLiteral(" order by LISTID"));
    q.bind(Authority::kAdministrator).bind(today).bind(today);
    q.open();
    QStringList users;
    for (; !q.eof(); q.next()) {
        const QString stored = q.field("PASSWD").asString();
        if (PasswordHash::verify(stored, QString()))
            users << q.field("USERID").asString();
    }
    q.close();
    return users;
}

// Makes userId an administrator with the given password, whatever his row held before. The update
// clears FROMDT, TODT and DEL_DT. When it changes no row, the user does not exist, so he is
// inserted with his id also used as his name.
void TdmCmn::RecoverAdministrator(const QString& userId, const QString& password)
{
    // Always in the error log: who was made administrator again, and when.
    LogError("TdmCmn.RecoverAdministrator UserId=" + userId);
    FbQuery& q = *m_fnc;
    q.setSql("update USER_M set PASSWD = ?, AUTH = ?, FROMDT = null, TODT = null, "
             "DEL_DT = null, UPDT = ? where USERID = ?");
    q.bindSecret(PasswordHash::make(password)).bind(Authority::kAdministrator);
    q.bind(Clock::now()).bind(userId);
    if (execLogged(q) > 0)
        return;
    // setSql dropped the update's values, so the insert's values are bound afresh in the order of
    // its placeholders.
    q.setSql("insert into USER_M (USERID, USERNM, PASSWD, AUTH, UPDT) values (?, ?, ?, ?, ?)");
    q.bind(userId).bind(userId).bindSecret(PasswordHash::make(password));
    q.bind(Authority::kAdministrator).bind(Clock::now());
    execLogged(q);
}

// Lists users that are not deleted and whose name holds nameFragment, in LISTID order. The like
// clause narrows the rows in the database. Each row is then checked again with
// LikePattern::holdsWhole, and FROMDT and TODT are tested against the current date and time. An
// empty fragment adds no like clause and binds nothing.
QList<TUserName> TdmCmn::SearchUsers(const QString& nameFragment)
{
    LogDetail("TfrmSearchUser.MakeMainList begin");
    FbQuery& q = *m_fnc;
    q.setSql(
        QStringLiteral("select USERID, USERNM, FROMDT, TODT from USER_M  where DEL_DT is "
                       "null ") +
        (nameFragment.isEmpty() ? QString() : QStringLiteral("and USERNM like ? escape '!' ")) +
        QStringLiteral(" order by LISTID"));
    if (!nameFragment.isEmpty())
        q.bind(LikePattern::sjis(nameFragment, true));
    LogDetail("strSql=" + q.logText());
    q.open();
    const QDateTime now = Clock::now();
    QList<TUserName> users;
    for (; !q.eof(); q.next()) {
        const QDateTime from = q.field("FROMDT").asDateTime();
        const QDateTime to = q.field("TODT").asDateTime();
        const QString name = q.field("USERNM").asString();
        // Validity is judged to the moment here, not to the day. A FROMDT later than now, or a
        // TODT already reached, drops the row.
        if ((from.isValid() && from > now) || (to.isValid() && to <= now) ||
            !LikePattern::holdsWhole(name, nameFragment, true))
            continue;
        users << TUserName{q.field("USERID").asString(), name};
    }
    q.close();
    return users;
}

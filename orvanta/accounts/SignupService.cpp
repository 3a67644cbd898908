/*
 * Holds the data side of sign-up. Request::missingText turns the missing values into one sentence,
 * and complete() is true only when that sentence is empty. insert stores an account in a single
 * statement that also checks the name is free. signUp draws a code, stores the account as
 * unverified and then mails the code, turning only MailError into Result::mailError.
 * addVerifiedUser stores an account with no code that is already active.
 */
#include "SignupService.h"
#include "Mailer.h"
#include "NotificationAccount.h"
#include "PasswordGenerator.h"
#include "PasswordHash.h"

#include "data/DataCon.h"
#include "data/Errors.h"

#include <QStringList>

namespace orv {

// Position is not checked. If first name and e-mail address are missing but an office is set, the
// text is "Please enter your first name and e-mail address." Three missing values give "first
// name, last name and password". A request missing only the office gives "Please choose your
// office."
QString SignupService::Request::missingText() const {
    QStringList missing;
    const auto need = [&missing](const QString& value, const char* what) {
        if (value.isEmpty())
            missing << QString::fromLatin1(what);
    };
    need(firstName, "first name");
    need(lastName, "last name");
    need(username, "user name");
    need(password, "password");
    need(email, "e-mail address");
    QString fields;
    if (missing.size() == 1)
        fields = missing.front();
    else if (missing.size() > 1)
        fields = QStringList(missing.mid(0, missing.size() - 1)).join(QStringLiteral(", ")) +
                 QStringLiteral(" and ") + missing.back();
    // The office sentence is added to the field list, or stands alone when no field is missing.
    const bool office = officeId.has_value();
    if (fields.isEmpty())
        return office ? QString() : QStringLiteral("Please choose your office.");
    return office ? QStringLiteral("Please enter your %1.").arg(fields)
                  : QStringLiteral("Please enter your %1, and choose your office.").arg(fields);
}

SignupService::SignupService(DataCon& db) : m_db(db) {}

// Names come back in capitals from the query and are sorted by those capitals.
std::vector<SignupService::Office> SignupService::offices() {
    const QueryResult r = m_db.query(
        QStringLiteral("Select officeid, upper(off_name) as off_name from offices Order by off_name"));
    std::vector<Office> out;
    out.reserve(static_cast<size_t>(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i)
        out.push_back({r.toInt(i, QStringLiteral("officeid")), r.text(i, QStringLiteral("off_name"))});
    return out;
}

// Both sides are lower-cased, so "Ana" and "ana" count as the same name.
bool SignupService::usernameTaken(const QString& username) {
    return !m_db.query(
                    QStringLiteral("Select end_userid from end_user where lower(usernames) = lower(:name)"),
                    SqlParams().bind(QStringLiteral("name"), username))
                .empty();
}

// For the user "ana" and the code "1234", the body is "This is your activation code for <ana>
// account : [ 1234 ]".
QString SignupService::activationBody(const QString& username, const QString& code) {
    return QStringLiteral("This is your activation code for <") + username +
           QStringLiteral("> account : [ ") + code + QStringLiteral(" ]");
}

// The NOT EXISTS check and the insert are one statement, so a name taken after usernameTaken was
// asked is still caught. In that case no row is inserted and RETURNING comes back empty. officeId
// is dereferenced, so both callers check complete() first. A null code binds as SQL NULL, and the
// password is hashed before it is bound.
int SignupService::insert(const Request& request, const QString& code, bool verified) {
    const QueryResult r = m_db.query(
        QStringLiteral(
            "INSERT INTO end_user(end_fname,end_lname,usernames,passwords,designation,officeid,email_address,"
            "email_code,activate_status) "
            "SELECT :first::text, :last::text, :username::text, :password::text, :position::text, "
            ":office::integer, "
            ":email::text, :code::text, :verified::integer "
            "WHERE NOT EXISTS (SELECT 1 FROM end_user WHERE lower(usernames) = lower(:username)) "
            "RETURNING end_userid"),
        SqlParams()
            .bind(QStringLiteral("first"), request.firstName)
            .bind(QStringLiteral("last"), request.lastName)
            .bind(QStringLiteral("username"), request.username)
            .bind(QStringLiteral("password"), PasswordHash::hash(request.password))
            .bind(QStringLiteral("position"), request.position)
            .bind(QStringLiteral("office"), *request.officeId)
            .bind(QStringLiteral("email"), request.email)
            .bind(QStringLiteral("code"), code.isNull() ? QVariant() : QVariant(code))
            .bind(QStringLiteral("verified"), verified ? 1 : 0));
    if (r.empty())
        throw UserError(QStringLiteral("The user name \"%1\" is already taken. Please choose another one.")
                            .arg(request.username));
    return r.toInt(0, QStringLiteral("end_userid"));
}

SignupService::Result SignupService::signUp(const Request& request, Mailer& mailer) {
    Result result;
    // The code is drawn before the check, so an incomplete request returns created false with a
    // code set but nothing stored.
    result.code = PasswordGenerator::RandomCode();
    if (!request.complete())
        return result;
    // A UserError for a taken name passes on to the caller, because only MailError is caught
    // below.
    result.userId = insert(request, result.code, false);
    result.created = true;
    // From here the account already exists; a MailError only fills in mailError.
    try {
        const MailAccount account = NotificationAccount::read(m_db);
        mailer.send(account, {request.email, mailSubject(), activationBody(request.username, result.code)});
    } catch (const MailError& e) {
        result.mailError = e.text();
    }
    return result;
}

// The code argument is a null QString, so email_code is stored as NULL and activate_status as 1.
int SignupService::addVerifiedUser(const Request& request) {
    if (!request.complete())
        throw UserError(QStringLiteral("First name, last name, user name, password, office and e-mail "
                                       "address are all needed."));
    return insert(request, QString(), true);
}

} // namespace orv

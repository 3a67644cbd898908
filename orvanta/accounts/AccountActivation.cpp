/*
 * Works on end_user rows through DataCon. activate sets activate_status to 1 when the user name,
 * address and stored email_code all match. resend draws a fresh code, mails it and then stores it.
 */
#include "AccountActivation.h"
#include "Mailer.h"
#include "NotificationAccount.h"
#include "PasswordGenerator.h"
#include "SignupService.h"

#include "data/DataCon.h"

namespace orv {

bool AccountActivation::activate(const QString& usernm, const QString& emails, const QString& code) {
    const QueryResult r =
        m_db.query(QStringLiteral("SELECT email_code,end_userid FROM end_user WHERE usernames = :username "
                                  "and lower(email_address) = lower(:email) and email_code = :code"),
                   SqlParams()
                       .bind(QStringLiteral("username"), usernm)
                       .bind(QStringLiteral("email"), emails)
                       .bind(QStringLiteral("code"), code));
    if (r.empty())
        return false;
    // Only the first matching row's end_userid is updated.
    m_db.execute(QStringLiteral("Update end_user set activate_status = 1 where end_userid = :id"),
                 SqlParams().bind(QStringLiteral("id"), r.text(0, QStringLiteral("end_userid"))));
    return true;
}

AccountActivation::ResendOutcome AccountActivation::resend(const QString& usernm, const QString& emails,
                                                           Mailer& mailer) {
    // When several accounts share the name and address, the one with the lowest end_userid is
    // used. coalesce makes an unset activate_status count as unverified.
    const QueryResult r = m_db.query(
        QStringLiteral("SELECT end_userid, email_address, coalesce(activate_status, 0) AS activated FROM "
                       "end_user WHERE usernames = :username and lower(email_address) = lower(:email) "
                       "ORDER BY end_userid LIMIT 1"),
        SqlParams().bind(QStringLiteral("username"), usernm).bind(QStringLiteral("email"), emails));
    if (r.empty())
        return ResendOutcome::NoAccount;
    if (r.toInt(0, QStringLiteral("activated")) == 1)
        return ResendOutcome::AlreadyVerified;
    const QString code = PasswordGenerator::RandomCode();
    mailer.send(NotificationAccount::read(m_db),
                {r.text(0, QStringLiteral("email_address")), SignupService::mailSubject(),
                 SignupService::activationBody(usernm, code)});
    // This runs only after send has returned, so a send that throws leaves the stored code
    // unchanged.
    m_db.execute(QStringLiteral("UPDATE end_user SET email_code = :code WHERE end_userid = :id"),
                 SqlParams()
                     .bind(QStringLiteral("code"), code)
                     .bind(QStringLiteral("id"), r.toInt(0, QStringLiteral("end_userid"))));
    return ResendOutcome::Sent;
}

} // namespace orv

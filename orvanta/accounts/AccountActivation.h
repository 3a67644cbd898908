#pragma once

#include <QString>

namespace orv {

class DataCon;
class Mailer;

// Checks a typed verification code against the account's and marks the
// account verified. The code is compared as text ("00042" is not "42"), the
// e-mail address without letter case.
class AccountActivation {
public:
    explicit AccountActivation(DataCon& db) : m_db(db) {}
    bool activate(const QString& usernm, const QString& emails, const QString& code);

    enum class ResendOutcome {
        Sent,            // a new code went out and replaced the old one
        NoAccount,       // no account of that user name and address
        AlreadyVerified, // nothing to send
    };
    // Draws a new verification code and mails it to the account's address;
    // the new code replaces the stored one only once the mail server has
    // accepted the message, so a failed mail leaves the earlier code valid.
    // Throws MailError when the mail cannot be sent.
    ResendOutcome resend(const QString& usernm, const QString& emails, Mailer& mailer);

private:
    DataCon& m_db;
};

} // namespace orv

#pragma once
// The login server ("I1" login, "L1" keep-alive, "E1" logout, framed STX ... ETX) and the
// balancer ("B4" query in plain text), with the user table they check against.

#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

namespace qv::ts {

struct User {
    QString id;
    QString password;
};

// users.txt: one "id password" per line; blank lines and lines starting with '#' are skipped.
class UserTable {
public:
    // Loads the file; when it does not exist, creates it (mode 0600) with one demo user whose
    // password is random. Returns false with *error on failure.
    bool loadOrCreate(const QString& path, QString* error);
    const std::vector<User>& users() const { return users_; }
    // The 16-character login text of a user: "id:password" when the id does not start with a
    // digit, else id followed by password; blank padded.
    static QByteArray loginText(const User& u);
    const User* match(const QByteArray& loginText16) const;

private:
    std::vector<User> users_;
};

struct LoginMessage {
    QString kind;         // "I1", "L1", "E1" or "B4"
    QByteArray loginText; // 16 bytes
    char loginKind = 0;
    QString programNo; // I1
    QString receptNo;
    QString lastAddress; // B4
    QByteArray b4Fields; // B4: everything after "B4" and its 8 blanks
};

// Splits one complete message off the front of buf. Returns nullopt while more bytes are needed;
// *consumed is set to the bytes the message used (also for a malformed one, then kind is empty).
std::optional<LoginMessage> takeLoginMessage(QByteArray& buf, bool quietSinceLastRead, QByteArray* raw);

class LoginService {
public:
    explicit LoginService(const UserTable& users, int firstReceptNo) : users_(users), next_(firstReceptNo) {}

    // The answer bytes of one message (empty for "E1").
    QByteArray answer(const LoginMessage& m);
    // Splits a B4 query's fields as the clients join them: the login text (padded to 16 by the
    // login library, unpadded by the companions), the 6-digit reception number and the last
    // address at the end. The split whose login or reception number is known wins; otherwise
    // the padded form's.
    void resolveB4(LoginMessage& m) const;

    void setLiveInterval(int s) { liveInterval_ = s; }
    void setBalancerInterval(int s) { balancerInterval_ = s; }
    void setDataAddress(const QString& a) { dataAddress_ = a; }
    void setAddressChangeBlock(const QString& b) { ipChange_ = b; }
    void setNotice(int number, const QString& text)
    {
        noticeNo_ = number;
        notice_ = text;
    }
    bool hasSession(const QString& receptNo) const { return sessions_.count(receptNo) > 0; }

private:
    const UserTable& users_;
    int next_;
    int liveInterval_ = 40;
    int balancerInterval_ = 4;
    QString dataAddress_ = QStringLiteral("127.0.0.1");
    QString ipChange_;
    int noticeNo_ = 0;
    QString notice_;
    // A session belongs to the program that logged in; programs handed its reception number
    // (the companions, login kind '2') share it, and their logout ends only their own use.
    struct Session {
        QString userId;
        char loginKind = 0; // of the login that made it
    };
    std::map<QString, Session> sessions_; // reception number -> session
};

} // namespace qv::ts

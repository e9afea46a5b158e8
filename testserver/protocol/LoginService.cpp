/*
 * Checks logins against a user file and answers the login and balancer messages. Bytes from a
 * connection go through takeLoginMessage, which cuts one message off the buffer; a B4 query can
 * then go through resolveB4, which finds its field borders; answer() builds the reply. An I1 login
 * creates a session under a new reception number, which later L1, E1 and B4 messages refer to.
 * LoginService holds the user table by reference, so the table must outlive it.
 */
#include "testserver/protocol/LoginService.h"

#include "platform/files/CheckedWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRandomGenerator>
#include <QTextStream>

namespace qv::ts {

namespace {
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
} // namespace

// Emptied first, so a failed load leaves no users rather than the former ones. A newly created
// file is then read back like any other, and so the demo user enters the table through the same
// parsing.
bool UserTable::loadOrCreate(const QString& path, QString* error)
{
    users_.clear();
    QFile f(path);
    if (!f.exists()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Leaves out i, l, o, I, O, 0 and 1, which are easily mistaken for one another.
        static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        QString pw;
        auto* rng = QRandomGenerator::system();
        // Ten characters keep the login text whole: "demo", the colon and the password make 15 of
        // the 16 bytes. The -1 keeps the array's closing NUL out of the draw.
        for (int i = 0; i < 10; ++i)
            pw += QLatin1Char(alphabet[rng->bounded(int(sizeof(alphabet) - 1))]);
        const QByteArray text =
            "# qvtestserver users: one \"id password\" per line (login text at most 16 characters)\n" +
            QStringLiteral("demo %1\n").arg(pw).toLatin1();
        if (const WriteResult w = writeFileChecked(path, text, WriteOptions{.mode = 0600}); !w) {
            if (error)
                *error = w.message;
            return false;
        }
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A line without exactly two words is skipped silently, so neither an id nor a password
        // can contain a blank.
        if (parts.size() != 2)
            continue;
        users_.push_back({parts[0], parts[1]});
    }
    return true;
}

// User "demo" with password "abc" gives "demo:abc" and 8 blanks; id "1234" gives "1234abc" and 9
// blanks. Longer texts are cut to 16 bytes.
QByteArray UserTable::loginText(const User& u)
{
    QByteArray t = u.id.toLatin1();
    if (!u.id.isEmpty() && !u.id.at(0).isDigit())
        t += ':';
    t += u.password.toLatin1();
    return t.left(16).leftJustified(16, ' ');
}

// Pads the given text before comparing, so the unpadded logins that resolveB4 tries match too. The
// returned pointer goes into users_ and is valid until the table is loaded again.
const User* UserTable::match(const QByteArray& text) const
{
    for (const User& u : users_)
        if (loginText(u) == text.leftJustified(16, ' '))
            return &u;
    return nullptr;
}

// Used bytes are removed from buf and copied to *raw when raw is given. A message with an empty
// kind was consumed but malformed; nullopt means that buf was left as it is. quiet says that the
// client has paused, which is the only end mark for messages without ETX.
std::optional<LoginMessage> takeLoginMessage(QByteArray& buf, bool quiet, QByteArray* raw)
{
    if (buf.isEmpty())
        return std::nullopt;
    LoginMessage m;
    if (buf.at(0) == STX) {
        int end = buf.indexOf(ETX);
        if (end < 0)
            return std::nullopt;
        QByteArray msg = buf.left(end + 1);
        buf.remove(0, end + 1);
        if (raw)
            *raw = msg;
        // Without STX and ETX the body holds the kind at 0, the login kind at 2 and the login text
        // at 3 to 18. I1 adds the program number at 19 and the reception number at 22, 28 bytes in
        // all; L1 and E1 take the rest from 19 as the reception number.
        QByteArray body = msg.mid(1, msg.size() - 2);
        QByteArray kind = body.left(2);
        if ((kind == "I1" && body.size() == 2 + 1 + 16 + 3 + 6) ||
            ((kind == "L1" || kind == "E1") && body.size() >= 2 + 1 + 16)) {
            m.kind = QString::fromLatin1(kind);
            m.loginKind = body.at(2);
            m.loginText = body.mid(3, 16);
            if (kind == "I1") {
                m.programNo = QString::fromLatin1(body.mid(19, 3));
                m.receptNo = QString::fromLatin1(body.mid(22, 6));
            } else {
                m.receptNo = QString::fromLatin1(body.mid(19));
            }
        }
        return m;
    }
    if (buf.startsWith("B4")) {
        // No terminator: the query is complete once the client has paused.
        if (!quiet || buf.size() < 16)
            return std::nullopt;
        QByteArray msg = buf;
        buf.clear();
        if (raw)
            *raw = msg;
        m.kind = QStringLiteral("B4");
        // Fixed offsets of the padded form: 10 bytes of head, 16 of login, 6 of reception number,
        // then the address. resolveB4 replaces these values if another split fits better.
        m.loginText = msg.mid(10, 16);
        QByteArray rest = msg.mid(26);
        m.receptNo = QString::fromLatin1(rest.left(6));
        m.lastAddress = QString::fromLatin1(rest.mid(6));
        m.b4Fields = msg.mid(10);
        return m;
    }
    // Waiting for the pause matters because the "B" and "4" of a query may arrive in separate
    // reads.
    if (!quiet)
        return std::nullopt;
    if (raw)
        *raw = buf;
    buf.clear();
    return m; // malformed
}

void LoginService::resolveB4(LoginMessage& m) const
{
    const QByteArray& f = m.b4Fields;
    auto digits = [](const QByteArray& b) {
        if (b.size() != 6)
            return false;
        for (char c : b)
            if (c < '0' || c > '9')
                return false;
        return true;
    };
    auto address = [](const QByteArray& b) {
        for (char c : b)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-'))
                return false;
        return true;
    };
    // The padded form first, then every other split.
    std::vector<qsizetype> splits{16};
    for (qsizetype p = 0; p + 6 <= f.size() && p <= 16; ++p)
        if (p != 16)
            splits.push_back(p);
    for (qsizetype p : splits) {
        if (p + 6 > f.size())
            continue;
        const QByteArray login = f.left(p);
        const QByteArray recept = f.mid(p, 6);
        const QByteArray last = f.mid(p + 6);
        if (!digits(recept) || !address(last))
            continue;
        if (users_.match(login) || sessions_.count(QString::fromLatin1(recept))) {
            m.loginText = login.leftJustified(16, ' ');
            m.receptNo = QString::fromLatin1(recept);
            m.lastAddress = QString::fromLatin1(last);
            return;
        }
    }
}

QByteArray LoginService::answer(const LoginMessage& m)
{
    auto framed = [](const QByteArray& s) { return STX + s + ETX; };
    if (m.kind == QLatin1String("I1")) {
        const User* u = users_.match(m.loginText);
        if (!u)
            return framed("NG");
        // Counter 123 becomes "000123". The modulo keeps six digits, so after 999999 the numbers
        // start again at "000000" and replace any session still held under them.
        QString recept = QStringLiteral("%1").arg(next_++ % 1000000, 6, 10, QLatin1Char('0'));
        sessions_[recept] = Session{u->id, m.loginKind};
        return framed("OK" + recept.toLatin1() + QByteArray::number(liveInterval_ % 100).rightJustified(2, '0'));
    }
    if (m.kind == QLatin1String("L1")) {
        auto it = sessions_.find(m.receptNo.left(6));
        if (it == sessions_.end() || !users_.match(m.loginText))
            return framed("NG");
        // The interval takes exactly two digits: 4 is sent as "04".
        QByteArray a = "OK" + QByteArray::number(liveInterval_ % 100).rightJustified(2, '0');
        if (!ipChange_.isEmpty())
            a += "IPCHANGE SS" + ipChange_.toLatin1() + "SE";
        return framed(a);
    }
    if (m.kind == QLatin1String("E1")) {
        // Only a logout of the kind that logged in ends the session: a companion closing on the
        // main program's reception number leaves the main program logged in.
        auto it = sessions_.find(m.receptNo.left(6));
        if (it != sessions_.end() && it->second.loginKind == m.loginKind)
            sessions_.erase(it);
        return {};
    }
    if (m.kind == QLatin1String("B4")) {
        // An unknown user without a session is an authentication failure ("S0E"); "S1E" (no
        // address to give) stays for scripted faults and stray messages.
        bool known = users_.match(m.loginText) || sessions_.count(m.receptNo.left(6));
        if (!known)
            return "S0E";
        // The address is cut or padded to 15 characters so that the interval after it stays at a
        // fixed place, and the reply without a notice is 19 bytes.
        QByteArray a = "S0" + dataAddress_.toLatin1().left(15).leftJustified(15, ' ') +
                       QByteArray::number(balancerInterval_ % 100).rightJustified(2, '0');
        if (noticeNo_ > 0)
            a += "SS" + QByteArray::number(noticeNo_ % 100000).rightJustified(5, '0') + notice_.toLatin1() + "SE";
        return a;
    }
    // Malformed messages, whose kind is empty, end here as well.
    return framed("NG");
}

} // namespace qv::ts

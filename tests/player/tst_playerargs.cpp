// The three forms the client starts the player with, told apart by the
// program's name and its arguments, and the arguments it refuses.
#include <keplayerargs.h>

#include <QtTest>

namespace {

// Encodes the UTF-8 bytes of the text as lowercase hex digits, the form in which the title and
// folder are passed; for example "ab" becomes "6162".
QString hex(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

// Passed hex-encoded as the one-to-one folder argument and expected back, decoded, as trailFolder.
const QString kFolder = QStringLiteral("/home/u/Documents/Kelo/202612/880002");

// Ten arguments, indexed as with() uses them: 0 lesson id, 1 a slot that must stay empty, 2 hex
// title, 3 hex folder, 4 trail file ending ".encrypt", then user type, token, API version, app
// version and user.
QStringList oneToOne()
{
    return { "880002", "", hex("【编号880002】 数学/第1讲 王老师"), hex(kFolder), "88000203.encrypt", "STU", "tok-1",
        "2.4", "6.08.01.131", "13800138000" };
}

// Nine arguments with no empty slot, so everything after the lesson id moves down one: 1 hex
// title, 2 hex folder, 3 trail file ending ".txt".
QStringList smallClass()
{
    return { "7020", hex("【编号7020】"), hex("/home/u/Documents/Kelo/7020"), "3.txt", "STU", "tok-2", "2.4",
        "6.08.01.131", "10086" };
}

// The adjacent literals join into one argument. The nick name carries a raw space, and the token
// carries %2B, %2F and %3D, which parse() must decode.
QString liveRoom()
{
    return "appurl://?roomId=mini-7020&userId=10086&userRole=1&nickName=林小雨 A&envType=sit01"
           "&appId=9d2e6b0f47a1c83e5b90d4f27a6c1e08&appKey=6e21be8400b674d2&token=sts%2B10086%2Fx%3D%3D"
           "&appVersion=6.08.01.131";
}

// The list is taken by value, so each row gets a changed copy and the base list stays intact. The
// index must already exist, because operator[] does not grow the list.
QStringList with(QStringList list, int index, const QString &value)
{
    list[index] = value;
    return list;
}

} // namespace

class TestPlayerArgs : public QObject
{
    Q_OBJECT
private slots:
    void forms_data();
    void forms();
    void oneToOneFields();
    void titleWithoutLessonNames();
    void smallClassFields();
    void liveRoomFields();
};

// A known program name fixes the form whatever its directory or ".exe" ending. Under "keloplayer"
// the arguments decide: ten mean one-to-one, nine mean small class, and a single URL means live
// room. When the name and the arguments disagree, the result is Invalid rather than the other
// form.
void TestPlayerArgs::forms_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("form");

    QTest::newRow("one-to-one by name") << "/opt/kelo/rewindoOld" << oneToOne() << int(KePlayerArgs::OneToOne);
    QTest::newRow("one-to-one, .exe name") << "C:/kelo/rewindoOld.exe" << oneToOne() << int(KePlayerArgs::OneToOne);
    QTest::newRow("small class by name") << "minrewindo" << smallClass() << int(KePlayerArgs::SmallClass);
    QTest::newRow("live room by name") << "rewindo" << QStringList { liveRoom() } << int(KePlayerArgs::LiveRoom);
    QTest::newRow("own name, ten arguments") << "keloplayer" << oneToOne() << int(KePlayerArgs::OneToOne);
    QTest::newRow("own name, nine arguments") << "keloplayer" << smallClass() << int(KePlayerArgs::SmallClass);
    QTest::newRow("own name, url") << "keloplayer" << QStringList { liveRoom() } << int(KePlayerArgs::LiveRoom);

    QTest::newRow("no arguments") << "rewindoOld" << QStringList() << int(KePlayerArgs::Invalid);
    QTest::newRow("own name, no arguments") << "keloplayer" << QStringList() << int(KePlayerArgs::Invalid);
    QTest::newRow("name and arguments disagree") << "rewindoOld" << smallClass() << int(KePlayerArgs::Invalid);
    QTest::newRow("url to the one-to-one name")
        << "rewindoOld" << QStringList { liveRoom() } << int(KePlayerArgs::Invalid);
    QTest::newRow("one argument, not a url") << "rewindo" << QStringList { "roomId=1" } << int(KePlayerArgs::Invalid);
    QTest::newRow("url without room") << "rewindo" << QStringList { "appurl://?userId=1" }
                                      << int(KePlayerArgs::Invalid);
    // Appending to the temporary list makes eleven arguments, one more than the one-to-one form
    // takes.
    QTest::newRow("eleven arguments") << "rewindoOld" << (oneToOne() << "x") << int(KePlayerArgs::Invalid);
    QTest::newRow("second argument not empty")
        << "rewindoOld" << with(oneToOne(), 1, "x") << int(KePlayerArgs::Invalid);
    QTest::newRow("title not hex") << "rewindoOld" << with(oneToOne(), 2, "zz") << int(KePlayerArgs::Invalid);
    // Three hex digits cannot make whole bytes, so the folder cannot be decoded.
    QTest::newRow("folder of odd length") << "rewindoOld" << with(oneToOne(), 3, "abc") << int(KePlayerArgs::Invalid);
    QTest::newRow("empty folder") << "rewindoOld" << with(oneToOne(), 3, "") << int(KePlayerArgs::Invalid);
    // The trail file must name a file directly inside the folder; a relative path climbing out of
    // it is refused, as is any subfolder in the next row.
    QTest::newRow("file leaves the folder")
        << "rewindoOld" << with(oneToOne(), 4, "../../x.encrypt") << int(KePlayerArgs::Invalid);
    QTest::newRow("file with a folder") << "minrewindo" << with(smallClass(), 3, "a/3.txt")
                                        << int(KePlayerArgs::Invalid);
    QTest::newRow("wrong extension, one-to-one")
        << "rewindoOld" << with(oneToOne(), 4, "1.txt") << int(KePlayerArgs::Invalid);
    QTest::newRow("wrong extension, small class")
        << "minrewindo" << with(smallClass(), 3, "3.encrypt") << int(KePlayerArgs::Invalid);
    // envType is refused when it carries a host, a port, a path or a dot. An empty envType, in the
    // row after next, still parses as a live room.
    QTest::newRow("live room, envType naming another port")
        << "rewindo" << QStringList { QString(liveRoom()).replace("envType=sit01", "envType=127.0.0.1:17624/x?") }
        << int(KePlayerArgs::Invalid);
    QTest::newRow("live room, envType with a dot")
        << "rewindo" << QStringList { QString(liveRoom()).replace("envType=sit01", "envType=evil.example.net%2F") }
        << int(KePlayerArgs::Invalid);
    QTest::newRow("live room, empty envType")
        << "rewindo" << QStringList { QString(liveRoom()).replace("envType=sit01", "envType=") }
        << int(KePlayerArgs::LiveRoom);
    // An empty title is accepted, whereas an empty folder two rows above is not.
    QTest::newRow("empty title is fine") << "rewindoOld" << with(oneToOne(), 2, "") << int(KePlayerArgs::OneToOne);
}

void TestPlayerArgs::forms()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, form);
    const KePlayerArgs args = KePlayerArgs::parse(program, arguments);
    QCOMPARE(int(args.form), form);
    // An error message is set exactly when the form is Invalid, so every refusal explains itself
    // and no accepted form carries one.
    QCOMPARE(args.error.isEmpty(), form != KePlayerArgs::Invalid);
}

void TestPlayerArgs::oneToOneFields()
{
    const KePlayerArgs a = KePlayerArgs::parse("rewindoOld", oneToOne());
    QCOMPARE(a.lessonId, QStringLiteral("880002"));
    QCOMPARE(a.title, QStringLiteral("【编号880002】 数学/第1讲 王老师"));
    QCOMPARE(a.trailFolder, kFolder);
    // trailPath() joins the decoded folder and the file name with a single "/".
    QCOMPARE(a.trailPath(), kFolder + "/88000203.encrypt");
    QCOMPARE(a.userType, QStringLiteral("STU"));
    QCOMPARE(a.token, QStringLiteral("tok-1"));
    QCOMPARE(a.apiVersion, QStringLiteral("2.4"));
    QCOMPARE(a.appVersion, QStringLiteral("6.08.01.131"));
    QCOMPARE(a.user, QStringLiteral("13800138000"));
}

void TestPlayerArgs::titleWithoutLessonNames()
{
    // A lesson row that carried no subject, name or teacher.
    const KePlayerArgs a = KePlayerArgs::parse("rewindoOld", with(oneToOne(), 2, hex("【编号880002】 / ")));
    // The trailing " / " left by the empty subject, name and teacher is dropped, leaving only the
    // bracketed number.
    QCOMPARE(a.title, QStringLiteral("【编号880002】"));
}

void TestPlayerArgs::smallClassFields()
{
    // A small-class name with ".exe" is recognised just as the one-to-one name is in forms_data.
    const KePlayerArgs a = KePlayerArgs::parse("minrewindo.exe", smallClass());
    QCOMPARE(a.lessonId, QStringLiteral("7020"));
    QCOMPARE(a.title, QStringLiteral("【编号7020】"));
    QCOMPARE(a.trailPath(), QStringLiteral("/home/u/Documents/Kelo/7020/3.txt"));
    QCOMPARE(a.token, QStringLiteral("tok-2"));
    QCOMPARE(a.user, QStringLiteral("10086"));
}

void TestPlayerArgs::liveRoomFields()
{
    const KePlayerArgs a = KePlayerArgs::parse("rewindo", { liveRoom() });
    // In the live-room form the room id is what fills lessonId.
    QCOMPARE(a.lessonId, QStringLiteral("mini-7020"));
    QCOMPARE(a.user, QStringLiteral("10086"));
    QCOMPARE(a.userRole, QStringLiteral("1"));
    // The client passes the nick name unencoded, the token percent-encoded.
    QCOMPARE(a.nickName, QStringLiteral("林小雨 A"));
    QCOMPARE(a.envType, QStringLiteral("sit01"));
    QCOMPARE(a.appId, QStringLiteral("9d2e6b0f47a1c83e5b90d4f27a6c1e08"));
    QCOMPARE(a.appKey, QStringLiteral("6e21be8400b674d2"));
    QCOMPARE(a.token, QStringLiteral("sts+10086/x=="));
    QCOMPARE(a.appVersion, QStringLiteral("6.08.01.131"));
}

QTEST_GUILESS_MAIN(TestPlayerArgs)
#include "tst_playerargs.moc"

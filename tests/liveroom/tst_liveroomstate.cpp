// The live classroom's own state as the room's messages change it: the pen
// the teacher grants (never a listener's), the answer to a raised hand (only
// the teacher's, only about us), and the lesson's end, after which the
// program is told to finish.
#include "launchtext.h"

#include <keliveroom.h>
#include <keliveroomlaunch.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>
#include <trailboard.h>

#include <QtTest>

using namespace LaunchText;

namespace {

// Room builds a student's room for each test. A launch listing us and a classmate is parsed and
// applied, then a board and the live room are made over the same data and state. Members are
// destroyed in reverse order, so live and board, which hold pointers to data and state, go first.
struct Room
{
    StudentData data;
    TemporaryParameter state;
    std::unique_ptr<TrailBoard> board;
    std::unique_ptr<KeLiveRoom> live;

    // listener picks both the id in the values, 1008607 or 10086, and the flag given to parse().
    explicit Room(bool listener)
    {
        // Two students listed: us (10086) and a classmate (10087).
        QJsonObject answer = oneToOneAnswer();
        QJsonObject d = answer.value("data").toObject();
        QJsonArray students = d.value("student").toArray();
        students.append(QJsonObject { { "id", 10087 }, { "type", "A" }, { "realName", "同学" } });
        d.insert("student", students);
        answer.insert("data", d);
        const KeLiveRoomLaunch launch = KeLiveRoomLaunch::parse(
            QString::fromUtf8(text(answer, values(false, listener ? "1008607" : "10086"))), false, listener);
        launch.apply(&data);
        board = std::make_unique<TrailBoard>(&data, &state);
        live = std::make_unique<KeLiveRoom>(&data, &state, listener, false);
        // An end delay of 0 keeps the finished signal from holding the test. lessonEndFinishesOnce
        // still waits for it with a spy.
        live->setEndDelayMs(0);
        // The tests reach the live room only by emitting on the board's handler, so it must be
        // attached before any slot emits.
        live->attach(board.get());
    }
    SocketHandler *handler() const { return board->handler(); }
};

// A hands-up message for the lesson 299914. uid is whose hand it concerns, and type is the request
// or the answer.
QJsonObject handsUp(const QString &uid, const QString &type)
{
    return QJsonObject { { "groupId", 299914 }, { "uid", uid }, { "type", type } };
}

} // namespace

class TestLiveRoomState : public QObject
{
    Q_OBJECT
private slots:
    void pen_data();
    void pen();
    void handAnswers_data();
    void handAnswers();
    void lessonEndFinishesOnce_data();
    void lessonEndFinishesOnce();
};

// The listener row grants the pen to the listener's own id and still expects no pen.
void TestLiveRoomState::pen_data()
{
    QTest::addColumn<bool>("listener");
    QTest::addColumn<QString>("grantedTo");
    QTest::addColumn<bool>("granted");
    QTest::newRow("student, to us") << false << "10086" << true;
    QTest::newRow("student, to a classmate") << false << "10087" << false;
    QTest::newRow("listener, to us") << true << "1008607" << false;
}

// A grant to us gives exactly one prompt and any other grant none. A 0 for the same id leaves the
// pen off in every row.
void TestLiveRoomState::pen()
{
    QFETCH(bool, listener);
    QFETCH(QString, grantedTo);
    QFETCH(bool, granted);
    Room room(listener);
    QSignalSpy prompts(room.live.get(), &KeLiveRoom::prompt);
    emit room.handler()->sigAuthtrail({ { grantedTo, QStringLiteral("1") } });
    QCOMPARE(room.live->penGranted(), granted);
    QCOMPARE(prompts.count(), granted ? 1 : 0);
    // Taken back.
    emit room.handler()->sigAuthtrail({ { grantedTo, QStringLiteral("0") } });
    QVERIFY(!room.live->penGranted());
}

// A tip is expected only when the sender is the teacher, 900000914, and the uid is our own 10086.
// A classmate's forged agree or an answer about a classmate gives no prompt.
void TestLiveRoomState::handAnswers_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("tip"); // "" when the answer is not ours to take
    QTest::newRow("teacher agrees") << "900000914"
                                    << "10086"
                                    << "agree" << QString::fromUtf8(KeLiveRoom::kHandAgreed);
    QTest::newRow("teacher refuses") << "900000914"
                                     << "10086"
                                     << "refused" << QString::fromUtf8(KeLiveRoom::kHandRefused);
    QTest::newRow("a classmate's forged answer") << "10087"
                                                 << "10086"
                                                 << "agree"
                                                 << "";
    QTest::newRow("about a classmate") << "900000914"
                                       << "10087"
                                       << "agree"
                                       << "";
    QTest::newRow("a classmate's own hand") << "10087"
                                            << "10087"
                                            << "req"
                                            << "";
}

void TestLiveRoomState::handAnswers()
{
    QFETCH(QString, sender);
    QFETCH(QString, uid);
    QFETCH(QString, type);
    QFETCH(QString, tip);
    Room room(false);
    QSignalSpy prompts(room.live.get(), &KeLiveRoom::prompt);
    emit room.handler()->sigHandsUp(sender, handsUp(uid, type));
    QCOMPARE(prompts.count(), tip.isEmpty() ? 0 : 1);
    if (!tip.isEmpty())
        QCOMPARE(prompts.first().first().toString(), tip);
}

void TestLiveRoomState::lessonEndFinishesOnce_data()
{
    QTest::addColumn<bool>("kicked");
    QTest::newRow("the teacher ends the lesson") << false;
    QTest::newRow("sent out of the room") << true;
}

// The pen is granted first so the end can be seen to take it away. The end signal is sent twice so
// finished can be counted once. The last prompt is checked because the grant already gave one, and
// finished must carry 0.
void TestLiveRoomState::lessonEndFinishesOnce()
{
    QFETCH(bool, kicked);
    Room room(false);
    QSignalSpy finished(room.live.get(), &KeLiveRoom::finished);
    QSignalSpy prompts(room.live.get(), &KeLiveRoom::prompt);
    emit room.handler()->sigAuthtrail({ { QStringLiteral("10086"), QStringLiteral("1") } });
    QVERIFY(room.live->penGranted());
    for (int i = 0; i < 2; ++i) {
        if (kicked)
            emit room.handler()->sigEnterOrSync(88);
        else
            emit room.handler()->sigStudentEndClass(QStringLiteral("900000914"));
    }
    QVERIFY(room.live->lessonOver());
    QVERIFY(!room.live->penGranted());
    QCOMPARE(prompts.last().first().toString(),
        QString::fromUtf8(kicked ? KeLiveRoom::kKickedOut : KeLiveRoom::kLessonOver));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
    // A pen granted after the end does nothing.
    emit room.handler()->sigAuthtrail({ { QStringLiteral("10086"), QStringLiteral("1") } });
    QVERIFY(!room.live->penGranted());
}

QTEST_MAIN(TestLiveRoomState)
#include "tst_liveroomstate.moc"
